// The format catalogue through the exports: names, the table walked by the tag library, the
// default tags of every choice, and the host version check with the message it shows.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/FormatCatalogue.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "zamlocn.h"
#include "zampdf.h"

namespace {

struct Shown {
    std::string text, caption;
    uint32_t style;
};
std::vector<Shown> g_shown;

void Capture(const char* text, const char* caption, uint32_t style) { g_shown.push_back({text, caption, style}); }

class FormatCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        g_shown.clear();
        platform::MessageBoxSetHandler(Capture);
        ResetHostLibraryVersion();
    }
    void TearDown() override {
        platform::MessageBoxSetHandler(nullptr);
        platform::ModuleClearOverrides();
        ResetHostLibraryVersion();
        LocTestLoadCatalogue(nullptr);
        for (void* library : m_loaded) dlclose(library);
    }
    // Makes the tag library of the process the one built with the given version information;
    // loaded (as a host would have it) unless told otherwise. The version is read again.
    void useTagLibrary(const std::string& variant, bool load = true) {
        ResetHostLibraryVersion();
        std::string path = std::string(ZAMPDF_VERSIONS_DIR) + "/" + variant + "/libzamtiffn.so";
        if (load) {
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(library, nullptr) << dlerror();
            m_loaded.push_back(library);
        }
        platform::ModuleOverride("zamtiffn", path.c_str());
    }
    std::vector<void*> m_loaded;
};

std::string Message(const char* phrase) {
    return std::string("Couldn't load file driver for ADOBE (*.PDF) files.\n"
                       "It requires a ZAMTIFF library of version 51.180 or newer.\n"
                       "The loaded version of ZAMTIFF ") +
           phrase + ".\nYou may receive this warning for other file drivers also.";
}

