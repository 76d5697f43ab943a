/*
 * Runs `zampdf extract` and `pdfimages` on the same PDF through the shell, then pairs their files
 * page by page and lets ImageMagick count the differing pixels. Failures are reported as gtest
 * assertions inside the helper, so a calling test goes on after them. The strip reader stands
 * apart and uses libtiff directly.
 */
#include "ExtractedPixels.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>

#include "InteropSupport.h"

namespace interop {

std::vector<uint8_t> RawStrip(const std::string& path) {
    std::vector<uint8_t> bytes;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return bytes;
    uint64_t* counts = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) {
        // The counts array belongs to the TIFF handle, so it is read before TIFFClose.
        bytes.resize(counts[0]);
        if (TIFFReadRawStrip(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0) bytes.clear();
    }
    TIFFClose(tiff);
    return bytes;
}

std::string Differences(const std::string& a, const std::string& b, const char* fuzz) {
    // compare prints its metric on stderr, and null: discards the picture of differences. If
    // compare itself fails, its message comes back instead of a count, which also differs from
    // "0".
    RunResult run = RunCommand("compare -fuzz " + std::string(fuzz) + "% -metric AE " + Quote(a) + " " + Quote(b) + " null:");
    return run.err;
}

void ExpectPixelsOfPdfimages(const std::string& pdf, const std::string& root, int* pages) {
    // Set before the first ASSERT, which returns from this function, so the caller then reads 0.
    if (pages) *pages = 0;
    RunResult run = RunCommand(Zampdf() + " extract " + Quote(pdf) + " " + Quote(root));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(RunCommand("pdfimages -png -p " + Quote(pdf) + " " + Quote(root + "-pi")).exitCode, 0);
    // The first page number without a file ends the loop.
    for (int page = 1;; ++page) {
        char number[16];
        std::snprintf(number, sizeof number, "-%03d", page);
        std::string extracted;
        for (const char* suffix : {".tif", ".png", ".jpg"}) {
            if (RunCommand("test -f " + Quote(root + number + suffix)).exitCode == 0) extracted = root + number + suffix;
        }
        if (extracted.empty()) {
            EXPECT_GT(page, 1) << "nothing extracted";
            break;
        }
        SCOPED_TRACE(extracted);
        // pdfimages numbers images across the file: the page's is the one name of its page.
        const std::string expected = RunCommand("ls " + Quote(root + "-pi" + number) + "-*.png | head -n 1").out;
        ASSERT_FALSE(expected.empty());
        const bool jpeg = extracted.size() > 4 && extracted.compare(extracted.size() - 4, 4, ".jpg") == 0;
        // The output of ls ends in a newline, which is cut from the name.
        EXPECT_EQ(Differences(extracted, expected.substr(0, expected.size() - 1), jpeg ? "3" : "0"), "0");
        if (pages) *pages = page;
    }
}

}  // namespace interop
