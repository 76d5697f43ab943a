#include "InstallSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace install {

Result Shell(const std::string& command) {
    Result result;
    FILE* pipe = popen(("exec 2>&1; " + command).c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TempDir::TempDir() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/zampdf-install-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder " + pattern);
    m_path = name.data();
}

TempDir::~TempDir() { Shell("rm -rf " + Quoted(m_path)); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutable(const std::string& path) { return IsFile(path) && access(path.c_str(), X_OK) == 0; }

std::string LinkTarget(const std::string& path) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

namespace {

void Walk(const std::string& root, const std::string& relative,
          const std::function<void(const std::string&, const struct stat&)>& visit) {
    DIR* dir = opendir((root + "/" + relative).c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        if (lstat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            Walk(root, path, visit);
        else
            visit(path, st);
    }
    closedir(dir);
}

}  // namespace

std::set<std::string> TreeFiles(const std::string& root) {
    std::set<std::string> files;
    Walk(root, "", [&](const std::string& path, const struct stat&) { files.insert(path); });
    return files;
}

std::vector<std::string> ElfFiles(const std::string& root) {
    std::vector<std::string> files;
    Walk(root, "", [&](const std::string& path, const struct stat& st) {
        if (!S_ISREG(st.st_mode)) return;
        std::ifstream in(root + "/" + path, std::ios::binary);
        char magic[4] = {};
        if (in.read(magic, 4) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
            files.push_back(root + "/" + path);
    });
    return files;
}

namespace {

std::vector<std::string> DynamicEntries(const std::string& file, const std::string& tag) {
    std::vector<std::string> values;
    Result dump = Shell("LC_ALL=C readelf -d " + Quoted(file));
    std::regex line("\\(" + tag + "\\)[^\\[]*\\[([^\\]]*)\\]");
    const std::string& text = dump.output;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1]);
    return values;
}

}  // namespace

std::string DynamicEntry(const std::string& file, const std::string& tag) {
    std::vector<std::string> values = DynamicEntries(file, tag);
    return values.empty() ? std::string() : values.front();
}

std::vector<std::string> Needed(const std::string& file) { return DynamicEntries(file, "NEEDED"); }

Result Install(const std::string& prefix, const std::string& destdir) {
    std::string command = CleanEnvironment() + " ";
    if (!destdir.empty()) command += "DESTDIR=" + Quoted(destdir) + " ";
    return Shell(command + Quoted(ZAMPDF_CMAKE) + " --install " + Quoted(ZAMPDF_BUILD_DIR) + " --prefix " +
               Quoted(prefix));
}

std::string CleanEnvironment() { return "env -u LD_LIBRARY_PATH -u LD_PRELOAD -u DESTDIR -u PKG_CONFIG_PATH"; }

}  // namespace install
