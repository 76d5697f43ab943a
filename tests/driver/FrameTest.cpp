// The driver frame: the entry table, document handles with their tags and page arrays, and the
// I/O table copy, reached both directly and as a host reaches them through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "support/Memory.h"
#include "handle/ZamPdfDoc.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace {

std::set<int32_t> TagIds(ZamTagList* list) {
    std::set<int32_t> ids;
    for (int32_t i = 0; i < TagListCount(list); ++i) {
        int32_t id = 0;
        TagGetId(TagListAt(list, i), &id, nullptr);
        ids.insert(id);
    }
    return ids;
}

const std::set<int32_t> kNew2Tags = {5122, 5778, 5856, 5857, 5858, 5859, 5860, 5861, 5862, 5863, 5864, 5866, 5840};

TEST(DocumentHandle, NewHandleHasNoPagesNoErrorAndTheListedTags) {
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document), 0);
    EXPECT_EQ(ZamPdfError(document), 0);
    std::set<int32_t> expected = kNew2Tags;
    expected.insert({4104, 2311, 2323, 2324, 2314, 2308});
    EXPECT_EQ(TagIds(ZamPdfDocTags(document)), expected);
    int32_t value = 0;
    TagGetValue(TagListFind(ZamPdfDocTags(document), 2314), &value);
    EXPECT_EQ(value, 0x10002);
    TagGetValue(TagListFind(ZamPdfDocTags(document), 2323), &value);
    EXPECT_EQ(value, ZAMPDF_IO_ARG3_DEFAULT);
    TagGetValue(TagListFind(ZamPdfDocTags(document), 2308), &value);
    EXPECT_EQ(value, 0x4949);
    EXPECT_EQ(document->ioHandle, -1);
    EXPECT_EQ(document->pageTable.capacity, 50);
    EXPECT_EQ(document->pageNodeTable.capacity, 20);
    EXPECT_EQ(document->pageNodeTable.lastIndex, -1);
    EXPECT_EQ(ZamPdfFree(document), 0);
}

TEST(DocumentHandle, HostListSurvivesFreeWithTheDriverTags) {
    ZamTagList* list = nullptr;
    ASSERT_EQ(TagListCreate(&list), 0);
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew2(&document, list), 0);
    EXPECT_EQ(TagIds(list), kNew2Tags);
    ZamPdfFree(document);
    EXPECT_EQ(TagIds(list), kNew2Tags);
    TagListDestroy(list);
}

TEST(DocumentHandle, PageCountFollowsTheImageMode) {
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    int32_t pages[] = {10, 20, 30};
    int32_t images[] = {11, 21, 22, 31, 32};
    TagSetValues(document->pageList, 1, ZAM_LONG, 3, pages);
    TagSetValues(document->imageList, 1, ZAM_LONG, 5, images);
    ZamTag* mode = TagListFind(ZamPdfDocTags(document), 5840);
    for (int32_t imageMode : {0, 1, 2}) {
        TagSetValue(mode, imageMode);
        EXPECT_EQ(ZamPdfDocPageCount(document), imageMode == 2 ? 5 : 3) << imageMode;
    }
    int32_t flag = 0;
    EXPECT_EQ(ZamPdfDocPageCheck(document, 0, &flag), 5);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ZamPdfDocPageCheck(document, 0, nullptr), 5);
    ZamPdfFree(document);
}

int32_t FakeRead(int32_t, void*, int32_t) { return 0; }

TEST(DocumentHandle, IOTableCopiesInAndOutUnchanged) {
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    IOFuncs defaults{};
    ZamPdfGetIOFns(document, &defaults);
    EXPECT_EQ(defaults.Version, 3);
    IOFuncs table;
    std::memset(&table, 0x5A, sizeof(table));
    table.Read = FakeRead;
    ASSERT_EQ(ZamPdfSetIOFns(document, &table), 0);
    IOFuncs back;
    std::memset(&back, 0, sizeof(back));
    ASSERT_EQ(ZamPdfGetIOFns(document, &back), 0);
    EXPECT_EQ(std::memcmp(&table, &back, sizeof(IOFuncs)), 0);
    ZamPdfSetIOFns(document, &defaults);
    ZamPdfFree(document);
}

