// The shared library exports the setup function and the 23 table functions, and nothing else of
// ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(Exports, OnlyTheDriverFunctionsAreExported) {
    FILE* pipe = popen("nm -D --defined-only " ZAMPDF_LIB_DIR "/libzampdf.so", "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        char type = 0;
        char name[400];
        unsigned long long address = 0;
        if (std::sscanf(line, "%llx %c %399s", &address, &type, name) == 3) names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    const std::set<std::string> expected = {
        "ZamIFSetup",        "ZamPdfNew",           "ZamPdfNew2",          "ZamPdfFree",       "ZamPdfError",
        "ZamPdfDocOpen",     "ZamPdfDocClose",      "ZamPdfDocTags",       "ZamPdfDocPageCount",
        "ZamPdfDocPageCheck", "ZamPdfDocPageMove",  "ZamPdfDocPageDelete", "ZamPdfPageOpen",
        "ZamPdfPageReset",   "ZamPdfPageClose",     "ZamPdfPageTags",      "ZamPdfPageRead",   "ZamPdfPageWrite",
        "ZamPdfPageGetData", "ZamPdfGetName",       "ZamPdfSetIOFns",      "ZamPdfGetIOFns",
        "ZamPdfGetFormatCount", "ZamPdfGetFormatName"};
    EXPECT_EQ(names, expected);
}

}  // namespace
