// The page handle: write opens with their default tags, read opens, the page tags built from
// the page's fields (photometric derivation, colour map), reset, and the list of open pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "support/Memory.h"
#include "handle/PageHandle.h"
#include "handle/ZamPdfDoc.h"
#include "reader/PageReadState.h"
#include "tests/writer/WriterTestSupport.h"

namespace {

using writertest::MemoryDocument;

std::map<int32_t, int32_t> TagValues(ZamTagList* list) {
    std::map<int32_t, int32_t> values;
    for (int32_t i = 0; i < TagListCount(list); ++i) {
        ZamTag* tag = TagListAt(list, i);
        int32_t id = 0, value = 0;
        TagGetId(tag, &id, nullptr);
        TagGetValue(tag, &value);
        values[id] = value;
    }
    return values;
}

std::vector<int32_t> TagOrder(ZamTagList* list) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < TagListCount(list); ++i) {
        int32_t id = 0;
        TagGetId(TagListAt(list, i), &id, nullptr);
        ids.push_back(id);
    }
    return ids;
}

int32_t OpenPagesCount(ZamPdfDoc* document) {
    int32_t count = 0;
    for (PageLinks* link = document->openPages.next; link != &document->openPages; link = link->next) {
        EXPECT_EQ(PageFromLinks(link)->document, document);
        ++count;
    }
    return count;
}

TEST(PageOpen, AWriteOpenGivesTheDefaultPage) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    EXPECT_EQ(document.get()->pageCount, 1);
    EXPECT_EQ(document.get()->writeMode, uint32_t{ZAMPDF_PAGE_INSERT});
    EXPECT_TRUE(document.get()->modified);
    ZamTagList* tags = ZamPdfPageTags(page);
    EXPECT_EQ(TagOrder(tags), (std::vector<int32_t>{274, 258, 277, 256, 257, 259, 282, 283, 262, 284}));
    std::map<int32_t, int32_t> expected = {{274, 1},    {258, 1},   {277, 1},   {256, 2550}, {257, 3300},
                                           {259, 4},    {282, 300}, {283, 300}, {262, 0},    {284, 1}};
    EXPECT_EQ(TagValues(tags), expected);
    uint32_t rational[2] = {0, 0};
    TagGetValues(TagListFind(tags, 282), 0, ZAM_RATIONAL, 1, rational);
    EXPECT_EQ(rational[0], 300u);
    EXPECT_EQ(rational[1], 1u);
    EXPECT_EQ(page->dataPosition, document.get()->fileLength);
    EXPECT_EQ(page->dataPosition, 9);
    EXPECT_EQ(OpenPagesCount(document), 1);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_EQ(OpenPagesCount(document), 0);
}

TEST(PageOpen, ThePageCountGrowsForInsertsAndForPagesBeyondTheEnd) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    document.get()->pageCount = 3;
    struct Case {
        int32_t number, mode, pageCount;
    };
    const Case cases[] = {{2, ZAMPDF_PAGE_REPLACE, 3},  {3, ZAMPDF_PAGE_REPLACE, 3}, {4, ZAMPDF_PAGE_REPLACE, 4},
                          {1, ZAMPDF_PAGE_INSERT, 5},   {9, ZAMPDF_PAGE_UNLISTED, 6}, {2, ZAMPDF_PAGE_UNLISTED, 6}};
    for (const Case& c : cases) {
        ZamPdfPage* page = nullptr;
        ASSERT_EQ(ZamPdfPageOpen(document, &page, c.number, c.mode), 0);
        EXPECT_EQ(document.get()->pageCount, c.pageCount) << c.number << " " << c.mode;
        ZamPdfPageClose(page);
    }
}

