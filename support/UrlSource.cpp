#include "support/UrlSource.h"

#include <strings.h>

#include <atomic>
#include <cstring>

#include "support/IOLayer.h"
#include "support/Memory.h"

namespace {

constexpr char kUserAgent[] = "ZamFile";
// Whole resources are fetched into the cache in pieces of this size.
constexpr int32_t kDownloadPiece = 32000;
// "ftp:" data skipped by reading, in pieces of at most this size.
constexpr int32_t kSkipPiece = 8192;

// Set when loading the URL layer failed once; never cleared.
std::atomic<int32_t> g_wininetMissing{0};

template <typename T>
T Entry(platform::InternetModule module, const char* name) {
    return reinterpret_cast<T>(platform::InternetExport(module, name));
}

// Skips up to count bytes by reading them; stops early at the end of the data.
void SkipFtp(UrlState* state, int32_t count) {
    char scratch[kSkipPiece];
    while (count > 0) {
        int32_t got = ReadUrl(state, scratch, count < kSkipPiece ? count : kSkipPiece);
        if (got <= 0) return;
        count -= got;
    }
}

// The transfer from its start again: the URL opened anew in the same session.
bool RestartFtp(UrlState* state, const char* name) {
    auto openUrl = Entry<platform::InternetOpenUrlFn>(state->wininet, "InternetOpenUrlA");
    auto closeHandle = Entry<platform::InternetCloseHandleFn>(state->wininet, "InternetCloseHandle");
    if (!openUrl || !closeHandle) return false;
    if (state->url) closeHandle(state->url);
    state->url = openUrl(state->session, name, nullptr, 0, 0, 0);
    state->emulatedPosition = 0;
    return state->url != nullptr;
}

int32_t SeekFtp(UrlState* state, const char* name, int32_t offset, int32_t origin) {
    if (origin == 2 && state->knownSize > 0) {
        offset = static_cast<int32_t>(static_cast<int64_t>(state->knownSize) + offset);
        origin = 0;
    }
    if (origin == 1) {
        if (offset == 0) return state->emulatedPosition;
        if (offset > 0) {
            SkipFtp(state, offset);
        } else {
            int64_t target = static_cast<int64_t>(state->emulatedPosition) + offset;
            if (!RestartFtp(state, name)) return -1;
            SkipFtp(state, target > 0 ? static_cast<int32_t>(target) : 0);
        }
        return state->emulatedPosition;
    }
    if (origin == 2) {
        // The size is unknown: read to the end, which tells it.
        char scratch[kSkipPiece];
        for (;;) {
            int32_t got = ReadUrl(state, scratch, kSkipPiece);
            if (got < 0) return -1;
            if (got < kSkipPiece) break;
        }
        state->knownSize = state->emulatedPosition;
        if (offset >= 0) return state->emulatedPosition;
        int64_t target = static_cast<int64_t>(state->knownSize) + offset;
        if (!RestartFtp(state, name)) return -1;
        SkipFtp(state, target > 0 ? static_cast<int32_t>(target) : 0);
        return state->emulatedPosition;
    }
    if (offset == state->emulatedPosition) return offset;
    if (offset > state->emulatedPosition) {
        SkipFtp(state, offset - state->emulatedPosition);
    } else {
        if (!RestartFtp(state, name)) return -1;
        SkipFtp(state, offset);
    }
    return state->emulatedPosition;
}

// The whole resource read through an online session, which leaves it in the cache.
bool Download(UrlState* state, const char* name) {
    auto open = Entry<platform::InternetOpenFn>(state->wininet, "InternetOpenA");
    auto openUrl = Entry<platform::InternetOpenUrlFn>(state->wininet, "InternetOpenUrlA");
    auto readFile = Entry<platform::InternetReadFileFn>(state->wininet, "InternetReadFile");
    auto closeHandle = Entry<platform::InternetCloseHandleFn>(state->wininet, "InternetCloseHandle");
    if (!open || !openUrl || !readFile || !closeHandle) return false;
    platform::InternetHandle online = open(kUserAgent, platform::kInternetOpenTypePreconfig, nullptr, nullptr, 0);
    if (!online) return false;
    platform::InternetHandle url = openUrl(online, name, nullptr, 0, 0, 0);
    bool read = url != nullptr;
    if (url) {
        auto* piece = static_cast<char*>(MemAlloc(kDownloadPiece, 0));
        uint32_t got = 0;
        while (piece && readFile(url, piece, kDownloadPiece, &got) && got > 0) {
        }
        read = piece != nullptr;
        if (piece) MemFree(piece);
        closeHandle(url);
    }
    closeHandle(online);
    return read;
}

}  // namespace

