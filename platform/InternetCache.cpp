#include "platform/InternetCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/Files.h"

namespace platform {
namespace {

constexpr char kMagic[] = "zampdf-cache 1 ";
// "zampdf-cache 1 " and ten digits of size and a line feed.
constexpr size_t kSizeLineLength = sizeof(kMagic) - 1 + 10 + 1;

void SetErrno(int error) { SetLastSystemError(SystemErrorFromErrno(error)); }

// The folder that holds the user's caches: XDG_CACHE_HOME, or .cache in the home folder.
bool CacheBase(std::string* base) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') {
        *base = xdg;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        struct passwd* entry = getpwuid(geteuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') {
        SetLastSystemError(kErrorPathNotFound);
        return false;
    }
    *base = std::string(home) + "/.cache";
    return true;
}

// Creates every missing folder of the path, each private to the user.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            SetErrno(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// The folder must be the user's own real folder with no rights for anyone else.
bool CheckPrivateFolder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        SetLastSystemError(kErrorAccessDenied, "the cache folder is refused: it is not a folder of its own (a link?)");
        return false;
    }
    if (fd < 0) {
        SetErrno(errno);
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
    if (ok && (status.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
    close(fd);
    if (!ok) SetLastSystemError(kErrorAccessDenied, "the cache folder is refused: it belongs to another user or others may use it");
    return ok;
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The URL as the header keeps it: a password in its user information becomes "*", so that no
// secret is stored in the cache. The entry's name still comes from the whole URL.
std::string WithoutPassword(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    size_t at = url.rfind('@', end);
    if (at == std::string::npos || at < start) return url;
    size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at || colon + 1 == at) return url;
    return url.substr(0, colon + 1) + "*" + url.substr(at);
}

std::string Header(const std::string& url, int64_t size) {
    char line[kSizeLineLength + 1];
    std::snprintf(line, sizeof(line), "%s%010" PRId64 "\n", kMagic, size);
    return std::string(line) + WithoutPassword(url) + "\n";
}

bool WriteAllAt(int fd, const void* data, size_t size, off_t offset) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            SetErrno(errno);
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

bool ReadAllAt(int fd, void* data, size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t done = pread(fd, bytes, size, offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<size_t>(done);
        offset += done;
    }
    return true;
}

// Files of the folder that nothing has written for longer than an entry stays fresh: old
// entries, and temporary files of downloads that ended without removing them.
void RemoveStaleFiles(const std::string& folder) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) return;
    time_t now = std::time(nullptr);
    std::vector<std::string> stale;
    while (struct dirent* item = readdir(directory)) {
        if (item->d_name[0] == '.') continue;
        struct stat status {};
        if (fstatat(dirfd(directory), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtime > kCacheFreshSeconds) stale.push_back(item->d_name);
    }
    for (const std::string& name : stale) unlinkat(dirfd(directory), name.c_str(), 0);
    closedir(directory);
}

}  // namespace

std::string CacheEntryName(const std::string& url) {
    char name[17];
    std::snprintf(name, sizeof(name), "%016" PRIx64, Fnv1a(url));
    return name;
}

bool CacheFolder(std::string* folder) {
    std::string base;
    if (!CacheBase(&base)) return false;
    std::string path = base + "/zampdf";
    if (!MakeFolders(path)) return false;
    if (!CheckPrivateFolder(path)) return false;
    *folder = path;
    return true;
}

bool CacheOpenEntry(const std::string& url, CacheEntry* entry) {
    std::string folder;
    if (!CacheFolder(&folder)) return false;
    std::string path = folder + "/" + CacheEntryName(url);
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetErrno(errno);
        return false;
    }
    struct stat status {};
    std::string expected = Header(url, 0);
    std::vector<char> header(expected.size());
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
              (status.st_mode & 077) == 0 && std::time(nullptr) - status.st_mtime <= kCacheFreshSeconds &&
              status.st_size >= static_cast<off_t>(expected.size()) &&
              ReadAllAt(fd, header.data(), header.size(), 0);
    int64_t size = -1;
    if (ok) {
        // The size line, then the URL exactly: two URLs with the same hash never share an entry.
        std::string text(header.begin(), header.end());
        ok = text.compare(0, sizeof(kMagic) - 1, kMagic) == 0 &&
             text.compare(kSizeLineLength, std::string::npos, expected, kSizeLineLength, std::string::npos) == 0;
        if (ok) {
            size = 0;
            for (size_t i = sizeof(kMagic) - 1; i < kSizeLineLength - 1 && ok; ++i) {
                ok = text[i] >= '0' && text[i] <= '9';
                size = size * 10 + (text[i] - '0');
            }
            ok = ok && text[kSizeLineLength - 1] == '\n' &&
                 size == static_cast<int64_t>(status.st_size) - static_cast<int64_t>(expected.size());
        }
    }
    if (!ok) {
        close(fd);
        SetLastSystemError(kErrorFileNotFound);
        return false;
    }
    entry->fd = fd;
    entry->dataOffset = static_cast<int64_t>(expected.size());
    entry->size = size;
    return true;
}

CacheWriter::~CacheWriter() {
    if (m_fd >= 0) close(m_fd);
    if (!m_temporaryPath.empty()) unlink(m_temporaryPath.c_str());
}

bool CacheWriter::begin(const std::string& url) {
    if (!CacheFolder(&m_folder)) return false;
    RemoveStaleFiles(m_folder);
    m_url = url;
    m_entryPath = m_folder + "/" + CacheEntryName(url);
    std::string pattern = m_entryPath + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file with mode 0600.
    m_fd = mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        SetErrno(errno);
        return false;
    }
    m_temporaryPath = name.data();
    std::string header = Header(url, 0);
    m_headerSize = static_cast<int64_t>(header.size());
    return WriteAllAt(m_fd, header.data(), header.size(), 0);
}

bool CacheWriter::append(const void* data, size_t size) {
    if (m_fd < 0) return false;
    if (!WriteAllAt(m_fd, data, size, static_cast<off_t>(m_headerSize + m_size))) return false;
    m_size += static_cast<int64_t>(size);
    return true;
}

bool CacheWriter::commit(CacheEntry* entry) {
    if (m_fd < 0) return false;
    std::string header = Header(m_url, m_size);
    if (!WriteAllAt(m_fd, header.data(), header.size(), 0)) return false;
    if (rename(m_temporaryPath.c_str(), m_entryPath.c_str()) != 0) {
        SetErrno(errno);
        return false;
    }
    m_temporaryPath.clear();
    entry->fd = m_fd;
    entry->dataOffset = m_headerSize;
    entry->size = m_size;
    m_fd = -1;
    return true;
}

}  // namespace platform
