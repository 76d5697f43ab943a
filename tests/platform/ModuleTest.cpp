// Run-time library loading and the version information of an already loaded library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Module.h"

namespace {

TEST(Module, VersionInformationOfTheLoadedTagLibrary) {
    // The tag library is linked into this process: it is found without being loaded for this.
    platform::ModuleHandle module = platform::ModuleFindLoaded("zamtiffn");
    ASSERT_NE(module, nullptr);
    char path[260];
    ASSERT_TRUE(platform::ModuleFileName(module, path, sizeof(path)));
    EXPECT_NE(std::strstr(path, "libzamtiffn.so"), nullptr) << path;
    uint32_t size = platform::VersionInfoSize(module);
    ASSERT_GT(size, 8u);
    std::string block(size, '\0');
    ASSERT_TRUE(platform::VersionInfoRead(module, &block[0], size));
    const void* value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(platform::VersionQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    uint16_t translation[2];
    std::memcpy(translation, value, sizeof(translation));
    char query[64];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    ASSERT_TRUE(platform::VersionQueryValue(block.data(), query, &value, &length));
    EXPECT_EQ(std::string(static_cast<const char*>(value), length), "51.180");
    EXPECT_FALSE(platform::VersionQueryValue(block.data(), "\\StringFileInfo\\00000000\\FileVersion", &value, &length));
    platform::ModuleRelease(module);
}

TEST(Module, LibraryNotLoadedIsNotFoundAndOverridesTakeEffect) {
    EXPECT_EQ(platform::ModuleFindLoaded("zamnosuchlibrary"), nullptr);
    EXPECT_EQ(platform::ModuleLoad("zamnosuchlibrary"), nullptr);
    platform::ModuleOverride("zamtiffn", nullptr);
    EXPECT_EQ(platform::ModuleLoad("zamtiffn"), nullptr) << "an override makes the library missing";
    EXPECT_EQ(platform::ModuleLoadAttempts("zamtiffn"), 1);
    platform::ModuleOverride("zamtiffn", ZAMPDF_LIB_DIR "/libzamtiffn.so");
    platform::ModuleHandle module = platform::ModuleLoad("zamtiffn");
    EXPECT_NE(module, nullptr);
    EXPECT_NE(platform::ModuleExport(module, "TagCreate"), nullptr);
    platform::ModuleRelease(module);
    platform::ModuleClearOverrides();
}

}  // namespace
