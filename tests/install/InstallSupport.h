// Helpers of the installation tests: commands run through the shell, scratch folders, files and
// the dynamic entries of ELF files.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace install {

struct Result {
    int status = -1;     // exit status, -1 when the command did not end normally
    std::string output;  // standard output and standard error
};

// Runs a command line through /bin/sh.
Result Shell(const std::string& command);
// The text quoted for the shell.
std::string Quoted(const std::string& text);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadText(const std::string& path);
bool IsFile(const std::string& path);
bool IsExecutable(const std::string& path);
// The target of a symbolic link, or "" when path is none.
std::string LinkTarget(const std::string& path);
// Every file and link below root, as paths relative to it ("bin/zampdf"); no folders.
std::set<std::string> TreeFiles(const std::string& root);
// Regular files below root that start with the ELF magic.
std::vector<std::string> ElfFiles(const std::string& root);

// A dynamic entry of an ELF file as readelf -d shows it in brackets (SONAME, RUNPATH); "" when
// it has none. NEEDED entries, in order.
std::string DynamicEntry(const std::string& file, const std::string& tag);
std::vector<std::string> Needed(const std::string& file);

// cmake --install of the build tree: into prefix, under destdir when one is given.
Result Install(const std::string& prefix, const std::string& destdir = std::string());

// The environment for a program run from an installed tree: nothing points it at the build.
std::string CleanEnvironment();

}  // namespace install