TEST(PageOpen, ReadOpensCheckThePageNumberAndRecordTheError) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(writertest::WritePage(document, writertest::PageInput()), 0);
    int32_t liveBlocks = MemTestLiveBlocks();
    int32_t liveTags = TagTestLiveObjects();
    ZamPdfPage* page = reinterpret_cast<ZamPdfPage*>(&document);
    EXPECT_EQ(ZamPdfPageOpen(document, &page, 2, 0), ZAMPDF_ERR_PAGE_NUMBER);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_PAGE_NUMBER);
    // Page 1 was written in this session: it is read back from the file, and released whole.
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, 0), 0);
    char byte = 0;
    EXPECT_EQ(ZamPdfPageRead(page, &byte, 1), 1);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
    EXPECT_EQ(TagTestLiveObjects(), liveTags);
    EXPECT_EQ(OpenPagesCount(document), 0);
    EXPECT_EQ(ZamPdfPageOpen(nullptr, &page, 1, 1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfPageOpen(document, nullptr, 1, 1), ZAMPDF_ERR_RANGE);
}

TEST(PageOpen, AFileTheDriverDidNotWriteTakesNoPage) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    document.get()->foreignFile = 1;  // as the reader sets it for another producer's file
    document.get()->modified = 0;
    for (int32_t mode : {1, 2, 4, 7}) {
        ZamPdfPage* page = nullptr;
        EXPECT_EQ(ZamPdfPageOpen(document, &page, 1, mode), ZAMPDF_ERR_FOREIGN_FILE) << mode;
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FOREIGN_FILE);
    }
    EXPECT_EQ(document.get()->pageCount, 0);
    EXPECT_FALSE(document.get()->modified);
    EXPECT_EQ(OpenPagesCount(document), 0);
}

TEST(PageOpen, AllocationFailureAtEveryPointLeavesTheDocumentAsItWas) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    document.get()->modified = 0;
    for (int kind = 0; kind < 2; ++kind) {
        for (int32_t n = 1;; ++n) {
            int32_t liveBlocks = MemTestLiveBlocks();
            int32_t liveTags = TagTestLiveObjects();
            if (kind == 0) MemTestFailAfter(n);
            else TagTestFailAllocation(n);
            ZamPdfPage* page = nullptr;
            int32_t result = ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT);
            bool failed = kind == 0 ? MemTestCalls() >= n : false;
            MemTestFailAfter(0);
            TagTestFailAllocation(0);
            if (result == 0) {
                EXPECT_FALSE(failed) << "a failed allocation was not reported, call " << n;
                ZamPdfPageClose(page);
                document.get()->pageCount = 0;
                document.get()->modified = 0;
                break;
            }
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY) << n;
            EXPECT_EQ(ZamPdfError(document), result);
            EXPECT_EQ(page, nullptr);
            EXPECT_EQ(document.get()->pageCount, 0) << n;
            EXPECT_FALSE(document.get()->modified) << n;
            EXPECT_EQ(MemTestLiveBlocks(), liveBlocks) << n;
            EXPECT_EQ(TagTestLiveObjects(), liveTags) << n;
            EXPECT_EQ(OpenPagesCount(document), 0);
            ASSERT_LT(n, 1000);
        }
    }
}

// A page as the reader describes it, for BuildPageTags.
struct ReadPage {
    int32_t filterKind = 0, samples = 1, bits = 8, colors = 0, photometric = 7;
    uint8_t imageMask = 0;
    int32_t rgbSource = 0, decodeInverted = 0, foreign = 0;
    int32_t blackIs1 = 0, predictor = 1, t4Options = 0;
};