bool IsUrlName(const char* name) {
    return strncasecmp(name, "http:", 5) == 0 || strncasecmp(name, "https:", 6) == 0 || strncasecmp(name, "ftp:", 4) == 0;
}

bool UrlPrepare(UrlState* state, const char* baseUrl, const char* normalisedName, char* name, size_t nameSize) {
    const char* base = baseUrl ? baseUrl : "";
    if (!g_wininetMissing.load() && (base[0] || IsUrlName(normalisedName))) {
        state->wininet = platform::InternetLoad();
        if (!state->wininet) g_wininetMissing.store(1);
    }
    if (!state->wininet) return false;
    auto combine = Entry<platform::InternetCombineUrlFn>(state->wininet, "InternetCombineUrlA");
    char combined[kIONameSize];
    uint32_t length = sizeof(combined);
    if (!combine || !combine(base, normalisedName, combined, &length, 0) || length + 1 > nameSize) return false;
    std::memcpy(name, combined, length + 1);
    return true;
}

bool OpenUrl(UrlState* state, const char* name) {
    if (!state->wininet) return false;
    auto open = Entry<platform::InternetOpenFn>(state->wininet, "InternetOpenA");
    auto openUrl = Entry<platform::InternetOpenUrlFn>(state->wininet, "InternetOpenUrlA");
    if (!open || !openUrl) return false;
    state->session = open(kUserAgent, platform::kInternetOpenTypePreconfig, nullptr, nullptr,
                          platform::kInternetFlagOffline);
    if (!state->session) return false;
    state->url = openUrl(state->session, name, nullptr, 0, 0, 0);
    if (!state->url) {
        if (!Download(state, name)) return false;
        state->url = openUrl(state->session, name, nullptr, 0, 0, 0);
        if (!state->url) return false;
    }
    if (strncasecmp(name, "ftp:", 4) == 0) {
        state->emulatedSeeking = 1;
        state->emulatedPosition = 0;
        state->knownSize = 0;
    }
    return true;
}

int32_t ReadUrl(UrlState* state, void* buffer, int32_t count) {
    if (count < 0 || (!buffer && count > 0)) return -1;
    if (!state->readFunction) state->readFunction = Entry<platform::InternetReadFileFn>(state->wininet, "InternetReadFile");
    if (!state->readFunction) return -1;
    uint32_t read = 0;
    if (!state->readFunction(state->url, buffer, static_cast<uint32_t>(count), &read)) return -1;
    if (state->emulatedSeeking) {
        int64_t position = static_cast<int64_t>(state->emulatedPosition) + read;
        state->emulatedPosition = position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
    }
    return static_cast<int32_t>(read);
}

int32_t SeekUrl(UrlState* state, const char* name, int32_t offset, int32_t origin) {
    if (state->emulatedSeeking) return SeekFtp(state, name, offset, origin);
    if (!state->seekFunction) {
        state->seekFunction = Entry<platform::InternetSetFilePointerFn>(state->wininet, "InternetSetFilePointer");
    }
    if (!state->seekFunction) return -1;
    uint32_t method = origin == 1 ? platform::kFileCurrent : origin == 2 ? platform::kFileEnd : platform::kFileBegin;
    return static_cast<int32_t>(state->seekFunction(state->url, offset, nullptr, method, 0));
}

void ReleaseUrl(UrlState* state) {
    if (state->wininet && state->session) {
        auto closeHandle = Entry<platform::InternetCloseHandleFn>(state->wininet, "InternetCloseHandle");
        if (closeHandle) {
            if (state->url) closeHandle(state->url);
            closeHandle(state->session);
        }
    }
    state->url = nullptr;
    state->session = nullptr;
    if (state->wininet) platform::InternetRelease(state->wininet);
    state->wininet = nullptr;
}

bool UrlLayerMissing() { return g_wininetMissing.load() != 0; }
