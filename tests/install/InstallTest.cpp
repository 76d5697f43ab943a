// cmake --install: every part in its folder, run paths that lead from the program to the
// library folder and from each library to its neighbours, and an installed tree that runs
// wherever it is moved.
#include <gtest/gtest.h>

#include <dirent.h>

#include <regex>
#include <string>
#include <vector>

#include "InstallSupport.h"

namespace install {
namespace {

const std::string kLibDir = ZAMPDF_INSTALL_LIBDIR;
const std::string kBinDir = ZAMPDF_INSTALL_BINDIR;
const std::string kVersion = ZAMPDF_VERSION;
const std::string kSoname = std::string("libzampdf.so.") + ZAMPDF_SOVERSION;

// The host libraries the build made, which belong beside the driver: lib*.so of the build's
// library folder other than the driver's own names.
std::vector<std::string> HostLibraries() {
    std::vector<std::string> names;
    DIR* dir = opendir(ZAMPDF_BUILD_LIB_DIR);
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 6 && name.compare(0, 3, "lib") == 0 && name.compare(name.size() - 3, 3, ".so") == 0 &&
            name.compare(0, 9, "libzampdf") != 0)
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

std::vector<std::string> Headers() {
    std::vector<std::string> names;
    DIR* dir = opendir(ZAMPDF_SOURCE_DIR "/include");
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0) names.push_back(name);
    }
    closedir(dir);
    return names;
}

TEST(InstallTree, HoldsEveryPartInItsFolder) {
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    Result installed = Install(prefix);
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string lib = prefix + "/" + kLibDir + "/";

    EXPECT_TRUE(IsExecutable(prefix + "/" + kBinDir + "/zampdf"));
    EXPECT_TRUE(IsFile(lib + "libzampdf.so." + kVersion));
    EXPECT_EQ(LinkTarget(lib + kSoname), "libzampdf.so." + kVersion);
    EXPECT_EQ(LinkTarget(lib + "libzampdf.so"), kSoname);
    const std::vector<std::string> hostLibraries = HostLibraries();
    EXPECT_GE(hostLibraries.size(), 3u) << "the tag, LZW and RAM-disk libraries at least";
    for (const std::string& name : hostLibraries) EXPECT_TRUE(IsFile(lib + name)) << name;
    const std::vector<std::string> headers = Headers();
    EXPECT_GE(headers.size(), 2u);
    for (const std::string& name : headers)
        EXPECT_EQ(ReadText(prefix + "/include/" + name), ReadText(ZAMPDF_SOURCE_DIR "/include/" + name)) << name;
    EXPECT_EQ(Shell("gzip -dc " + Quoted(prefix + "/share/man/man1/zampdf.1.gz")).output,
              ReadText(ZAMPDF_SOURCE_DIR "/tools/zampdf/doc/zampdf.1"));
    EXPECT_EQ(ReadText(prefix + "/share/bash-completion/completions/zampdf"),
              ReadText(ZAMPDF_SOURCE_DIR "/tools/zampdf/doc/zampdf.bash"));
    EXPECT_EQ(ReadText(prefix + "/share/doc/zampdf/examples/pages.c"), ReadText(ZAMPDF_SOURCE_DIR "/examples/pages.c"));
    for (const char* name : {"zampdfConfig.cmake", "zampdfConfigVersion.cmake", "zampdfTargets.cmake"})
        EXPECT_TRUE(IsFile(lib + "cmake/zampdf/" + name)) << name;
    const std::string pc = ReadText(lib + "pkgconfig/zampdf.pc");
    EXPECT_NE(pc.find("prefix=" + prefix + "\n"), std::string::npos) << pc;
    EXPECT_NE(pc.find("Version: " + kVersion + "\n"), std::string::npos) << pc;

    // Only what a host needs: no tests, benchmarks, static archives or build folders.
    for (const std::string& file : TreeFiles(prefix)) {
        EXPECT_FALSE(file.size() > 2 && file.compare(file.size() - 2, 2, ".a") == 0) << file;
        EXPECT_TRUE(file.rfind(kBinDir + "/", 0) != 0 || file == kBinDir + "/zampdf") << file;
        EXPECT_EQ(file.find("CMakeFiles"), std::string::npos) << file;
    }
}

TEST(InstallTree, RunPathsLeadToTheLibraryFolder) {
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    Result installed = Install(prefix);
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string lib = prefix + "/" + kLibDir + "/";
    const std::string program = prefix + "/" + kBinDir + "/zampdf";

    EXPECT_EQ(DynamicEntry(lib + kSoname, "SONAME"), kSoname);
    const std::string runPath = DynamicEntry(program, "RUNPATH");
    EXPECT_EQ(runPath, ZAMPDF_PROGRAM_RUN_PATH);
    // $ORIGIN is the program's folder: the run path must name the installed library folder.
    ASSERT_EQ(runPath.rfind("$ORIGIN", 0), 0u) << runPath;
    Result same = Shell("test " + Quoted(prefix + "/" + kBinDir + runPath.substr(7)) + " -ef " + Quoted(lib));
    EXPECT_EQ(same.status, 0) << runPath << " from " << kBinDir << " is not " << kLibDir;
    for (const std::string& file : ElfFiles(lib)) {
        EXPECT_EQ(DynamicEntry(file, "RUNPATH"), "$ORIGIN") << file;
        EXPECT_EQ(DynamicEntry(file, "RPATH"), "") << file;
    }
    EXPECT_EQ(DynamicEntry(program, "RPATH"), "");
}

