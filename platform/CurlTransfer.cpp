#include "platform/CurlTransfer.h"

#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/Files.h"
#include "platform/Internet.h"

namespace platform {
namespace {

// Option numbers: type base (0 long, 10000 pointer, 20000 function, 30000 64-bit offset) plus
// the option's index.
enum : int {
    kOptWriteData = 10001,
    kOptUrl = 10002,
    kOptErrorBuffer = 10010,
    kOptWriteFunction = 20011,
    kOptUserAgent = 10018,
    kOptNoProgress = 43,
    kOptXferInfoData = 10057,
    kOptXferInfoFunction = 20219,
    kOptFailOnError = 45,
    kOptNetrc = 51,
    kOptFollowLocation = 52,
    kOptSslVerifyPeer = 64,
    kOptCaInfo = 10065,
    kOptMaxRedirects = 68,
    kOptConnectTimeout = 78,
    kOptSslVerifyHost = 81,
    kOptCaPath = 10097,
    kOptNoSignal = 99,
    kOptMaxFileSizeLarge = 30117,
    kOptProtocols = 181,
    kOptRedirProtocols = 182,
    kOptProtocolsStr = 10318,
    kOptRedirProtocolsStr = 10319
};

constexpr long kProtoHttp = 1, kProtoHttps = 2, kProtoFtp = 4;
constexpr int kInfoResponseCode = 0x200000 + 2;
constexpr long kGlobalDefault = 3;

enum : int {
    kCurleOk = 0,
    kCurleUnsupportedProtocol = 1,
    kCurleUrlMalformat = 3,
    kCurleCouldntResolveProxy = 5,
    kCurleCouldntResolveHost = 6,
    kCurleCouldntConnect = 7,
    kCurleRemoteAccessDenied = 9,
    kCurlePartialFile = 18,
    kCurleFtpCouldntRetrFile = 19,
    kCurleHttpReturnedError = 22,
    kCurleWriteError = 23,
    kCurleOutOfMemory = 27,
    kCurleOperationTimedout = 28,
    kCurleSslConnectError = 35,
    kCurleAbortedByCallback = 42,
    kCurleTooManyRedirects = 47,
    kCurleUnknownOption = 48,
    kCurleGotNothing = 52,
    kCurleRecvError = 56,
    kCurleSslCertProblem = 58,
    kCurlePeerFailedVerification = 60,
    kCurleFilesizeExceeded = 63,
    kCurleSslCacertBadfile = 77,
    kCurleRemoteFileNotFound = 78
};

using EasyInitFn = void* (*)();
using EasySetoptFn = int (*)(void*, int, ...);
using EasyPerformFn = int (*)(void*);
using EasyGetinfoFn = int (*)(void*, int, ...);
using EasyCleanupFn = void (*)(void*);
using GlobalInitFn = int (*)(long);

struct CurlApi {
    ModuleHandle module = nullptr;  // the first load, kept for the life of the process
    EasyInitFn easyInit = nullptr;
    EasySetoptFn easySetopt = nullptr;
    EasyPerformFn easyPerform = nullptr;
    EasyGetinfoFn easyGetinfo = nullptr;
    EasyCleanupFn easyCleanup = nullptr;
};

std::mutex g_mutex;
CurlApi g_api;

template <typename T>
bool Lookup(ModuleHandle module, const char* name, T* out) {
    *out = reinterpret_cast<T>(ModuleExport(module, name));
    return *out != nullptr;
}

struct Transfer {
    CurlSink* sink;
    int64_t received;
    int64_t limit;
    bool overLimit;
    bool sinkFailed;
    // Stall watch: when the count of bytes received last changed.
    std::chrono::steady_clock::duration stallTimeout;
    int64_t watchedBytes;
    std::chrono::steady_clock::time_point lastProgress;
    bool stalled;
};

// Called by the library at least once a second while a transfer runs: a transfer that has
// received nothing for the stall timeout, from its start or since its last byte, is stopped.
int ProgressCallback(void* user, int64_t, int64_t received, int64_t, int64_t) {
    auto* transfer = static_cast<Transfer*>(user);
    auto now = std::chrono::steady_clock::now();
    if (received != transfer->watchedBytes) {
        transfer->watchedBytes = received;
        transfer->lastProgress = now;
        return 0;
    }
    if (now - transfer->lastProgress < transfer->stallTimeout) return 0;
    transfer->stalled = true;
    return 1;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // A resource without a declared length is stopped as soon as it passes the limit, before it
    // can fill the disk.
    if (transfer->received + static_cast<int64_t>(bytes) > transfer->limit) {
        transfer->overLimit = true;
        return 0;
    }
    if (!transfer->sink->Write(data, bytes)) {
        transfer->sinkFailed = true;
        return 0;
    }
    transfer->received += static_cast<int64_t>(bytes);
    return bytes;
}

uint32_t ErrorFromResult(int result, long responseCode) {
    switch (result) {
    case kCurleUnsupportedProtocol:
    case kCurleUrlMalformat: return kErrorInternetUnrecognizedScheme;
    case kCurleCouldntResolveProxy:
    case kCurleCouldntResolveHost: return kErrorInternetNameNotResolved;
    case kCurleCouldntConnect: return kErrorInternetCannotConnect;
    case kCurleRemoteAccessDenied: return kErrorAccessDenied;
    case kCurleFtpCouldntRetrFile:
    case kCurleRemoteFileNotFound: return kErrorFileNotFound;
    case kCurleHttpReturnedError:
        return responseCode == 404 || responseCode == 410 ? static_cast<uint32_t>(kErrorFileNotFound) : static_cast<uint32_t>(kErrorInternetExtendedError);
    case kCurlePartialFile:
    case kCurleGotNothing:
    case kCurleRecvError: return kErrorInternetConnectionAborted;
    case kCurleOutOfMemory: return kErrorNotEnoughMemory;
    case kCurleOperationTimedout: return kErrorInternetTimeout;
    case kCurleSslConnectError: return kErrorInternetSecurityChannelError;
    case kCurleTooManyRedirects: return kErrorHttpRedirectFailed;
    case kCurleSslCertProblem:
    case kCurlePeerFailedVerification:
    case kCurleSslCacertBadfile: return kErrorInternetSecInvalidCert;
    case kCurleFilesizeExceeded: return kErrorFileTooLarge;
    default: return kErrorInternetExtendedError;
    }
}

// Only http, https and ftp, for the first request and for every redirect. Libraries older than
// the text form of the option take the bit mask.
bool RestrictProtocols(void* easy) {
    const char* allowed = "http,https,ftp";
    int result = g_api.easySetopt(easy, kOptProtocolsStr, allowed);
    if (result == kCurleUnknownOption) result = g_api.easySetopt(easy, kOptProtocols, kProtoHttp | kProtoHttps | kProtoFtp);
    if (result != kCurleOk) return false;
    result = g_api.easySetopt(easy, kOptRedirProtocolsStr, allowed);
    if (result == kCurleUnknownOption) {
        result = g_api.easySetopt(easy, kOptRedirProtocols, kProtoHttp | kProtoHttps | kProtoFtp);
    }
    return result == kCurleOk;
}

}  // namespace

ModuleHandle CurlLoad() {
    ModuleHandle module = ModuleLoadSystem(kCurlLibraryName);
    if (!module) {
        SetLastSystemError(kErrorModNotFound);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_api.module) {
        CurlApi api;
        GlobalInitFn globalInit = nullptr;
        bool complete = Lookup(module, "curl_global_init", &globalInit) && Lookup(module, "curl_easy_init", &api.easyInit) &&
                        Lookup(module, "curl_easy_setopt", &api.easySetopt) &&
                        Lookup(module, "curl_easy_perform", &api.easyPerform) &&
                        Lookup(module, "curl_easy_getinfo", &api.easyGetinfo) &&
                        Lookup(module, "curl_easy_cleanup", &api.easyCleanup);
        if (!complete || globalInit(kGlobalDefault) != kCurleOk) {
            ModuleRelease(module);
            SetLastSystemError(kErrorProcNotFound);
            return nullptr;
        }
        // One more reference of our own keeps the library for the life of the process.
        api.module = ModuleLoadSystem(kCurlLibraryName);
        if (!api.module) {
            ModuleRelease(module);
            SetLastSystemError(kErrorModNotFound);
            return nullptr;
        }
        g_api = api;
    }
    return module;
}

void CurlRelease(ModuleHandle module) { ModuleRelease(module); }

uint32_t CurlDownload(const char* url, const char* agent, const CurlSettings& settings, CurlSink* sink) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_api.module) return kErrorModNotFound;
    }
    void* easy = g_api.easyInit();
    if (!easy) return kErrorNotEnoughMemory;
    Transfer transfer{sink, 0, settings.sizeLimit, false, false, std::chrono::seconds(settings.stallTimeout), -1,
                      std::chrono::steady_clock::now(), false};
    char errorText[256] = {};
    long verify = 1, verifyHost = 2, follow = 1, on = 1, off = 0;
    long connectTimeout = settings.connectTimeout;
    long maxRedirects = settings.maxRedirects;
    int64_t maxFileSize = settings.sizeLimit;
    size_t (*writeCallback)(char*, size_t, size_t, void*) = WriteCallback;
    int (*progressCallback)(void*, int64_t, int64_t, int64_t, int64_t) = ProgressCallback;
    bool configured =
        RestrictProtocols(easy) && g_api.easySetopt(easy, kOptUrl, url) == kCurleOk &&
        g_api.easySetopt(easy, kOptUserAgent, agent) == kCurleOk &&
        g_api.easySetopt(easy, kOptErrorBuffer, errorText) == kCurleOk &&
        g_api.easySetopt(easy, kOptWriteFunction, writeCallback) == kCurleOk &&
        g_api.easySetopt(easy, kOptWriteData, &transfer) == kCurleOk &&
        g_api.easySetopt(easy, kOptNoSignal, on) == kCurleOk &&
        g_api.easySetopt(easy, kOptXferInfoFunction, progressCallback) == kCurleOk &&
        g_api.easySetopt(easy, kOptXferInfoData, &transfer) == kCurleOk &&
        g_api.easySetopt(easy, kOptNoProgress, off) == kCurleOk &&
        g_api.easySetopt(easy, kOptNetrc, off) == kCurleOk &&
        g_api.easySetopt(easy, kOptFailOnError, on) == kCurleOk &&
        g_api.easySetopt(easy, kOptFollowLocation, follow) == kCurleOk &&
        g_api.easySetopt(easy, kOptMaxRedirects, maxRedirects) == kCurleOk &&
        g_api.easySetopt(easy, kOptConnectTimeout, connectTimeout) == kCurleOk &&
        g_api.easySetopt(easy, kOptMaxFileSizeLarge, maxFileSize) == kCurleOk &&
        g_api.easySetopt(easy, kOptSslVerifyPeer, verify) == kCurleOk &&
        g_api.easySetopt(easy, kOptSslVerifyHost, verifyHost) == kCurleOk;
    if (configured && settings.caBundle) {
        // The named bundle replaces the system's trust store, folder of certificates included.
        configured = g_api.easySetopt(easy, kOptCaInfo, settings.caBundle) == kCurleOk &&
                     g_api.easySetopt(easy, kOptCaPath, static_cast<const char*>(nullptr)) == kCurleOk;
    }
    uint32_t error = kErrorInternetExtendedError;
    if (configured) {
        int result = g_api.easyPerform(easy);
        long responseCode = 0;
        g_api.easyGetinfo(easy, kInfoResponseCode, &responseCode);
        if (result == kCurleOk) {
            error = kErrorNone;
        } else if (result == kCurleAbortedByCallback && transfer.stalled) {
            error = kErrorInternetTimeout;
        } else if (result == kCurleWriteError && transfer.overLimit) {
            error = kErrorFileTooLarge;
        } else if (result == kCurleWriteError && transfer.sinkFailed) {
            error = LastSystemError() != kErrorNone ? LastSystemError() : kErrorWriteFault;
        } else {
            error = ErrorFromResult(result, responseCode);
        }
    }
    g_api.easyCleanup(easy);
    return error;
}

}  // namespace platform
