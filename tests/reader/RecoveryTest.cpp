// Damaged files with recovery on: a table rebuilt from the objects found in the file, a stream
// read to its endstream when its /Length is wrong, the pages before a cut read; with recovery off
// the same files fail as they did, and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;

constexpr int kPages = 3;

std::string PageData(int page) { return SeededString(64, static_cast<uint32_t>(page + 1)); }

// Catalog 1, pages 2, then per page its page object and its 8 x 8 gray image, page k's image
// holding PageData(k).
std::string ThreePages() {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
    file.stream(30, "", "q 8 0 0 8 0 0 cm /Im0 Do Q");
    for (int k = 0; k < kPages; ++k) {
        file.object(10 + k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 8] /Contents 30 0 R /Resources << /XObject << /Im0 " +
                                std::to_string(20 + k) + " 0 R >> >> >>");
        file.stream(20 + k, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    PageData(k));
    }
    file.section("/Root 1 0 R");
    return file.bytes();
}

struct Opened {
    int32_t result = 0;
    int32_t state = -1;
    int32_t stateAfterPages = -1;  // the open state once every page has been read
    std::string errorText;
    std::vector<std::string> pages;  // each page's bytes, "error" for one that cannot be read
};

Opened Open(const std::string& bytes, bool recover) {
    testio::Reset();
    testio::SetContents("in.pdf", bytes);
    Opened opened;
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return opened;
    IOFuncs table = testio::Table();
    ZamPdfSetIOFns(document, &table);
    ZamTagList* tags = ZamPdfDocTags(document);
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    ZamTag* recovery = TagCreate(ZAMPDF_TAG_RECOVER, ZAM_LONG, 0);
    TagSetValue(recovery, recover ? 1 : 0);
    TagListAdd(tags, recovery);
    opened.result = ZamPdfDocOpen(document);
    char text[512] = {0};
    if (ZamTag* tag = TagListFind(tags, ZAMPDF_TAG_ERROR_TEXT)) TagGetValues(tag, 0, ZAM_ASCII, sizeof(text) - 1, text);
    opened.errorText = text;
    if (opened.result == 0) {
        TagGetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_STATE), &opened.state);
        for (int32_t number = 1; number <= ZamPdfDocPageCount(document); ++number) {
            ZamPdfPage* page = nullptr;
            if (ZamPdfPageOpen(document, &page, number, 0) != 0) {
                opened.pages.push_back("error");
                continue;
            }
            std::string data;
            uint8_t buffer[17];
            for (;;) {
                const int32_t got = ZamPdfPageRead(page, buffer, sizeof(buffer));
                if (got < 0) {
                    if (ZamPdfError(document) != ZAMPDF_ERR_NO_DATA) data = "error";
                    break;
                }
                data.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
            }
            opened.pages.push_back(data);
            ZamPdfPageClose(page);
        }
        TagGetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_STATE), &opened.stateAfterPages);
        ZamPdfDocClose(document);
    }
    ZamPdfFree(document);
    return opened;
}

