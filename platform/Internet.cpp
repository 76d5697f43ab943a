#include "platform/Internet.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/CurlTransfer.h"
#include "platform/Files.h"
#include "platform/InternetCache.h"

namespace platform {
namespace {

struct InternetObject {
    bool isSession;
};

struct InternetUrl;

// A cache entry a session has opened: opening its URL again in the session reads the same bytes,
// even after the entry went stale in the folder.
struct SessionEntry {
    std::string url;
    CacheEntry entry;
};

struct InternetSession : InternetObject {
    bool offline = false;
    std::string agent;
    std::vector<SessionEntry> entries;
    std::vector<InternetUrl*> urls;
};

struct InternetUrl : InternetObject {
    InternetSession* session = nullptr;
    CacheEntry entry;  // the descriptor is the URL's own
    int64_t position = 0;
    bool ftp = false;
};

std::mutex g_mutex;
std::set<InternetObject*>& Live() {
    static std::set<InternetObject*> live;
    return live;
}
long g_connectTimeout = 0;
long g_stallTimeout = 0;
bool g_speedOverridden = false;
long g_deadline = 0;
long g_minSpeed = 0;
long g_minSpeedTime = 0;
int64_t g_sizeLimit = 0;

template <typename T>
T* Find(InternetHandle handle) {
    auto* object = static_cast<InternetObject*>(handle);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!handle || !Live().count(object)) return nullptr;
    if (object->isSession != std::is_same<T, InternetSession>::value) return nullptr;
    return static_cast<T*>(object);
}

// The scheme of a URL we fetch: "http:", "https:" or "ftp:", in any case.
bool FetchableScheme(const char* url, bool* ftp) {
    *ftp = strncasecmp(url, "ftp:", 4) == 0;
    return *ftp || strncasecmp(url, "http:", 5) == 0 || strncasecmp(url, "https:", 6) == 0;
}

// Control characters and spaces have no place in a URL; refusing them keeps a name from
// smuggling a second line into a request or into the cache header.
bool PlainUrl(const char* url) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(url); *c; ++c) {
        if (*c <= 0x20 || *c == 0x7F) return false;
    }
    return true;
}

// A whole number from the environment, or fallback when the variable is unset or is not one
// (digits only, at most a year's seconds or a gigabyte a second).
long EnvironmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !text[0] || std::strlen(text) > 10) return fallback;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return fallback;
        value = value * 10 + (*c - '0');
    }
    return value <= 1073741824L ? value : fallback;
}

CurlSettings Settings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    CurlSettings settings{};
    settings.connectTimeout = g_connectTimeout > 0 ? g_connectTimeout : kInternetConnectTimeout;
    settings.stallTimeout = g_stallTimeout > 0 ? g_stallTimeout : kInternetStallTimeout;
    if (g_speedOverridden) {
        settings.deadline = g_deadline;
        settings.minSpeed = g_minSpeed;
        settings.minSpeedTime = g_minSpeedTime;
    } else {
        settings.deadline = EnvironmentNumber("ZAMPDF_URL_DEADLINE", kInternetDeadline);
        if (settings.deadline <= 0) settings.deadline = kInternetDeadline;
        settings.minSpeed = EnvironmentNumber("ZAMPDF_URL_MIN_SPEED", kInternetMinSpeed);
        settings.minSpeedTime = kInternetMinSpeedTime;
    }
    settings.maxRedirects = kInternetMaxRedirects;
    settings.sizeLimit = g_sizeLimit > 0 ? g_sizeLimit : kInternetSizeLimit;
    const char* bundle = std::getenv("ZAMPDF_CA_BUNDLE");
    settings.caBundle = bundle && bundle[0] ? bundle : nullptr;
    return settings;
}

class CacheSink : public CurlSink {
public:
    explicit CacheSink(CacheWriter* writer) : m_writer(writer) {}
    bool write(const void* data, size_t size) override { return m_writer->append(data, size); }

private:
    CacheWriter* m_writer;
};

InternetUrl* NewUrl(InternetSession* session, const CacheEntry& entry, bool ftp) {
    auto* url = new (std::nothrow) InternetUrl();
    if (!url) {
        close(entry.fd);
        SetLastSystemError(kErrorNotEnoughMemory);
        return nullptr;
    }
    url->isSession = false;
    url->session = session;
    url->entry = entry;
    url->ftp = ftp;
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        session->urls.push_back(url);
        Live().insert(url);
    } catch (const std::bad_alloc&) {
        if (!session->urls.empty() && session->urls.back() == url) session->urls.pop_back();
        close(entry.fd);
        delete url;
        SetLastSystemError(kErrorNotEnoughMemory);
        return nullptr;
    }
    return url;
}

