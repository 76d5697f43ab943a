// The localisation stand-in: English texts, translations from a catalogue, and buffers that are
// never written past.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "zamlocn.h"

namespace {

namespace fs = std::filesystem;

class Localisation : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zampdf-locn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        LocTestLoadCatalogue(nullptr);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string write(const std::string& name, const std::string& contents) {
        std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return path;
    }
    std::string m_folder;
};

TEST_F(Localisation, EnglishWithoutACatalogue) {
    ASSERT_EQ(LocTestLoadCatalogue(nullptr), 0);
    EXPECT_EQ(LocTextLength("Can't load file driver"), 22);
    int32_t size = 99;
    EXPECT_EQ(LocTextFind("Can't load file driver", &size), nullptr);
    EXPECT_EQ(size, 0);
    char buffer[64];
    EXPECT_EQ(LocTextGet(buffer, "Can't load file driver", sizeof(buffer)), 22);
    EXPECT_STREQ(buffer, "Can't load file driver");
    EXPECT_EQ(LocTextLength(nullptr), 0);
    EXPECT_EQ(LocTestLoadCatalogue((m_folder + "/missing").c_str()), -1);
}

TEST_F(Localisation, CatalogueEntriesEscapesAndComments) {
    std::string path = write("zamlocn.messages",
                             "# comment\tnot an entry\n"
                             "\n"
                             "line without a tab\n"
                             "Can't load file driver\tDateitreiber nicht geladen\r\n"
                             "\\n\t\\n--\\n\n"
                             "tab\\there\tTab\\\\Backslash\n"
                             "ZIP\tfirst\n"
                             "ZIP\tZIP (Deflate)");  // no final line feed
    ASSERT_EQ(LocTestLoadCatalogue(path.c_str()), 0);
    struct Case {
        const char* english;
        const char* local;
    };
    const Case cases[] = {{"Can't load file driver", "Dateitreiber nicht geladen"},
                          {"\n", "\n--\n"},
                          {"tab\there", "Tab\\Backslash"},
                          {"ZIP", "ZIP (Deflate)"},
                          {"# comment", "# comment"},
                          {"line without a tab", "line without a tab"},
                          {"LZW", "LZW"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(LocTextLength(c.english), static_cast<int32_t>(std::strlen(c.local)));
        char buffer[64];
        EXPECT_EQ(LocTextGet(buffer, c.english, sizeof(buffer)), static_cast<int32_t>(std::strlen(c.local)));
        EXPECT_STREQ(buffer, c.local);
        int32_t size = 0;
        const void* found = LocTextFind(c.english, &size);
        if (std::strcmp(c.english, c.local) == 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(size, static_cast<int32_t>(std::strlen(c.local) + 1));
        std::string fetched(static_cast<size_t>(size), '?');
        EXPECT_EQ(LocTextFetch(&fetched[0], found, size), size - 1);
        EXPECT_STREQ(fetched.c_str(), c.local);
    }
}

TEST_F(Localisation, TextsLongerThanTheirBuffersAreCut) {
    std::string path = write("cat", "short\ta much longer translation\n");
    ASSERT_EQ(LocTestLoadCatalogue(path.c_str()), 0);
    int32_t size = 0;
    const void* found = LocTextFind("short", &size);
    ASSERT_NE(found, nullptr);
    for (int32_t bufferSize : {1, 2, 7, size - 1, size}) {
        SCOPED_TRACE(bufferSize);
        std::string guarded(static_cast<size_t>(bufferSize) + 8, '#');
        int32_t stored = LocTextFetch(&guarded[0], found, bufferSize);
        EXPECT_EQ(stored, std::min(bufferSize - 1, size - 1));
        EXPECT_EQ(std::string(guarded.c_str()), std::string("a much longer translation").substr(0, stored));
        EXPECT_EQ(guarded.substr(static_cast<size_t>(bufferSize)), std::string(8, '#')) << "nothing past the buffer";
        std::string again(static_cast<size_t>(bufferSize) + 8, '#');
        EXPECT_EQ(LocTextGet(&again[0], "short", bufferSize), stored);
        EXPECT_EQ(again.substr(0, static_cast<size_t>(bufferSize)), guarded.substr(0, static_cast<size_t>(bufferSize)));
        EXPECT_EQ(again.substr(static_cast<size_t>(bufferSize)), std::string(8, '#'));
    }
    char untouched = '#';
    EXPECT_EQ(LocTextGet(&untouched, "short", 0), 0);
    EXPECT_EQ(untouched, '#') << "a buffer of no bytes gets nothing";
}

// The catalogue a real host has: the file next to the library, read when the library is first
// used. A copy of the library in a folder of its own is a separate library with its own file.
TEST_F(Localisation, CatalogueNextToTheLibraryIsRead) {
    fs::copy_file(ZAMPDF_LIB_DIR "/libzamlocn.so", m_folder + "/libzamlocn.so");
    write("zamlocn.messages", "ZIP\tZIP-Kompression\n");
    void* library = dlopen((m_folder + "/libzamlocn.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<int32_t (*)(char*, const char*, int32_t)>(dlsym(library, "LocTextGet"));
    ASSERT_NE(get, nullptr);
    char buffer[64];
    EXPECT_EQ(get(buffer, "ZIP", sizeof(buffer)), 15);
    EXPECT_STREQ(buffer, "ZIP-Kompression");
    EXPECT_EQ(get(buffer, "LZW", sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "LZW");
    dlclose(library);
    // The library of the build has no catalogue beside it.
    LocTextGet(buffer, "ZIP", sizeof(buffer));
    EXPECT_STREQ(buffer, "ZIP");
}

}  // namespace