std::string Replaced(std::string bytes, const std::string& from, const std::string& to, bool last = true) {
    const size_t at = last ? bytes.rfind(from) : bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

TEST(Recovery, DamagedTablesAreRebuiltAndFailWithTheirReasonWithoutRecovery) {
    const std::string whole = ThreePages();
    const std::string image = "/Length " + std::to_string(PageData(0).size());
    const size_t startxref = whole.rfind("startxref");
    const std::string offset = whole.substr(startxref + 10, whole.find('\n', startxref + 10) - startxref - 10);
    const std::vector<std::string> all = {PageData(0), PageData(1), PageData(2)};
    const struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> recovered;   // the pages read with recovery on
        bool rebuilt;
        bool strictOpens;                     // without recovery
        const char* strictReason;             // what the error text says then
    } cases[] = {
        {"without its table and trailer", whole.substr(0, whole.rfind("xref\n")), all, true, false,
         "no startxref in the last 100 bytes"},
        {"startxref wrong by one", Replaced(whole, "startxref\n" + offset, "startxref\n" + std::to_string(std::stol(offset) + 1)),
         all, true, false, "where no cross-reference table or stream starts"},
        {"startxref far beyond the end", Replaced(whole, "startxref\n" + offset, "startxref\n99999999"), all, true, false,
         "beyond the end of the file"},
        {"without its trailer", Replaced(whole, "trailer", "trailex"), all, true, false, "cannot be read"},
        {"a /Length three bytes short", Replaced(whole, image, "/Length " + std::to_string(PageData(0).size() - 3), false),
         all, false, true, ""},
        {"a /Length three bytes long", Replaced(whole, image, "/Length " + std::to_string(PageData(0).size() + 3), false),
         all, false, true, ""},
        {"cut inside the last page's image", whole.substr(0, whole.find(PageData(2)) + 10),
         {PageData(0), PageData(1), "error"}, true, false, "no startxref"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened recovered = Open(c.bytes, true);
        ASSERT_EQ(recovered.result, 0) << recovered.errorText;
        EXPECT_EQ(recovered.state, c.rebuilt ? ZAMPDF_OPEN_STATE_REBUILT : 0);
        EXPECT_EQ(recovered.pages, c.recovered);
        Opened strict = Open(c.bytes, false);
        if (c.strictOpens) {
            ASSERT_EQ(strict.result, 0);
            EXPECT_EQ(strict.pages[0], "error") << "the reading rules take /Length as it stands";
        } else {
            EXPECT_EQ(strict.result, ZAMPDF_ERR_FORMAT);
            EXPECT_NE(strict.errorText.find(c.strictReason), std::string::npos) << strict.errorText;
        }
    }
}

// The last table's in-use entries of the objects named (all when none is named) moved by delta
// bytes.
std::string Shifted(const std::string& bytes, int delta, const std::vector<int>& only = {}) {
    std::string out = bytes;
    size_t line = out.rfind("\nxref\n");
    EXPECT_NE(line, std::string::npos);
    if (line == std::string::npos) return out;
    line += 6;
    int first = 0, count = 0;
    for (;;) {
        const size_t end = out.find('\n', line);
        if (end == std::string::npos || out.compare(line, 7, "trailer") == 0) break;
        const std::string text = out.substr(line, end - line);
        if (text.size() >= 18 && text[10] == ' ') {
            const int number = first + count++;
            const bool chosen = only.empty() || std::find(only.begin(), only.end(), number) != only.end();
            if (text[17] == 'n' && chosen) {
                char entry[11];
                std::snprintf(entry, sizeof(entry), "%010ld", std::stol(text.substr(0, 10)) + delta);
                out.replace(line, 10, entry);
            }
        } else {
            first = std::stoi(text);
            count = 0;
        }
        line = end + 1;
    }
    return out;
}

// A table whose offsets miss their objects: with recovery on, a header other than the object's
// ("N G obj" at the offset given) rebuilds the map once, whether the object is read by the open
// (the page tree, the information dictionary) or by a page read later; the file then counts as
// rebuilt and is never modified. Without recovery the headers are not checked and the open
// reads what it did.
TEST(Recovery, ObjectHeadersMissedThroughTheTableRebuildItOnce) {
    const std::string whole = ThreePages();
    const std::vector<std::string> all = {PageData(0), PageData(1), PageData(2)};
    // How far object to's header stands behind object from's.
    auto between = [&whole](int from, int to) {
        return static_cast<int>(whole.find("\n" + std::to_string(to) + " 0 obj")) -
               static_cast<int>(whole.find("\n" + std::to_string(from) + " 0 obj"));
    };
    const struct Case {
        const char* name;
        std::string bytes;
        bool strictOpens;
        std::vector<std::string> strictPages;
        bool rebuiltByTheOpen;  // else by the first page read, told in the open state then
    } cases[] = {
        // Each offset a few bytes into its object's header: the reading rules skip three runs
        // of regular bytes, which here still end at "obj".
        {"every offset 3 bytes late", Shifted(whole, 3), true, all, true},
        {"every offset 20 bytes early", Shifted(whole, -20), false, {}, true},
        // Only the images: the page tree reads as it should, the first page read rebuilds.
        {"the images' offsets 2 bytes late", Shifted(whole, 2, {20, 21, 22}), true, all, false},
        // Entries at another object of the same kind: the reading rules deliver the wrong
        // page's bytes, or one page twice.
        {"two images' entries swapped", Shifted(Shifted(whole, between(21, 22), {21}), -between(21, 22), {22}), true,
         {PageData(0), PageData(2), PageData(1)}, false},
        {"a page's entry at the next page", Shifted(whole, between(11, 12), {11}), true,
         {PageData(0), PageData(2), PageData(2)}, true},
        // The reading rules take the image for the page object.
        {"one page object at its image's offset", Shifted(whole, between(11, 21), {11}), false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened recovered = Open(c.bytes, true);
        ASSERT_EQ(recovered.result, 0) << recovered.errorText;
        EXPECT_EQ(recovered.pages, all);
        EXPECT_EQ(recovered.state, c.rebuiltByTheOpen ? ZAMPDF_OPEN_STATE_REBUILT : 0);
        EXPECT_EQ(recovered.stateAfterPages, ZAMPDF_OPEN_STATE_REBUILT);
        Opened strict = Open(c.bytes, false);
        EXPECT_EQ(strict.result == 0, c.strictOpens) << strict.errorText;
        if (strict.result == 0) {
            EXPECT_EQ(strict.pages, c.strictPages);
        }
    }
    // An intact table is read as it is, in recovery too.
    EXPECT_EQ(Open(whole, true).state, 0);
    EXPECT_EQ(Open(whole, true).stateAfterPages, 0);
}

// The newest of two copies of an object is taken, and the last trailer: an update rebuilt.
TEST(Recovery, TheNewestObjectsAndTrailerOfAnUpdatedFileAreTaken) {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
    file.object(10, "<< /Type /Page /Parent 2 0 R /Contents 30 0 R /Resources << /XObject << /Im0 20 0 R >> >> >>");
    file.stream(30, "", "q 8 0 0 8 0 0 cm /Im0 Do Q");
    file.stream(20, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                PageData(0));
    file.section("/Root 1 0 R");
    file.object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    file.object(11, "<< /Type /Page /Parent 2 0 R /Contents 30 0 R /Resources << /XObject << /Im0 21 0 R >> >> >>");
    file.stream(21, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                PageData(1));
    file.section("/Root 1 0 R");
    // The newest table damaged: its update is complete, so it is not ignored but rebuilt.
    const std::string damaged = Replaced(file.bytes(), "\nxref\n", "\nxraf\n");
    Opened opened = Open(damaged, true);
    ASSERT_EQ(opened.result, 0) << opened.errorText;
    ASSERT_EQ(opened.pages.size(), 2u);
    EXPECT_EQ(opened.pages[0].size(), PageData(0).size());
    EXPECT_EQ(opened.pages, (std::vector<std::string>{PageData(0), PageData(1)}));
}

// Without a catalog anywhere there is nothing to recover, and the reason says so.
TEST(Recovery, AFileWithoutACatalogFailsWithItsReason) {
    const std::string bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [] >>\nendobj\n" + std::string(200, ' ');
    Opened opened = Open(bytes, true);
    EXPECT_EQ(opened.result, ZAMPDF_ERR_FORMAT);
    EXPECT_NE(opened.errorText.find("no catalog"), std::string::npos) << opened.errorText;
}

}  // namespace
