// Shared by the writer tests: documents over the in-memory I/O table, pages written from a small
// description, and the bytes a file must hold, built independently from the PDF templates the
// writer follows.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "testkit/LocalTime.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace writertest {

// 7 January 2002, 09:05:03 UTC.
constexpr int64_t kFixedTime = 1010394303;

inline std::string Format(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return std::string(buffer, static_cast<size_t>(length));
}

// The C library's own ctime text for the fixed time: the creation date of files of the older form,
// whose dates are no PDF dates.
inline std::string CtimeText(int64_t seconds = kFixedTime) {
    time_t t = static_cast<time_t>(seconds);
    char buffer[64];
    return ctime_r(&t, buffer);
}


// The image dictionary templates, numbered 1 to 16, exactly as the file format of the writer
// gives them.
inline const char* TemplateText(int number) {
    static const char* const kTemplates[16] = {
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /CCITTFaxDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/DecodeParms <</K 0 /Columns %8d >>\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /CCITTFaxDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/DecodeParms <</K -1 /Columns %8d >>\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /LZWDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /LZWDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 4\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /LZWDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 4\n/ColorSpace [/Indexed /DeviceRGB 15 %8d 0 R]\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /LZWDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /LZWDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace [/Indexed /DeviceRGB 255 %8d 0 R]\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /LZWDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /DCTDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /DCTDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /FlateDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /FlateDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 4\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /FlateDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 4\n/ColorSpace [/Indexed /DeviceRGB 15 %8d 0 R]\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /FlateDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /FlateDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace [/Indexed /DeviceRGB 255 %8d 0 R]\n/Length %8d 0 R>>\nstream\n",
        "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /FlateDecode\n/Width %8d\n/Height %8d\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Length %8d 0 R>>\nstream\n",
    };
    return kTemplates[number - 1];
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
inline std::string ExpectedImageDictionary(int number, int image, int index, int width, int height) {
    const char* t = TemplateText(number);
    if (number == 1 || number == 2) return Format(t, image, index, width, height, width, image + 1);
    if (number == 5 || number == 7 || number == 13 || number == 15)
        return Format(t, image, index, width, height, image + 2, image + 1);
    return Format(t, image, index, width, height, image + 1);
}
#pragma GCC diagnostic pop

// The page as the writer must lay it out.
struct ExpectedPage {
    int image = 4;       // I
    int index = 1;       // k
    int templateNumber = 2;
    int width = 2550, height = 3300;
    std::string data = "G4DATA";
    std::string palette;  // the palette stream's bytes, empty without palette
    int parent = 9;
    const char* procSet = "/ImageB";
    long long boxWidth = 612, boxHeight = 792;
    long long matrix[6] = {612, 0, 0, 792, 0, 0};
};

// Builds a file piece by piece, recording where each object begins.
class ExpectedFile {
public:
    std::string bytes = "%PDF-1.1\n";
    std::map<int, size_t> offsets;

    void object(int number, const std::string& text) {
        offsets[number] = bytes.size();
        bytes += text;
    }

    // Returns the page object number; the page's objects follow I, I + 1 and the palette.
    int page(const ExpectedPage& p) {
        const int I = p.image;
        object(I, ExpectedImageDictionary(p.templateNumber, I, p.index, p.width, p.height) + p.data +
                      "\nendstream\nendobj\n");
        object(I + 1, Format("%d 0 obj\n%ld\nendobj\n", I + 1, static_cast<long>(p.data.size())));
        int next = I + 2;
        if (!p.palette.empty()) {
            object(next, Format("%d 0 obj\n<</Length %d>>\nstream\n", next, static_cast<int>(p.palette.size())) +
                             p.palette + "\nendstream\nendobj\n");
            ++next;
        }
        const int Q = next, C = Q + 1;
        object(Q, Format("%d 0 obj\n<</Type /Page\n/Parent %d 0 R\n/Resources<</XObject<</Im%08d %d 0 R>>\n/ProcSet [ "
                         "/PDF %s ]>>\n/MediaBox [ 0 0 %lld %lld ]\n/Contents %d 0 R\n>>\nendobj\n",
                         Q, p.parent, p.index, I, p.procSet, p.boxWidth, p.boxHeight, C));
        std::string content = Format("%lld %lld %lld %lld %lld %lld cm\n/Im%08d Do\n", p.matrix[0], p.matrix[1],
                                     p.matrix[2], p.matrix[3], p.matrix[4], p.matrix[5], p.index);
        object(C, Format("%d 0 obj\n<</Length %d 0 R>>\nstream\n", C, C + 1) + content + "endstream\nendobj\n");
        object(C + 1, Format("%d 0 obj\n%ld\nendobj\n", C + 1, static_cast<long>(content.size() - 1)));
        return Q;
    }

    void information(int number, const std::string& date, const std::string& creator = "",
                     const std::string& title = "", const std::string& author = "", const std::string& subject = "",
                     const std::string& keywords = "") {
        object(number, Format("%d 0 obj\n<<\n/CreationDate (%s)\n/Producer (%s)\n/Creator (%s)\n/Title (%s)\n/Author "
                              "(%s)\n/Subject (%s)\n/Keywords (%s)\n>>\nendobj\n",
                              number, date.c_str(), "Corvale (ZAMPDF Ver.7.5.48)", creator.c_str(), title.c_str(),
                              author.c_str(), subject.c_str(), keywords.c_str()));
    }

    void catalog(int number, int pages) {
        object(number, Format("%d 0 obj\n<</Type /Catalog\n/Pages %d 0 R>>\nendobj\n", number, pages));
    }

    void pagesNode(int number, int count, const std::vector<int>& kids) {
        std::string text = Format("%d 0 obj\n<< /Type /Pages\n/Count %d\n/Kids [", number, count);
        for (int kid : kids) text += Format(" %d 0 R\n", kid);
        object(number, text + "]\n>>\nendobj\n");
    }

    // The table for numbers 0 to size - 1, the trailer and the end-of-file line. Numbers without an
    // object are free: entry 0 (generation 65535) and each free entry link to the next free
    // number, the last to 0.
    void finish(int size, int root, int info) {
        size_t table = bytes.size();
        bytes += Format("xref\n0 %d\n", size);
        for (int n = 0; n < size; ++n) {
            if (n != 0 && offsets.count(n)) {
                bytes += Format("%010ld 00000 n \n", static_cast<long>(offsets[n]));
                continue;
            }
            int next = n + 1;
            while (next < size && offsets.count(next)) ++next;
            bytes += Format("%010d %05u f \n", next < size ? next : 0, n == 0 ? 65535u : 0u);
        }
        bytes += Format("trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R>>\nstartxref\n%ld\n", size, root, info,
                        static_cast<long>(table));
        bytes += "%%EOF\n";
    }
};

constexpr int32_t kAfterLastPage = INT32_MIN;

// A page to write: the tags the host sets and the pieces of compressed data.
struct PageInput {
    int32_t width = 2550, height = 3300, bits = 1, samples = 1, compression = ZAMPDF_COMPRESSION_CCITT_G4;
    int32_t photometric = 0, resolution = 300, orientation = 1;
    std::vector<std::string> pieces = {"G4DATA"};
    std::vector<uint16_t> colorMap;  // ZAMPDF_TAG_COLOR_MAP when not empty
    int32_t mode = ZAMPDF_PAGE_INSERT;
    int32_t pageNumber = kAfterLastPage;
};

// Sets a page tag, adding it with the type when the page has none.
inline void SetOrAddTag(ZamPdfPage* page, int32_t id, int32_t type, int32_t value) {
    ZamTagList* tags = ZamPdfPageTags(page);
    ZamTag* tag = TagListFind(tags, id);
    if (!tag) {
        tag = TagCreate(id, type, 0);
        ASSERT_NE(tag, nullptr);
        ASSERT_GE(TagListAdd(tags, tag), 0);
    }
    ASSERT_GE(TagSetValue(tag, value), 0);
}

inline void SetTag(ZamPdfPage* page, int32_t id, int32_t value) {
    ZamTag* tag = TagListFind(ZamPdfPageTags(page), id);
    ASSERT_NE(tag, nullptr) << id;
    ASSERT_EQ(TagSetValue(tag, value), 0);
}

inline int32_t SetPageTags(ZamPdfPage* page, const PageInput& input) {
    ZamTagList* tags = ZamPdfPageTags(page);
    const std::pair<int32_t, int32_t> values[] = {
        {ZAMPDF_TAG_WIDTH, input.width},          {ZAMPDF_TAG_HEIGHT, input.height},
        {ZAMPDF_TAG_BITS_PER_SAMPLE, input.bits}, {ZAMPDF_TAG_SAMPLES_PER_PIXEL, input.samples},
        {ZAMPDF_TAG_COMPRESSION, input.compression}, {ZAMPDF_TAG_PHOTOMETRIC, input.photometric},
        {ZAMPDF_TAG_X_RESOLUTION, input.resolution}, {ZAMPDF_TAG_Y_RESOLUTION, input.resolution},
        {ZAMPDF_TAG_ORIENTATION, input.orientation}};
    for (const auto& value : values) {
        ZamTag* tag = TagListFind(tags, value.first);
        if (!tag) return ZAMPDF_ERR_FORMAT;
        int32_t result = TagSetValue(tag, value.second);
        if (result < 0) return result;
    }
    if (!input.colorMap.empty()) {
        ZamTag* map = TagListFind(tags, ZAMPDF_TAG_COLOR_MAP);
        if (!map) {
            map = TagCreate(ZAMPDF_TAG_COLOR_MAP, ZAM_SHORT, 0);
            if (!map) return ZAMPDF_ERR_MEMORY;
            int32_t result = TagListAdd(tags, map);
            if (result < 0) {
                TagDestroy(map);
                return result;
            }
        }
        int32_t count = static_cast<int32_t>(input.colorMap.size());
        int32_t result = TagSetCount(map, count);
        if (result >= 0) result = TagSetValues(map, 0, ZAM_SHORT, count, input.colorMap.data());
        if (result < 0) return result;
    }
    return 0;
}

// Opens, describes, writes and closes one page; the first failing step's result, or 0.
inline int32_t WritePage(ZamPdfDoc* document, const PageInput& input) {
    ZamPdfPage* page = nullptr;
    int32_t number = input.pageNumber != kAfterLastPage ? input.pageNumber : ZamPdfDocPageCount(document) + 1;
    int32_t result = ZamPdfPageOpen(document, &page, number, input.mode);
    if (result < 0) return result;
    result = SetPageTags(page, input);
    for (const std::string& piece : input.pieces) {
        if (result < 0) break;
        int32_t written = ZamPdfPageWrite(page, piece.data(), static_cast<int32_t>(piece.size()));
        if (written != static_cast<int32_t>(piece.size())) result = written < 0 ? ZamPdfError(document) : -1;
    }
    int32_t closed = ZamPdfPageClose(page);
    return result < 0 ? result : closed;
}

// A document handle over the in-memory files, with a fixed clock and command line.
class MemoryDocument {
public:
    explicit MemoryDocument(const char* name = "out.pdf", bool reset = true) : m_name(name) {
        if (reset) testio::Reset();
        platform::ProcessOverrideTime(true, kFixedTime);
        platform::ProcessOverrideCommandLine("zampdf_tests --gtest");
        if (ZamPdfNew(&m_document) != 0) return;
        IOFuncs table = testio::Table();
        ZamPdfSetIOFns(m_document, &table);
        TagSetValues(TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, name);
    }
    ~MemoryDocument() {
        ZamPdfFree(m_document);
        platform::ProcessOverrideTime(false, 0);
        platform::ProcessOverrideCommandLine(nullptr);
    }
    MemoryDocument(const MemoryDocument&) = delete;
    MemoryDocument& operator=(const MemoryDocument&) = delete;

    ZamPdfDoc* get() const { return m_document; }
    operator ZamPdfDoc*() const { return m_document; }
    std::string contents() const { return testio::Contents(m_name); }
    bool exists() const { return testio::Files().count(m_name) != 0; }
    void setTag(int32_t id, int32_t value) { TagSetValue(TagListFind(ZamPdfDocTags(m_document), id), value); }
    void setText(int32_t id, const char* text) {
        TagSetValues(TagListFind(ZamPdfDocTags(m_document), id), 0, ZAM_ASCII, 0, text);
    }

private:
    std::string m_name;
    ZamPdfDoc* m_document = nullptr;
};

}  // namespace writertest