void CloseUrl(InternetUrl* url) {
    close(url->entry.fd);
    auto& urls = url->session->urls;
    for (auto it = urls.begin(); it != urls.end(); ++it) {
        if (*it == url) {
            urls.erase(it);
            break;
        }
    }
    Live().erase(url);
    delete url;
}

// An offline open: the session's own copy of the URL, else the cache's entry.
InternetUrl* OpenCached(InternetSession* session, const std::string& name, bool ftp) {
    for (const SessionEntry& known : session->entries) {
        if (known.url != name) continue;
        CacheEntry entry = known.entry;
        entry.fd = dup(known.entry.fd);
        if (entry.fd < 0) {
            SetLastSystemError(SystemErrorFromErrno(errno));
            return nullptr;
        }
        return NewUrl(session, entry, ftp);
    }
    CacheEntry entry;
    if (!CacheOpenEntry(name, &entry)) return nullptr;
    CacheEntry kept = entry;
    kept.fd = dup(entry.fd);
    if (kept.fd >= 0) {
        try {
            std::lock_guard<std::mutex> lock(g_mutex);
            session->entries.push_back(SessionEntry{name, kept});
        } catch (const std::bad_alloc&) {
            close(kept.fd);
        }
    }
    return NewUrl(session, entry, ftp);
}

// An online open: the whole resource fetched into the cache, then read from there.
InternetUrl* OpenFetched(InternetSession* session, const std::string& name, bool ftp) {
    CacheWriter writer;
    if (!writer.begin(name)) return nullptr;
    CacheSink sink(&writer);
    CurlSettings settings = Settings();
    // A failed download has set the error and its reason.
    if (CurlDownload(name.c_str(), session->agent.c_str(), settings, &sink) != kErrorNone) return nullptr;
    CacheEntry entry;
    if (!writer.commit(&entry)) return nullptr;
    return NewUrl(session, entry, ftp);
}

}  // namespace

InternetModule InternetLoad() { return CurlLoad(); }

void InternetRelease(InternetModule module) { CurlRelease(module); }

void* InternetExport(InternetModule module, const char* name) {
    if (!module || !name) return nullptr;
    struct Entry {
        const char* name;
        void* function;
    };
    const Entry entries[] = {
        {"InternetOpenA", reinterpret_cast<void*>(&InternetOpen)},
        {"InternetOpenUrlA", reinterpret_cast<void*>(&InternetOpenUrl)},
        {"InternetReadFile", reinterpret_cast<void*>(&InternetReadFile)},
        {"InternetSetFilePointer", reinterpret_cast<void*>(&InternetSetFilePointer)},
        {"InternetCombineUrlA", reinterpret_cast<void*>(&InternetCombineUrl)},
        {"InternetCloseHandle", reinterpret_cast<void*>(&InternetCloseHandle)},
    };
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    }
    SetLastSystemError(kErrorProcNotFound);
    return nullptr;
}

InternetHandle InternetOpen(const char* agent, uint32_t, const char*, const char*, uint32_t flags) {
    // Proxies are libcurl's preconfigured ones: the usual proxy environment variables.
    auto* session = new (std::nothrow) InternetSession();
    if (!session) {
        SetLastSystemError(kErrorNotEnoughMemory);
        return nullptr;
    }
    session->isSession = true;
    session->offline = (flags & kInternetFlagOffline) != 0;
    try {
        session->agent = agent ? agent : "";
        std::lock_guard<std::mutex> lock(g_mutex);
        Live().insert(session);
    } catch (const std::bad_alloc&) {
        delete session;
        SetLastSystemError(kErrorNotEnoughMemory);
        return nullptr;
    }
    return session;
}