class BuiltTags {
public:
    BuiltTags(MemoryDocument& document, const ReadPage& r) {
        m_page = static_cast<ZamPdfPage*>(MemAlloc(sizeof(ZamPdfPage), kMemZero));
        m_page->document = document.get();
        m_page->links.next = m_page->links.previous = &m_page->links;
        TagListCreate(&m_page->tags);
        m_page->filterKind = static_cast<FilterKind>(r.filterKind);
        m_page->samplesPerPixel = r.samples;
        m_page->bitsPerSample = r.bits;
        m_page->colorMapCount = r.colors;
        m_page->photometric = r.photometric;
        m_page->imageMask = r.imageMask;
        m_page->rgbSource = r.rgbSource;
        m_page->decodeInverted = r.decodeInverted;
        m_page->blackIs1 = r.blackIs1;
        m_page->predictor = r.predictor;
        m_page->t4Options = r.t4Options;
        m_page->width = 10;
        m_page->height = 20;
        m_page->orientation = 1;
        m_page->resolution = 72;
        document.get()->foreignFile = r.foreign;
        m_result = BuildPageTags(m_page);
    }
    ~BuiltTags() { ReleasePage(m_page); }
    int32_t result() const { return m_result; }
    ZamPdfPage* page() const { return m_page; }
    int32_t value(int32_t id) const {
        int32_t v = -1;
        TagGetValue(TagListFind(m_page->tags, id), &v);
        return v;
    }

private:
    ZamPdfPage* m_page;
    int32_t m_result;
};