TEST(InstallTree, RunsWhereverItIsMoved) {
    TempDir dir;
    Result installed = Install(dir.file("first"));
    ASSERT_EQ(installed.status, 0) << installed.output;
    ASSERT_EQ(Shell("mv " + Quoted(dir.file("first")) + " " + Quoted(dir.file("moved"))).status, 0);
    const std::string prefix = dir.file("moved");
    const std::string program = Quoted(prefix + "/" + kBinDir + "/zampdf");

    Result version = Shell(CleanEnvironment() + " " + program + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, "zampdf " + kVersion + "\n");
    // The loader's trace shows where the driver and the tag library came from.
    Result demo = Shell(CleanEnvironment() + " LD_DEBUG=files " + program + " demo " + Quoted(dir.file("demo")));
    EXPECT_EQ(demo.status, 0) << demo.output;
    EXPECT_TRUE(IsFile(dir.file("demo/demo.pdf")));
    const std::string runPath = DynamicEntry(prefix + "/" + kBinDir + "/zampdf", "RUNPATH");
    ASSERT_EQ(runPath.rfind("$ORIGIN", 0), 0u) << runPath;
    const std::string lib = prefix + "/" + kBinDir + runPath.substr(7) + "/";
    EXPECT_NE(demo.output.find("calling init: " + lib + kSoname + "\n"), std::string::npos) << demo.output;
    EXPECT_NE(demo.output.find("calling init: " + lib + "libzamtiffn.so\n"), std::string::npos) << demo.output;
    EXPECT_EQ(demo.output.find(ZAMPDF_BUILD_DIR), std::string::npos) << "a library of the build tree was loaded";
}

// Configured for a multiarch library folder (what GNUInstallDirs picks for /usr on Debian), the
// install rules put every library, the CMake package and the pkg-config file there and give the
// program the run path to it. Only configured, not built: the rules are read from the scripts
// cmake --install runs.
TEST(InstallRules, FollowAMultiarchLibraryFolder) {
    TempDir dir;
    Result configured = Shell(CleanEnvironment() + " " + Quoted(ZAMPDF_CMAKE) + " -S " + Quoted(ZAMPDF_SOURCE_DIR) +
                              " -B " + Quoted(dir.path()) +
                              " -DZAMPDF_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr"
                              " -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu");
    ASSERT_EQ(configured.status, 0) << configured.output;
    const std::string script = ReadText(dir.file("cmake_install.cmake"));
    const std::string lib = "${CMAKE_INSTALL_PREFIX}/lib/x86_64-linux-gnu";

    const size_t program = script.find("FILE \"$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/zampdf\"");
    ASSERT_NE(program, std::string::npos) << script;
    const size_t runPath = script.find("NEW_RPATH", program);
    ASSERT_NE(runPath, std::string::npos);
    const std::string expected = "NEW_RPATH \"\\$ORIGIN/../lib/x86_64-linux-gnu\")";
    EXPECT_EQ(script.compare(runPath, expected.size(), expected), 0) << script.substr(runPath, 60);

    int libraries = 0;
    static const std::regex library(R"re(file\(INSTALL DESTINATION "([^"]*)" TYPE SHARED_LIBRARY)re");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), library); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1], lib);
        ++libraries;
    }
    EXPECT_GE(libraries, 4) << "the driver's three files and the host libraries";
    EXPECT_NE(script.find(lib + "/cmake/zampdf/zampdfTargets.cmake"), std::string::npos);
    EXPECT_NE(script.find("$ENV{DESTDIR}" + lib + "/pkgconfig/zampdf.pc"), std::string::npos);
    EXPECT_NE(ReadText(dir.file("zampdf.pc.in")).find("libdir=${prefix}/lib/x86_64-linux-gnu\n"), std::string::npos);
}

// The run path rule for the folders GNUInstallDirs may give, multiarch ones included.
TEST(RunPath, FollowsTheLibraryFolder) {
    struct Case {
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        {"bin", "lib", "$ORIGIN/../lib"},
        {"bin", "lib64", "$ORIGIN/../lib64"},
        {"bin", "lib/x86_64-linux-gnu", "$ORIGIN/../lib/x86_64-linux-gnu"},
        {"bin", "lib/aarch64-linux-gnu/", "$ORIGIN/../lib/aarch64-linux-gnu"},
        {"libexec/zampdf", "lib/x86_64-linux-gnu", "$ORIGIN/../../lib/x86_64-linux-gnu"},
        {"lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu", "$ORIGIN"},
        {"bin", "/opt/zampdf/lib", "/opt/zampdf/lib"},
    };
    for (const Case& c : cases) {
        Result result = Shell(Quoted(ZAMPDF_CMAKE) + " -DFROM=" + Quoted(c.from) + " -DTO=" + Quoted(c.to) + " -P " +
                            Quoted(ZAMPDF_SOURCE_DIR "/cmake/RunPath.cmake"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, std::string(c.expected) + "\n") << c.from << " -> " << c.to;
    }
}

}  // namespace
}  // namespace install