InternetHandle InternetOpenUrl(InternetHandle handle, const char* url, const char*, uint32_t, uint32_t, uintptr_t) {
    InternetSession* session = Find<InternetSession>(handle);
    if (!session || !url) {
        SetLastSystemError(kErrorInvalidHandle);
        return nullptr;
    }
    bool ftp = false;
    if (!FetchableScheme(url, &ftp) || !PlainUrl(url)) {
        SetLastSystemError(kErrorInternetUnrecognizedScheme);
        return nullptr;
    }
    try {
        std::string name = url;
        return session->offline ? OpenCached(session, name, ftp) : OpenFetched(session, name, ftp);
    } catch (const std::bad_alloc&) {
        SetLastSystemError(kErrorNotEnoughMemory);
        return nullptr;
    }
}

bool InternetReadFile(InternetHandle handle, void* buffer, uint32_t count, uint32_t* read) {
    InternetUrl* url = Find<InternetUrl>(handle);
    if (!url || !read || (!buffer && count > 0)) {
        SetLastSystemError(url ? kErrorInvalidParameter : kErrorInvalidHandle);
        return false;
    }
    *read = 0;
    int64_t left = url->entry.size - url->position;
    size_t want = left <= 0 ? 0 : static_cast<size_t>(left < count ? left : count);
    auto* bytes = static_cast<char*>(buffer);
    while (*read < want) {
        ssize_t done = pread(url->entry.fd, bytes + *read, want - *read,
                             static_cast<off_t>(url->entry.dataOffset + url->position));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            SetLastSystemError(SystemErrorFromErrno(errno));
            return false;
        }
        if (done == 0) break;  // the entry is complete, so this is never reached before want
        *read += static_cast<uint32_t>(done);
        url->position += done;
    }
    SetLastSystemError(kErrorNone);
    return true;
}

uint32_t InternetSetFilePointer(InternetHandle handle, int32_t distance, int32_t* distanceHigh, uint32_t method,
                                uintptr_t) {
    InternetUrl* url = Find<InternetUrl>(handle);
    if (!url) {
        SetLastSystemError(kErrorInvalidHandle);
        return kInvalidSetFilePointer;
    }
    if (url->ftp) {
        SetLastSystemError(kErrorInternetIncorrectHandleType);
        return kInvalidSetFilePointer;
    }
    int64_t offset = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                         static_cast<uint32_t>(distance))
                                  : distance;
    int64_t base = 0;
    switch (method) {
    case kFileBegin: base = 0; break;
    case kFileCurrent: base = url->position; break;
    case kFileEnd: base = url->entry.size; break;
    default: SetLastSystemError(kErrorInvalidParameter); return kInvalidSetFilePointer;
    }
    int64_t position = base + offset;
    if (position < 0) {
        SetLastSystemError(kErrorNegativeSeek);
        return kInvalidSetFilePointer;
    }
    // Without a high part the result must stay below the value that stands for a failure.
    if (!distanceHigh && position > INT32_MAX) {
        SetLastSystemError(kErrorSeek);
        return kInvalidSetFilePointer;
    }
    url->position = position;
    if (distanceHigh) *distanceHigh = static_cast<int32_t>(static_cast<uint64_t>(position) >> 32);
    SetLastSystemError(kErrorNone);
    return static_cast<uint32_t>(position);
}

bool InternetCloseHandle(InternetHandle handle) {
    auto* object = static_cast<InternetObject*>(handle);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!handle || !Live().count(object)) {
        SetLastSystemError(kErrorInvalidHandle);
        return false;
    }
    if (!object->isSession) {
        CloseUrl(static_cast<InternetUrl*>(object));
        return true;
    }
    auto* session = static_cast<InternetSession*>(object);
    while (!session->urls.empty()) CloseUrl(session->urls.back());
    for (const SessionEntry& known : session->entries) close(known.entry.fd);
    Live().erase(session);
    delete session;
    return true;
}

void InternetOverrideTimeouts(long connectSeconds, long stallSeconds) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_connectTimeout = connectSeconds;
    g_stallTimeout = stallSeconds;
}

void InternetOverrideSpeedLimits(long deadlineSeconds, long minSpeed, long windowSeconds) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_speedOverridden = deadlineSeconds > 0 || minSpeed > 0 || windowSeconds > 0;
    g_deadline = deadlineSeconds > 0 ? deadlineSeconds : kInternetDeadline;
    g_minSpeed = minSpeed;
    g_minSpeedTime = windowSeconds > 0 ? windowSeconds : kInternetMinSpeedTime;
}

void InternetOverrideSizeLimit(int64_t bytes) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sizeLimit = bytes;
}

int32_t InternetLiveHandles() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int32_t>(Live().size());
}

}  // namespace platform