TEST_F(FormatCatalogue, HostVersionCheckAcceptsOrRejectsWithTheMessage) {
    struct Case {
        const char* variant;
        bool load;
        int32_t major, minor;
        const char* phrase;  // null: accepted without a message
    };
    const Case cases[] = {
        {"v51_179", false, 0, -1, nullptr},
        {"v51_180", true, 51, 180, nullptr},
        {"v51_179", true, 51, 179, "is version 51.179"},
        {"v52_0", true, 52, 0, nullptr},
        {"v51_18_1", true, 51, 1781, nullptr},
        {"none", true, 0, -1, nullptr},
        {"empty", true, 0, 0, "has no version information"},
        {"v7", true, 7, 0, "is version 7.0"},
        {"v52", true, 52, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + (c.load ? "" : ", not loaded"));
        ResetHostLibraryVersion();
        g_shown.clear();
        useTagLibrary(c.variant, c.load);
        uint16_t count = 99;
        int32_t result = ZamPdfGetFormatCount(0, 0, &count);
        int32_t major = 0, minor = 0;
        HostLibraryVersion(&major, &minor);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        char name[ZAM_FORMAT_NAME_SIZE] = "stale";
        int32_t value = 99;
        int32_t nameResult = ZamPdfGetFormatName(1, 0, 0, name, &value);
        if (!c.phrase) {
            EXPECT_EQ(result, 6);
            EXPECT_EQ(count, 6);
            EXPECT_EQ(nameResult, 0);
            EXPECT_STREQ(name, "Binary");
            EXPECT_EQ(value, 0x00800000);
            EXPECT_TRUE(g_shown.empty());
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(nameResult, ZAMPDF_ERR_HOST_VERSION);
        EXPECT_STREQ(name, "");
        EXPECT_EQ(value, 0);
        // Each failing call shows the box again.
        ASSERT_EQ(g_shown.size(), 2u);
        for (const Shown& shown : g_shown) {
            EXPECT_EQ(shown.text, Message(c.phrase));
            EXPECT_EQ(shown.caption, "Can't load file driver");
            EXPECT_EQ(shown.style, 0x30u) << "OK button, exclamation icon";
        }
    }
}

TEST_F(FormatCatalogue, VersionIsReadOncePerProcess) {
    useTagLibrary("v51_179");
    uint16_t count = 0;
    EXPECT_EQ(ZamPdfGetFormatCount(0, 0, &count), 0);
    // The pair stays as read even when another library takes the name.
    platform::ModuleClearOverrides();
    EXPECT_EQ(ZamPdfGetFormatCount(0, 0, &count), 0);
    EXPECT_EQ(g_shown.size(), 2u);
    ResetHostLibraryVersion();
    EXPECT_EQ(ZamPdfGetFormatCount(0, 0, &count), 6) << "the process's own tag library is 51.180";
}

TEST_F(FormatCatalogue, WithoutARecordOnStandardErrorTheMessageIsWrittenThere) {
    platform::MessageBoxSetHandler(nullptr);
    useTagLibrary("empty");
    testing::internal::CaptureStderr();
    uint16_t count = 0;
    ZamPdfGetFormatCount(0, 0, &count);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Can't load file driver\n" + Message("has no version information") + "\n");
}

TEST_F(FormatCatalogue, EveryPixelTypeAndCompressionByNameAndValueAsTheHostWalksTheTable) {
    char name[ZAM_FORMAT_NAME_SIZE];
    ASSERT_EQ(ZamPdfGetName(name), 0);
    EXPECT_STREQ(name, "Acrobat Portable Doc. Format (*.PDF)");
    EXPECT_EQ(ZamPdfGetName(nullptr), ZAMPDF_ERR_RANGE);

    int32_t value = 0;
    ASSERT_EQ(ZamPdfGetFormatName(0, 0, 0, name, &value), 0);
    EXPECT_STREQ(name, "ADOBE (*.PDF)");
    EXPECT_EQ(value, ZAMPDF_FORMAT_PDF);
    EXPECT_STREQ(kFormatTable.name + std::strlen(kFormatTable.name) + 1, "*.pdf");

    struct PixelType {
        const char* name;
        int32_t code;
        std::vector<std::pair<const char*, int32_t>> compressions;
    };
    const PixelType expected[] = {
        {"Binary", 0x00800000, {{"CCITT Group 4", 4}, {"CCITT Group 3", 3}, {"ZIP", 50013}, {"LZW", 5}}},
        {"4 bit Gray", 0x03000000, {{"LZW", 5}, {"ZIP", 50013}}},
        {"8 bit Gray", 0x07000000, {{"JPEG", 6}, {"LZW", 5}, {"ZIP", 50013}}},
        {"4 bit Palette", 0x03200000, {{"LZW", 5}, {"ZIP", 50013}}},
        {"8 bit Palette", 0x07200000, {{"LZW", 5}, {"ZIP", 50013}}},
        {"24 bit Color", 0x07300000, {{"JPEG", 6}, {"LZW", 5}, {"ZIP", 50013}}},
    };
    uint16_t count = 0;
    ASSERT_EQ(ZamPdfGetFormatCount(0, 0, &count), 6);
    for (int32_t k = 1; k <= 6; ++k) {
        const PixelType& type = expected[k - 1];
        ASSERT_EQ(ZamPdfGetFormatName(k, 0, 0, name, &value), 0);
        EXPECT_STREQ(name, type.name);
        EXPECT_EQ(value, type.code);
        ASSERT_EQ(ZamPdfGetFormatCount(k, 0, &count), static_cast<int32_t>(type.compressions.size()));
        EXPECT_EQ(count, type.compressions.size());
        for (int32_t j = 1; j <= count; ++j) {
            ASSERT_EQ(ZamPdfGetFormatName(k, j, 0, name, &value), 0);
            EXPECT_STREQ(name, type.compressions[j - 1].first);
            EXPECT_EQ(value, type.compressions[j - 1].second);
        }
        EXPECT_LT(ZamPdfGetFormatName(k, count + 1, 0, name, &value), 0);
        EXPECT_STREQ(name, "");
    }
    EXPECT_LT(ZamPdfGetFormatCount(7, 0, &count), 0);
    EXPECT_LT(ZamPdfGetFormatName(7, 0, 0, name, &value), 0);
    EXPECT_LT(ZamPdfGetFormatName(-1, 0, 0, name, &value), 0);
    EXPECT_TRUE(g_shown.empty());
    // The table as the host reads it: unused entries are zero, the end marker follows them.
    EXPECT_EQ(kFormatTable.one, 1);
    EXPECT_EQ(kFormatTable.marker, 0xFFFF);
    EXPECT_EQ(kFormatTable.value21, 21);
    EXPECT_EQ(kFormatTable.value1, 1);
    EXPECT_EQ(kFormatTable.value113, 113);
    EXPECT_EQ(kFormatTable.end, -1);
    for (int k = 6; k < ZAM_FORMAT_MAX_PIXEL_TYPES; ++k) {
        EXPECT_EQ(kFormatTable.pixelTypes[k].one, 0);
        EXPECT_EQ(kFormatTable.pixelTypes[k].name, nullptr);
    }
}

// Every choice of the table, with its default tags in the list's order.
TEST_F(FormatCatalogue, DefaultTagsOfEveryChoice) {
    struct Row {
        int32_t pixelType, compression;  // 1-based positions in the table
        int32_t samples, bits, photometric;
    };
    const Row rows[] = {
        {1, 1, 1, 1, 0}, {1, 2, 1, 1, 0}, {1, 3, 1, 1, 1}, {1, 4, 1, 1, 1},  // Binary: G4, G3, ZIP, LZW
        {2, 1, 1, 4, 1}, {2, 2, 1, 4, 1},                                    // 4 bit Gray: LZW, ZIP
        {3, 1, 1, 8, 1}, {3, 2, 1, 8, 1}, {3, 3, 1, 8, 1},                   // 8 bit Gray: JPEG, LZW, ZIP
        {4, 1, 1, 4, 3}, {4, 2, 1, 4, 3},                                    // 4 bit Palette
        {5, 1, 1, 8, 3}, {5, 2, 1, 8, 3},                                    // 8 bit Palette
        {6, 1, 3, 8, 120}, {6, 2, 3, 8, 2}, {6, 3, 3, 8, 2},                 // 24 bit Color: JPEG, LZW, ZIP
    };
    const int32_t ids[] = {259, 1687, 1688, 1685, 277, 258, 266, 262, 284};
    for (const Row& row : rows) {
        SCOPED_TRACE("pixel type " + std::to_string(row.pixelType) + ", compression " + std::to_string(row.compression));
        char name[ZAM_FORMAT_NAME_SIZE];
        int32_t compressionCode = 0;
        ASSERT_EQ(ZamPdfGetFormatName(row.pixelType, row.compression, 0, name, &compressionCode), 0);
        const int32_t values[] = {compressionCode, 1, 1, 1, row.samples, row.bits, 1, row.photometric, 1};
        for (int32_t i = 1; i <= 9; ++i) {
            int32_t value = -7;
            ASSERT_EQ(ZamPdfGetFormatName(row.pixelType, row.compression, i, name, &value), 0) << i;
            EXPECT_EQ(std::string(name), std::to_string(ids[i - 1])) << i;
            EXPECT_EQ(value, values[i - 1]) << "tag " << ids[i - 1];
        }
        int32_t value = 0;
        EXPECT_LT(ZamPdfGetFormatName(row.pixelType, row.compression, 10, name, &value), 0) << "nine tags";
    }
    // An unknown pixel type takes the Binary answer; the list itself never changes.
    int32_t entry[8] = {0, 0, 0, 0, 0, 0x01234567, 5, 0};
    int32_t out[19];
    ASSERT_EQ(TagDefaultsCallback(entry, 0, out), 0);
    const int32_t unknown[19] = {9, 259, 5, 1687, 1, 1688, 1, 1685, 1, 277, 1, 258, 1, 266, 1, 262, 1, 284, 1};
    EXPECT_EQ(std::vector<int32_t>(out, out + 19), std::vector<int32_t>(unknown, unknown + 19));
    const int32_t list[19] = {9, 259, 4, 1687, 1, 1688, 1, 1685, 1, 277, 1, 258, 1, 266, 1, 262, 0, 284, 1};
    EXPECT_EQ(std::vector<int32_t>(kDefaultTags, kDefaultTags + 19), std::vector<int32_t>(list, list + 19));
}

class CatalogueFile {
public:
    explicit CatalogueFile(const std::string& contents) {
        char pattern[] = "/tmp/zampdf-locn-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        m_path = pattern;
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << contents;
    }
    ~CatalogueFile() { unlink(m_path.c_str()); }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

TEST_F(FormatCatalogue, TextsAreLocalised) {
    CatalogueFile catalogue(
        "Acrobat Portable Doc. Format (*.PDF)\tAcrobat-Dokumentformat (*.PDF)\n"
        "ADOBE (*.PDF)\tADOBE-PDF\n"
        "Can't load file driver\tDateitreiber nicht geladen\n"
        "Couldn't load file driver for %s files.\tKein Dateitreiber f\xc3\xbcr %s-Dateien.\n"
        "It requires a ZAMTIFF library of version %d.%d or newer.\tZAMTIFF ab %d.%d n\xc3\xb6tig.\n"
        "The loaded version of ZAMTIFF %s.\tDas geladene ZAMTIFF %s.\n"
        "is version %d.%d\tist Version %d.%d\n"
        "\\n\t\\n\\n\n");
    ASSERT_EQ(LocTestLoadCatalogue(catalogue.path()), 0);
    char name[ZAM_FORMAT_NAME_SIZE];
    ASSERT_EQ(ZamPdfGetName(name), 0);
    EXPECT_STREQ(name, "Acrobat-Dokumentformat (*.PDF)");
    int32_t value = 0;
    ASSERT_EQ(ZamPdfGetFormatName(0, 0, 0, name, &value), 0);
    EXPECT_STREQ(name, "ADOBE (*.PDF)") << "the table's own names are the host's to localise";

    useTagLibrary("v51_179");
    uint16_t count = 0;
    ZamPdfGetFormatCount(0, 0, &count);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, "Dateitreiber nicht geladen");
    EXPECT_EQ(g_shown[0].text,
              "Kein Dateitreiber f\xc3\xbcr ADOBE-PDF-Dateien.\n\nZAMTIFF ab 51.180 n\xc3\xb6tig.\n\n"
              "Das geladene ZAMTIFF ist Version 51.179.\n\nYou may receive this warning for other file drivers also.");
}

TEST_F(FormatCatalogue, LongTranslationsAreCutAndForeignConversionsRefused) {
    std::string longLine(400, 'x');
    CatalogueFile catalogue("Couldn't load file driver for %s files.\t" + longLine + " %s\n" +
                            "is version %d.%d\tVersion %s %n %d.%d\n" +
                            "The loaded version of ZAMTIFF %s.\t%d %s\n" +
                            "Can't load file driver\t" + longLine + "\n");
    ASSERT_EQ(LocTestLoadCatalogue(catalogue.path()), 0);
    useTagLibrary("v51_179");
    uint16_t count = 0;
    ZamPdfGetFormatCount(0, 0, &count);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, std::string(259, 'x')) << "the message buffer holds 259 characters";
    EXPECT_EQ(g_shown[0].caption, longLine) << "the caption has a buffer of its size";

    // With the first line short again, the translations that change the conversions are not used.
    CatalogueFile second("is version %d.%d\tVersion %s %n %d.%d\n"
                         "The loaded version of ZAMTIFF %s.\t%d %s\n"
                         "has no version information\t" + longLine + "\n");
    ASSERT_EQ(LocTestLoadCatalogue(second.path()), 0);
    g_shown.clear();
    ZamPdfGetFormatCount(0, 0, &count);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, Message("is version 51.179"));
    ResetHostLibraryVersion();
    platform::ModuleClearOverrides();
    useTagLibrary("empty");
    g_shown.clear();
    ZamPdfGetFormatCount(0, 0, &count);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, Message(std::string(39, 'x').c_str())) << "the phrase buffer holds 39 characters";
}

}  // namespace