// The copy takes any table; the document open refuses one that is too old or lacks a slot the
// driver calls, before calling any slot, and the handle can open once given a usable table.
TEST(DocumentHandle, DocumentOpenRefusesAnUnusableIOTable) {
    struct Case {
        const char* what;
        void (*spoil)(IOFuncs&);
    };
    const Case cases[] = {
        {"version 0", [](IOFuncs& t) { t.Version = 0; }},
        {"version 2", [](IOFuncs& t) { t.Version = 2; }},
        {"no Create", [](IOFuncs& t) { t.Create = nullptr; }},
        {"no Delete", [](IOFuncs& t) { t.Delete = nullptr; }},
        {"no Open", [](IOFuncs& t) { t.Open = nullptr; }},
        {"no Close", [](IOFuncs& t) { t.Close = nullptr; }},
        {"no Write", [](IOFuncs& t) { t.Write = nullptr; }},
        {"no Read", [](IOFuncs& t) { t.Read = nullptr; }},
        {"no Seek", [](IOFuncs& t) { t.Seek = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testio::Reset();
        ZamPdfDoc* document = nullptr;
        ASSERT_EQ(ZamPdfNew(&document), 0);
        TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 8, "new.pdf");
        IOFuncs table = testio::Table();
        c.spoil(table);
        ASSERT_EQ(ZamPdfSetIOFns(document, &table), 0);
        EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_RANGE);
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_RANGE);
        const testio::Counters calls = testio::Calls();
        EXPECT_EQ(calls.opens + calls.creates + calls.closes + calls.deletes + calls.writes + calls.reads + calls.seeks, 0);
        EXPECT_TRUE(testio::Files().empty());

        IOFuncs usable = testio::Table();
        ASSERT_EQ(ZamPdfSetIOFns(document, &usable), 0);
        EXPECT_EQ(ZamPdfDocOpen(document), 0);
        EXPECT_EQ(ZamPdfDocClose(document), 0);
        ZamPdfFree(document);
    }
    testio::Reset();
}

// Every allocation of the driver and of the tag library, failed one at a time.
TEST(DocumentHandle, AllocationFailureAtEveryPointLeavesNothing) {
    for (bool own : {true, false}) {
        for (int32_t n = 1;; ++n) {
            ZamTagList* list = nullptr;
            if (!own) {
                ASSERT_EQ(TagListCreate(&list), 0);
            }
            int32_t liveTags = TagTestLiveObjects();
            int32_t liveBlocks = MemTestLiveBlocks();
            MemTestFailAfter(n);
            ZamPdfDoc* document = nullptr;
            int32_t result = own ? ZamPdfNew(&document) : ZamPdfNew2(&document, list);
            int32_t calls = MemTestCalls();
            MemTestFailAfter(0);
            if (result == 0) {
                EXPECT_GE(n, calls) << "a failed allocation was not reported";
                ZamPdfFree(document);
                if (list) TagListDestroy(list);
                break;
            }
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
            EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
            if (own) {
                EXPECT_EQ(TagTestLiveObjects(), liveTags);
            }
            if (list) TagListDestroy(list);
        }
        for (int32_t n = 1;; ++n) {
            ZamTagList* list = nullptr;
            if (!own) {
                ASSERT_EQ(TagListCreate(&list), 0);
            }
            int32_t liveBlocks = MemTestLiveBlocks();
            TagTestFailAllocation(n);
            ZamPdfDoc* document = nullptr;
            int32_t result = own ? ZamPdfNew(&document) : ZamPdfNew2(&document, list);
            TagTestFailAllocation(0);
            if (list) TagListDestroy(list);
            if (result == 0) {
                ZamPdfFree(document);
                break;
            }
            EXPECT_LT(result, 0);
            EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
            ASSERT_LT(n, 200);
        }
    }
    EXPECT_EQ(TagTestLiveObjects(), 0);
}

TEST(EntryTable, HostReachesTheTableThroughDlopen) {
    void* driver = dlopen(ZAMPDF_LIB_DIR "/libzampdf.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr) << dlerror();
    auto setup = reinterpret_cast<int32_t (*)(int32_t*, ZamDriverFn*)>(dlsym(driver, "ZamIFSetup"));
    ASSERT_NE(setup, nullptr);
    std::vector<ZamDriverFn> slots(ZAMPDF_FUNCTION_COUNT + 1, nullptr);
    int32_t version = 0;
    EXPECT_EQ(setup(&version, slots.data()), 0);
    EXPECT_EQ(version, 18);
    EXPECT_TRUE(std::all_of(slots.begin(), slots.end() - 1, [](ZamDriverFn f) { return f != nullptr; }));
    EXPECT_EQ(slots.back(), nullptr);
    const char* names[] = {"ZamPdfNew",          "ZamPdfNew2",         "ZamPdfFree",           "ZamPdfError",
                           "ZamPdfDocOpen",      "ZamPdfDocClose",     "ZamPdfDocTags",        "ZamPdfDocPageCount",
                           "ZamPdfDocPageCheck", "ZamPdfDocPageMove",  "ZamPdfDocPageDelete",  "ZamPdfPageOpen",
                           "ZamPdfPageReset",    "ZamPdfPageClose",    "ZamPdfPageTags",       "ZamPdfPageRead",
                           "ZamPdfPageWrite",    "ZamPdfPageGetData",  "ZamPdfGetName",        "ZamPdfSetIOFns",
                           "ZamPdfGetIOFns",     "ZamPdfGetFormatCount", "ZamPdfGetFormatName"};
    for (int i = 0; i < ZAMPDF_FUNCTION_COUNT; ++i)
        EXPECT_EQ(reinterpret_cast<void*>(slots[i]), dlsym(driver, names[i])) << names[i];
    auto table = reinterpret_cast<ZamPdfFunctions*>(slots.data());
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(table->New(&document), 0);
    EXPECT_EQ(table->DocPageCount(document), 0);
    EXPECT_EQ(table->Error(document), 0);
    EXPECT_NE(table->DocTags(document), nullptr);
    EXPECT_EQ(table->Free(document), 0);
    dlclose(driver);
}

}  // namespace