TEST(PageTags, PhotometricFollowsTheFilterKindAndTheImage) {
    struct Case {
        const char* name;
        ReadPage page;
        int32_t compression, photometric;
    };
    const Case cases[] = {
        {"uncompressed RGB", {0, 3, 8, 0, 7}, 1, 2},
        {"uncompressed palette", {0, 1, 8, 2, 7}, 1, 3},
        {"uncompressed gray", {0, 1, 8, 0, 7}, 1, 1},
        // A mask's 0 samples paint (in black for the host), as a 1-bit gray image's 0 is black,
        // stored or behind Flate.
        {"image mask", {0, 1, 1, 0, 7, 1}, 1, 1},
        {"1-bit with decode [1 0]", {0, 1, 1, 0, 7, 0, 0, 1}, 1, 0},
        {"image mask with decode [1 0]", {0, 1, 1, 0, 7, 1, 0, 1}, 1, 0},
        {"Flate image mask", {6, 1, 1, 0, 7, 1}, 50013, 1},
        {"Flate image mask with decode [1 0]", {6, 1, 1, 0, 7, 1, 0, 1}, 50013, 0},
        {"RunLength image mask", {5, 1, 1, 0, 7, 1}, 1, 1},
        {"CCITT K >= 0", {1, 1, 1, 0, 7}, 3, 0},
        {"CCITT K < 0", {2, 1, 1, 0, 7}, 4, 0},
        {"CCITT inverted", {2, 1, 1, 0, 7, 0, 0, 1}, 4, 1},
        {"gray JPEG", {3, 1, 8, 0, 7}, 6, 1},
        {"RGB JPEG", {3, 3, 8, 0, 7, 0, 1}, 6, 2},
        {"YCbCr JPEG", {3, 3, 8, 0, 7}, 6, 120},
        {"LZW palette", {4, 1, 8, 16, 7}, 5, 3},
        {"LZW RGB", {4, 3, 8, 0, 7}, 5, 2},
        {"LZW one colour is gray", {4, 1, 8, 1, 7}, 5, 1},
        // RunLength data is delivered decoded: described as uncompressed data is.
        {"RunLength gray", {5, 1, 8, 0, 7}, 1, 1},
        {"RunLength gray, foreign file", {5, 1, 8, 0, 7, 0, 0, 0, 1}, 1, 1},
        {"RunLength RGB", {5, 3, 8, 0, 7}, 1, 2},
        {"RunLength palette", {5, 1, 8, 16, 7}, 1, 3},
        {"RunLength 1-bit with decode [1 0]", {5, 1, 1, 0, 7, 0, 0, 1}, 1, 0},
        // Gray of more bits inverted by its decode array is white-is-zero too; palettes and JPEG
        // data keep their photometric.
        {"8-bit gray with decode [1 0]", {0, 1, 8, 0, 7, 0, 0, 1}, 1, 0},
        {"4-bit Flate gray with decode [1 0]", {6, 1, 4, 0, 7, 0, 0, 1}, 50013, 0},
        {"16-bit LZW gray with decode [1 0]", {4, 1, 16, 0, 7, 0, 0, 1}, 5, 0},
        {"RunLength 8-bit gray with decode [1 0]", {5, 1, 8, 0, 7, 0, 0, 1}, 1, 0},
        {"8-bit palette with decode [1 0]", {0, 1, 8, 16, 7, 0, 0, 1}, 1, 3},
        {"gray JPEG with decode [1 0]", {3, 1, 8, 0, 7, 0, 0, 1}, 6, 1},
        // CCITT data whose 1 bits are black, then inverted by its decode array.
        {"CCITT BlackIs1", {2, 1, 1, 0, 7, 0, 0, 0, 0, 1}, 4, 1},
        {"CCITT BlackIs1 inverted", {1, 1, 1, 0, 7, 0, 0, 1, 0, 1}, 3, 0},
        {"Flate gray", {6, 1, 8, 0, 7}, 50013, 1},
        {"unknown kind", {9, 1, 8, 0, 7}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDocument document;
        BuiltTags tags(document, c.page);
        ASSERT_EQ(tags.result(), 0);
        EXPECT_EQ(tags.value(ZAMPDF_TAG_COMPRESSION), c.compression);
        EXPECT_EQ(tags.value(ZAMPDF_TAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(tags.page()->photometric, c.photometric);
        EXPECT_EQ(TagListFind(tags.page()->tags, ZAMPDF_TAG_FILL_ORDER) != nullptr, c.page.colors != 0);
    }
}

TEST(PageTags, DecodeParametersFollowTheOtherTags) {
    struct Case {
        const char* name;
        ReadPage page;
        std::vector<int32_t> trailing;  // tags after 284
        int32_t predictor, t4Options;
    };
    ReadPage plain, png, horizontal, twoD, aligned;
    png.filterKind = 6;
    png.predictor = ZAMPDF_PREDICTOR_PNG;
    horizontal.filterKind = 4;
    horizontal.predictor = ZAMPDF_PREDICTOR_HORIZONTAL;
    twoD.filterKind = 1;
    twoD.bits = 1;
    twoD.t4Options = ZAMPDF_T4_TWO_DIMENSIONAL;
    aligned = twoD;
    aligned.t4Options = ZAMPDF_T4_TWO_DIMENSIONAL | ZAMPDF_T4_FILL_BITS;
    const Case cases[] = {
        {"no parameters", plain, {}, -1, -1},
        {"PNG predictors", png, {ZAMPDF_TAG_PREDICTOR}, 10, -1},
        {"horizontal predictor", horizontal, {ZAMPDF_TAG_PREDICTOR}, 2, -1},
        {"two-dimensional Group 3", twoD, {ZAMPDF_TAG_T4_OPTIONS}, -1, 1},
        {"byte-aligned two-dimensional Group 3", aligned, {ZAMPDF_TAG_T4_OPTIONS}, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDocument document;
        BuiltTags tags(document, c.page);
        ASSERT_EQ(tags.result(), 0);
        std::vector<int32_t> order = TagOrder(tags.page()->tags);
        auto planar = std::find(order.begin(), order.end(), ZAMPDF_TAG_PLANAR_CONFIG);
        ASSERT_NE(planar, order.end());
        EXPECT_EQ(std::vector<int32_t>(planar + 1, order.end()), c.trailing);
        EXPECT_EQ(tags.value(ZAMPDF_TAG_PREDICTOR), c.predictor);
        EXPECT_EQ(tags.value(ZAMPDF_TAG_T4_OPTIONS), c.t4Options);
    }
}

TEST(PageTags, TheColourMapHoldsEveryPlaneAndRepeatsTheLastColour) {
    struct Case {
        int32_t bits, colors, size;
    };
    for (const Case& c : {Case{4, 12, 16}, Case{8, 200, 256}, Case{8, 300, 256}, Case{1, 2, 256}}) {
        SCOPED_TRACE(c.colors);
        MemoryDocument document;
        for (int i = 0; i < 768; ++i) document.get()->colorMap[i] = static_cast<uint8_t>(i * 5 + 1);
        ReadPage r;
        r.filterKind = 4;
        r.bits = c.bits;
        r.colors = c.colors;
        BuiltTags tags(document, r);
        ASSERT_EQ(tags.result(), 0);
        ZamTag* map = TagListFind(tags.page()->tags, ZAMPDF_TAG_COLOR_MAP);
        ASSERT_NE(map, nullptr);
        int32_t count = 0;
        TagGetCount(map, &count);
        ASSERT_EQ(count, 3 * c.size);
        std::vector<uint16_t> values(count);
        ASSERT_EQ(TagGetValues(map, 0, ZAM_SHORT, count, values.data()), 0);
        const int32_t used = c.colors < c.size ? c.colors : c.size;
        for (int p = 0; p < 3; ++p) {
            for (int i = 0; i < c.size; ++i) {
                int source = i < used ? i : used - 1;
                ASSERT_EQ(values[p * c.size + i], document.get()->colorMap[source * 3 + p] * 257) << p << " " << i;
            }
        }
        EXPECT_EQ(tags.value(ZAMPDF_TAG_FILL_ORDER), 1);
        EXPECT_EQ(TagOrder(tags.page()->tags).back(), ZAMPDF_TAG_PLANAR_CONFIG);
    }
}

TEST(PageReset, MovesTheFileToTheFirstImageOffset) {
    MemoryDocument document;
    testio::SetContents("in.pdf", "0123456789abcdefghij");
    IOFuncs io = testio::Table();
    document.get()->ioHandle = io.Open("in.pdf", 0, 0, nullptr, 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_UNLISTED), 0);
    // A page opened for writing has nothing to restart, read or fetch: each fails cleanly.
    int32_t seeks = testio::Calls().seeks, reads = testio::Calls().reads;
    document.get()->lastError = 0;
    EXPECT_EQ(ZamPdfPageReset(page), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    char buffer[8] = {0};
    document.get()->lastError = 0;
    EXPECT_EQ(ZamPdfPageRead(page, buffer, 8), ZAMPDF_ERR_FAILED);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    document.get()->lastError = 0;
    EXPECT_EQ(ZamPdfPageGetData(page, TagListFind(page->tags, ZAMPDF_TAG_WIDTH), 0, ZAM_LONG, 1, buffer),
              ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(testio::Calls().seeks, seeks);
    EXPECT_EQ(testio::Calls().reads, reads);
    // As the reader leaves a page: its image starts at offset 12; another read moved the file.
    page->forReading = 1;
    ASSERT_EQ(AttachReadState(page), 0);
    page->reading.xobjectCount = 1;
    page->reading.imageOffsets = static_cast<int32_t*>(MemAlloc(sizeof(int32_t), 0));
    page->reading.imageOffsets[0] = 12;
    char byte = 0;
    io.Seek(document.get()->ioHandle, 3, 0);
    EXPECT_EQ(ZamPdfPageReset(page), 0);
    EXPECT_EQ(page->dataPosition, 12);
    EXPECT_EQ(io.Read(document.get()->ioHandle, &byte, 1), 1);
    EXPECT_EQ(byte, 'c');
    EXPECT_EQ(ZamPdfPageReset(nullptr), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfPageTags(nullptr), nullptr);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
}

TEST(PageClose, ClosingTheDocumentReleasesEveryOpenPage) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    int32_t liveBlocks = MemTestLiveBlocks();
    ZamPdfPage* first = nullptr;
    ZamPdfPage* second = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &first, 1, ZAMPDF_PAGE_UNLISTED), 0);
    ASSERT_EQ(ZamPdfPageOpen(document, &second, 1, ZAMPDF_PAGE_UNLISTED), 0);
    // Newest first.
    EXPECT_EQ(PageFromLinks(document.get()->openPages.next), second);
    EXPECT_EQ(PageFromLinks(document.get()->openPages.next->next), first);
    EXPECT_EQ(OpenPagesCount(document), 2);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(OpenPagesCount(document), 0);
    EXPECT_LT(MemTestLiveBlocks(), liveBlocks + 1);
}

}  // namespace
