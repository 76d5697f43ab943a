// Throughput of the fax code scanner that checks CCITT strips before they pass through (input
// bytes per second), and of libtiff decoding the same strips to pixels, on letter pages at
// 300 dpi: a typed page (about 45 KB in Group 4) and a page of dense glyphs of random bits (about
// 680 KB) in Group 4, and the typed page in Group 3 one-dimensional coding. libtiff writes the
// strips.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testkit/SampleData.h"
#include "tools/zampdf/checks/CcittCheck.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zampdf::CcittCoding;

constexpr uint32_t kWidth = 2550;
constexpr uint32_t kHeight = 3300;

struct DataSet {
    std::string name;
    CcittCoding coding;
    std::string path;  // the TIFF file, for libtiff
    Bytes strip;
};

// A letter page of text as libtiff's rows (1 is black, min-is-white): 40 lines of 70 glyphs
// drawn with strokes 4 pixels wide, as a scanned typed page. About 45 KB in Group 4.
Bytes LetterPage() {
    const size_t rowBytes = (kWidth + 7) / 8;
    Bytes page(rowBytes * kHeight, 0);
    auto black = [&](uint32_t x, uint32_t y) { page[rowBytes * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    auto box = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x) black(x, y);
    };
    std::mt19937 random(6);
    for (uint32_t line = 0; line < 40; ++line) {
        const uint32_t top = 300 + 48 * line;
        for (uint32_t x = 150; x + 22 < 150 + 70 * 30; x += 30) {
            const uint32_t shape = random() % 32;
            if (shape == 0) continue;  // a space
            if (shape & 1) box(x, top, 4, 30);                    // left stem
            if (shape & 2) box(x + 16, top + 10, 4, 20);          // right stem
            if (shape & 4) box(x, top + 10, 20, 4);               // upper bar
            if (shape & 8) box(x, top + 26, 20, 4);               // base
            if (shape & 16)                                       // a diagonal
                for (uint32_t y = 0; y < 20; ++y) box(x + y, top + 10 + y, 4, 1);
            if (shape % 5 == 0)                                   // a ring
                for (int a = 0; a < 360; a += 3) {
                    const double r = 3.14159265 * a / 180;
                    box(x + 10 + static_cast<uint32_t>(8 + 8 * std::cos(r)) - 8, top + 20 + static_cast<uint32_t>(8 + 8 * std::sin(r)) - 8, 3, 3);
                }
        }
    }
    return page;
}

// sampledata's scan (lines of dense glyphs of random bits and specks), 1 black.
Bytes DensePage() {
    Bytes page = sampledata::ScannedPage(static_cast<int>(kHeight), 150);
    for (uint8_t& byte : page) byte = static_cast<uint8_t>(~byte);
    return page;
}

DataSet Make(const std::string& name, CcittCoding coding, const Bytes& page) {
    DataSet set{name, coding, "", {}};
    char path[] = "/tmp/zampdf-bench-ccitt-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    set.path = path;
    TIFF* tiff = TIFFOpen(path, "w");
    if (!tiff) std::abort();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, coding == CcittCoding::kGroup4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    if (coding != CcittCoding::kGroup4) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
    const size_t rowBytes = (kWidth + 7) / 8;
    for (uint32_t y = 0; y < kHeight; ++y)
        if (TIFFWriteScanline(tiff, const_cast<uint8_t*>(page.data() + rowBytes * y), y, 0) != 1) std::abort();
    TIFFClose(tiff);
    tiff = TIFFOpen(path, "r");
    if (!tiff) std::abort();
    set.strip.resize(static_cast<size_t>(TIFFGetStrileByteCount(tiff, 0)));
    if (TIFFReadRawStrip(tiff, 0, set.strip.data(), static_cast<tmsize_t>(set.strip.size())) < 0) std::abort();
    TIFFClose(tiff);
    return set;
}

std::vector<DataSet>& DataSets() {
    static std::vector<DataSet> sets = {
        Make("g4_letter", CcittCoding::kGroup4, LetterPage()),
        Make("g4_dense", CcittCoding::kGroup4, DensePage()),
        Make("g3_letter", CcittCoding::kGroup3OneD, LetterPage()),
    };
    return sets;
}

void Scanner(benchmark::State& state, const DataSet* set) {
    zampdf::CcittChecker checker;
    for (auto _ : state) {
        const zampdf::CcittCheckResult result =
            checker.check(set->strip.data(), set->strip.size(), kWidth, kHeight, set->coding);
        if (!result.ok()) state.SkipWithError("the scanner refuses the strip");
        benchmark::DoNotOptimize(result.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->strip.size()));
}

void Libtiff(benchmark::State& state, const DataSet* set) {
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(set->path.c_str(), "r");
    if (!tiff) {
        state.SkipWithError("libtiff cannot open the strip");
        return;
    }
    Bytes pixels(static_cast<size_t>(TIFFStripSize(tiff)));
    for (auto _ : state) {
        if (TIFFReadEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())) < 0)
            state.SkipWithError("libtiff cannot decode the strip");
        benchmark::DoNotOptimize(pixels.data());
    }
    TIFFClose(tiff);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->strip.size()));
}

}  // namespace

int main(int argc, char** argv) {
    for (const DataSet& set : DataSets()) {
        benchmark::RegisterBenchmark(("ccitt/scanner/" + set.name).c_str(), Scanner, &set);
        benchmark::RegisterBenchmark(("ccitt/libtiff/" + set.name).c_str(), Libtiff, &set);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const DataSet& set : DataSets()) std::remove(set.path.c_str());
    return 0;
}
