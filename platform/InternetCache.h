// The download cache behind the URL calls: one file per resource in a per-user folder that only
// its owner can read or write.
//
// Folder: $XDG_CACHE_HOME/zampdf when XDG_CACHE_HOME is an absolute path, else
// $HOME/.cache/zampdf (the home folder of the user's password entry when HOME is not set).
// It is created with mode 0700; a folder that exists must be a real folder (no symbolic link)
// owned by the user, and loses any group or other rights it has. A folder owned by anyone else
// is refused, and nothing is then cached or served.
//
// Entry: the file named by the 16 hexadecimal digits of the URL's 64-bit FNV-1a hash, holding a
// header "zampdf-cache 1 SSSSSSSSSS\n" (the data size, ten decimal digits), the URL (a password
// in it written as "*") and "\n", then the resource's bytes. A download is written to a temporary file "<hash>.XXXXXX" (mode
// 0600) in the folder and renamed to the entry's name only once complete, so an entry is always
// whole; a download that fails removes its file. An entry serves opens for kCacheFreshSeconds
// after it was written; older entries, and temporary files no download has touched for as long,
// are removed whenever a new download starts.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int64_t kCacheFreshSeconds = 300;

// An open cache entry: the descriptor and where the resource's bytes lie in it.
struct CacheEntry {
    int fd = -1;
    int64_t dataOffset = 0;
    int64_t size = 0;
};

// The cache folder, checked or created as described above; false (with the last system error
// set) when there is none that is private to the user.
bool CacheFolder(std::string* folder);

// The complete and fresh entry for the URL, opened; false when there is none.
bool CacheOpenEntry(const std::string& url, CacheEntry* entry);

// A download in progress into a temporary file of the cache.
class CacheWriter {
public:
    CacheWriter() = default;
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~CacheWriter();

    // Starts the temporary file for the URL, after removing stale files of the folder.
    bool begin(const std::string& url);
    bool append(const void* data, size_t size);
    int64_t size() const { return m_size; }
    // Completes the header and gives the file its entry's name; the entry is then open in *entry
    // (the caller closes its descriptor).
    bool commit(CacheEntry* entry);

private:
    std::string m_folder;
    std::string m_url;
    std::string m_temporaryPath;
    std::string m_entryPath;
    int m_fd = -1;
    int64_t m_headerSize = 0;
    int64_t m_size = 0;
};

// The name of the URL's entry inside the folder.
std::string CacheEntryName(const std::string& url);

}  // namespace platform
