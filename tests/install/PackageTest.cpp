// cpack -G DEB: the package holds what cmake --install puts under /usr, depends on the packages
// of the shared libraries its files load and on nothing else, and its extracted tree runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "InstallSupport.h"

namespace install {
namespace {

// Builds the package into dir; its path.
std::string BuildPackage(const TempDir& dir) {
    Result built = Shell("cd " + Quoted(dir.path()) + " && " + CleanEnvironment() + " " + Quoted(ZAMPDF_CPACK) +
                       " -G DEB -B " + Quoted(dir.file("package")) + " --config " +
                       Quoted(ZAMPDF_BUILD_DIR "/CPackConfig.cmake"));
    EXPECT_EQ(built.status, 0) << built.output;
    Result found = Shell("ls " + Quoted(dir.file("package")) + "/*.deb");
    std::string path = found.output.substr(0, found.output.find('\n'));
    EXPECT_EQ(found.status, 0) << found.output;
    return path;
}

std::string Field(const std::string& package, const std::string& name) {
    Result field = Shell("dpkg-deb -f " + Quoted(package) + " " + name);
    EXPECT_EQ(field.status, 0) << field.output;
    return field.output.substr(0, field.output.find('\n'));
}

// Package names of a Depends field, without versions or alternatives' order.
std::set<std::string> DependencyNames(const std::string& depends) {
    std::set<std::string> names;
    std::regex name(R"((^|[,|])\s*([a-z0-9][a-z0-9.+-]*))");
    for (auto it = std::sregex_iterator(depends.begin(), depends.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2]);
    return names;
}

// The package that owns an installed file; "" when none does. Debian registers some libraries
// under /lib and others under /usr/lib, so both spellings are asked.
std::string Owner(const std::string& path) {
    std::vector<std::string> candidates = {path};
    if (path.rfind("/usr/", 0) == 0)
        candidates.push_back(path.substr(4));
    else
        candidates.push_back("/usr" + path);
    candidates.push_back(Shell("readlink -f " + Quoted(path)).output);
    candidates.back() = candidates.back().substr(0, candidates.back().find('\n'));
    for (const std::string& candidate : candidates) {
        Result owner = Shell("dpkg-query -S " + Quoted(candidate) + " 2>/dev/null");
        if (owner.status == 0) return owner.output.substr(0, owner.output.find_first_of(":,"));
    }
    return std::string();
}

// The packages of the libraries that the ELF files below root name as needed (their direct
// dependencies, where the loader finds them), apart from the libraries inside root itself.
std::set<std::string> PackagesNeeded(const std::string& root) {
    std::set<std::string> packages;
    for (const std::string& file : ElfFiles(root)) {
        Result ldd = Shell("ldd " + Quoted(file));
        EXPECT_EQ(ldd.status, 0) << file << ": " << ldd.output;
        EXPECT_EQ(ldd.output.find("not found"), std::string::npos) << file << ": " << ldd.output;
        for (const std::string& needed : Needed(file)) {
            // "\tlibz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x...)", or for the loader itself
            // "\t/lib64/ld-linux-x86-64.so.2 (0x...)".
            std::smatch found;
            std::regex line("(^|\n)\\s*(\\S*/)?" + std::regex_replace(needed, std::regex(R"([.+])"), "\\$&") +
                            R"((\s*=>\s*(/\S+))?\s*\(0x)");
            if (!std::regex_search(ldd.output, found, line)) {
                ADD_FAILURE() << needed << " of " << file << " is not in: " << ldd.output;
                continue;
            }
            const std::string library = found[4].matched ? std::string(found[4]) : std::string(found[2]) + needed;
            if (library.rfind(root, 0) == 0) continue;
            const std::string owner = Owner(library);
            EXPECT_FALSE(owner.empty()) << library << " belongs to no package";
            if (!owner.empty()) packages.insert(owner);
        }
    }
    return packages;
}

TEST(DebianPackage, HoldsTheInstallAndDependsOnWhatItLoads) {
    TempDir dir;
    const std::string package = BuildPackage(dir);
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(Field(package, "Package"), "zampdf");
    EXPECT_EQ(Field(package, "Version"), ZAMPDF_VERSION);
    EXPECT_EQ(Field(package, "Architecture") + "\n", Shell("dpkg --print-architecture").output);

    // The contents are those of an install under /usr.
    Result staged = Install("/usr", dir.file("stage"));
    ASSERT_EQ(staged.status, 0) << staged.output;
    ASSERT_EQ(Shell("dpkg-deb -x " + Quoted(package) + " " + Quoted(dir.file("extracted"))).status, 0);
    const std::set<std::string> contents = TreeFiles(dir.file("extracted"));
    EXPECT_EQ(contents, TreeFiles(dir.file("stage")));
    const std::string lib = std::string("usr/") + ZAMPDF_INSTALL_LIBDIR + "/";
    for (const std::string& file :
         {std::string("usr/bin/zampdf"), lib + "libzampdf.so." ZAMPDF_SOVERSION, lib + "libzampdf.so",
          lib + "libzamtiffn.so", std::string("usr/include/zampdf.h"), std::string("usr/include/zamtiffn.h"),
          lib + "cmake/zampdf/zampdfConfig.cmake", lib + "pkgconfig/zampdf.pc",
          std::string("usr/share/man/man1/zampdf.1.gz"), std::string("usr/share/bash-completion/completions/zampdf")})
        EXPECT_TRUE(contents.count(file)) << file;
    EXPECT_NE(ReadText(dir.file("extracted/" + lib + "pkgconfig/zampdf.pc")).find("prefix=/usr\n"), std::string::npos);

    // Depends: the packages of the libraries the installed files load at start, no more.
    const std::set<std::string> depends = DependencyNames(Field(package, "Depends"));
    EXPECT_TRUE(depends.count("libc6")) << Field(package, "Depends");
    EXPECT_EQ(depends, PackagesNeeded(dir.file("extracted")));
    EXPECT_FALSE(depends.count("libcurl4")) << "libcurl is opened only for URLs";
}

TEST(DebianPackage, ExtractedTreeRunsTheProgram) {
    TempDir dir;
    const std::string package = BuildPackage(dir);
    ASSERT_FALSE(package.empty());
    ASSERT_EQ(Shell("dpkg-deb -x " + Quoted(package) + " " + Quoted(dir.file("root"))).status, 0);
    const std::string program = Quoted(dir.file("root/usr/bin/zampdf"));
    Result version = Shell(CleanEnvironment() + " " + program + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, std::string("zampdf ") + ZAMPDF_VERSION + "\n");
    Result demo = Shell(CleanEnvironment() + " " + program + " demo " + Quoted(dir.file("demo")));
    EXPECT_EQ(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find("wrote " + dir.file("demo/demo.pdf") + ": "), std::string::npos) << demo.output;
    EXPECT_EQ(ReadText(dir.file("demo/demo.pdf")).compare(0, 9, "%PDF-1.1\n"), 0);
}

}  // namespace
}  // namespace install
