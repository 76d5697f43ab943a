#include "platform/CurlTransfer.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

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
    kOptHttpHeader = 10023,
    kOptHeaderData = 10029,
    kOptHeaderFunction = 20079,
    kOptIgnoreContentLength = 136,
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
constexpr int kInfoEffectiveUrl = 0x100000 + 1;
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
using SlistAppendFn = void* (*)(void*, const char*);
using SlistFreeAllFn = void (*)(void*);

struct CurlApi {
    ModuleHandle module = nullptr;  // the first load, kept for the life of the process
    EasyInitFn easyInit = nullptr;
    EasySetoptFn easySetopt = nullptr;
    EasyPerformFn easyPerform = nullptr;
    EasyGetinfoFn easyGetinfo = nullptr;
    EasyCleanupFn easyCleanup = nullptr;
    SlistAppendFn slistAppend = nullptr;
    SlistFreeAllFn slistFreeAll = nullptr;
};

std::mutex g_mutex;
CurlApi g_api;

template <typename T>
bool Lookup(ModuleHandle module, const char* name, T* out) {
    *out = reinterpret_cast<T>(ModuleExport(module, name));
    return *out != nullptr;
}

using Clock = std::chrono::steady_clock;

struct Transfer {
    CurlSink* sink = nullptr;
    int64_t received = 0;
    int64_t limit = 0;
    bool overLimit = false;
    bool sinkFailed = false;
    // Stall watch: when the count of bytes received last changed.
    Clock::duration stallTimeout{};
    int64_t watchedBytes = -1;
    Clock::time_point lastProgress;
    bool stalled = false;
    // The whole transfer's deadline.
    Clock::time_point deadline;
    bool pastDeadline = false;
    // Speed watch: the bytes of the window that began at windowStart must reach minSpeed times
    // the window's length. A server that drips a byte now and then never stalls, but it fails
    // this.
    int64_t minSpeed = 0;
    Clock::duration speedWindow{};
    Clock::time_point windowStart;
    int64_t windowBytes = 0;
    bool tooSlow = false;
    // The body length the last response announced, or -1. The library is told to read an http
    // body to the end of the connection instead of stopping at the announced length, so that a
    // longer body is seen (the library would drop the rest and report success).
    int64_t announced = -1;
    bool chunked = false;
};

// Called by the library at least once a second while a transfer runs: a transfer that has
// received nothing for the stall timeout, from its start or since its last byte, that passes its
// deadline, or that receives less than the minimum speed over a window, is stopped.
int ProgressCallback(void* user, int64_t, int64_t received, int64_t, int64_t) {
    auto* transfer = static_cast<Transfer*>(user);
    Clock::time_point now = Clock::now();
    if (now >= transfer->deadline) {
        transfer->pastDeadline = true;
        return 1;
    }
    if (now - transfer->windowStart >= transfer->speedWindow) {
        auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(now - transfer->windowStart).count();
        if (static_cast<double>(received - transfer->windowBytes) < static_cast<double>(transfer->minSpeed) * seconds) {
            transfer->tooSlow = true;
            return 1;
        }
        transfer->windowStart = now;
        transfer->windowBytes = received;
    }
    if (received != transfer->watchedBytes) {
        transfer->watchedBytes = received;
        transfer->lastProgress = now;
        return 0;
    }
    if (now - transfer->lastProgress < transfer->stallTimeout) return 0;
    transfer->stalled = true;
    return 1;
}

// Whether the header line starts with the name (any case) and a colon; *value is what follows.
bool HeaderIs(const char* line, size_t size, const char* name, const char** value) {
    size_t length = std::strlen(name);
    if (size <= length || strncasecmp(line, name, length) != 0 || line[length] != ':') return false;
    *value = line + length + 1;
    return true;
}

// Each header line of each response, redirects included: a status line starts a response; its
// Content-Length is checked against the size limit before any of the body is taken.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    const char* value = nullptr;
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        transfer->announced = -1;
        transfer->chunked = false;
    } else if (HeaderIs(data, bytes, "Transfer-Encoding", &value)) {
        std::string text(value, static_cast<size_t>(data + bytes - value));
        for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        transfer->chunked = text.find("chunked") != std::string::npos;
    } else if (HeaderIs(data, bytes, "Content-Length", &value)) {
        const char* end = data + bytes;
        while (value < end && (*value == ' ' || *value == '\t')) ++value;
        int64_t length = 0;
        bool digits = false;
        for (; value < end && *value >= '0' && *value <= '9'; ++value, digits = true) {
            if (length > (INT64_MAX - 9) / 10) {
                length = INT64_MAX;
                break;
            }
            length = length * 10 + (*value - '0');
        }
        if (digits) transfer->announced = length;
        if (digits && length > transfer->limit) {
            transfer->overLimit = true;
            return 0;
        }
    }
    return bytes;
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
    if (!transfer->sink->write(data, bytes)) {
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

// Only http, https and ftp, for the first request and for every redirect; from https only https,
// since a redirect to http or ftp would hand the document to whoever sits on the path. Libraries
// older than the text form of the option take the bit mask.
bool RestrictProtocols(void* easy, bool secure) {
    int result = g_api.easySetopt(easy, kOptProtocolsStr, "http,https,ftp");
    if (result == kCurleUnknownOption) result = g_api.easySetopt(easy, kOptProtocols, kProtoHttp | kProtoHttps | kProtoFtp);
    if (result != kCurleOk) return false;
    result = g_api.easySetopt(easy, kOptRedirProtocolsStr, secure ? "https" : "http,https,ftp");
    if (result == kCurleUnknownOption) {
        result = g_api.easySetopt(easy, kOptRedirProtocols, secure ? kProtoHttps : kProtoHttp | kProtoHttps | kProtoFtp);
    }
    return result == kCurleOk;
}

// The reason of a failed transfer in words, for the user: never the URL, which may carry a user
// name and password.
std::string DetailOf(int result, long responseCode, const Transfer& transfer, const CurlSettings& settings,
                     const char* libraryText) {
    char text[256];
    switch (result) {
    case kCurleUnsupportedProtocol:
        return "a redirect to a scheme that is not fetched (only http, https and ftp are, and only https after https)";
    case kCurleUrlMalformat: return "the URL is malformed";
    case kCurleCouldntResolveProxy: return "the proxy's host name could not be resolved";
    case kCurleCouldntResolveHost: return "the host name could not be resolved";
    case kCurleCouldntConnect: return "the server refused the connection or could not be reached";
    case kCurleRemoteAccessDenied: return "the server denied access";
    case kCurleFtpCouldntRetrFile:
    case kCurleRemoteFileNotFound: return "the server has no such file";
    case kCurleHttpReturnedError:
        std::snprintf(text, sizeof text, "the server answered with HTTP status %ld", responseCode);
        return text;
    case kCurlePartialFile:
        std::snprintf(text, sizeof text, "the body ended after %lld bytes, before the length the server announced",
                      static_cast<long long>(transfer.received));
        return text;
    case kCurleGotNothing: return "the server closed the connection without an answer";
    case kCurleRecvError: return "the connection failed while receiving";
    case kCurleOutOfMemory: return "out of memory";
    case kCurleOperationTimedout:
        std::snprintf(text, sizeof text, "no connection within %ld seconds", settings.connectTimeout);
        return text;
    case kCurleSslConnectError: return "the TLS handshake failed";
    case kCurleTooManyRedirects:
        std::snprintf(text, sizeof text, "more than %ld redirects (a redirect loop)", settings.maxRedirects);
        return text;
    case kCurleSslCertProblem:
    case kCurlePeerFailedVerification:
    case kCurleSslCacertBadfile:
        std::snprintf(text, sizeof text, "the server's certificate could not be verified (%s)",
                      libraryText[0] ? libraryText : "no detail");
        return text;
    case kCurleFilesizeExceeded:
        std::snprintf(text, sizeof text, "the resource is larger than the limit of %lld bytes",
                      static_cast<long long>(settings.sizeLimit));
        return text;
    default:
        std::snprintf(text, sizeof text, "the transfer failed (%s)", libraryText[0] ? libraryText : "no detail");
        return text;
    }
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
                        Lookup(module, "curl_easy_cleanup", &api.easyCleanup) &&
                        Lookup(module, "curl_slist_append", &api.slistAppend) &&
                        Lookup(module, "curl_slist_free_all", &api.slistFreeAll);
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
    Transfer transfer;
    transfer.sink = sink;
    transfer.limit = settings.sizeLimit;
    transfer.stallTimeout = std::chrono::seconds(settings.stallTimeout);
    Clock::time_point start = Clock::now();
    transfer.lastProgress = start;
    transfer.deadline = start + std::chrono::seconds(settings.deadline);
    transfer.minSpeed = settings.minSpeed;
    transfer.speedWindow = std::chrono::seconds(settings.minSpeedTime);
    transfer.windowStart = start;
    char errorText[256] = {};
    long verify = 1, verifyHost = 2, follow = 1, on = 1, off = 0;
    long connectTimeout = settings.connectTimeout;
    long maxRedirects = settings.maxRedirects;
    int64_t maxFileSize = settings.sizeLimit;
    size_t (*writeCallback)(char*, size_t, size_t, void*) = WriteCallback;
    int (*progressCallback)(void*, int64_t, int64_t, int64_t, int64_t) = ProgressCallback;
    size_t (*headerCallback)(char*, size_t, size_t, void*) = HeaderCallback;
    bool secure = strncasecmp(url, "https:", 6) == 0;
    bool http = secure || strncasecmp(url, "http:", 5) == 0;
    // Read to the end of the connection (which the request asks the server to close after its
    // answer) to see a body longer than announced. Only for http: an ftp transfer would stop
    // asking the server for the size, and it is that size that tells a short ftp body.
    void* requestHeaders = http ? g_api.slistAppend(nullptr, "Connection: close") : nullptr;
    long ignoreLength = http && requestHeaders ? 1 : 0;
    bool configured =
        RestrictProtocols(easy, secure) && g_api.easySetopt(easy, kOptUrl, url) == kCurleOk &&
        g_api.easySetopt(easy, kOptUserAgent, agent) == kCurleOk &&
        g_api.easySetopt(easy, kOptErrorBuffer, errorText) == kCurleOk &&
        g_api.easySetopt(easy, kOptWriteFunction, writeCallback) == kCurleOk &&
        g_api.easySetopt(easy, kOptWriteData, &transfer) == kCurleOk &&
        g_api.easySetopt(easy, kOptNoSignal, on) == kCurleOk &&
        g_api.easySetopt(easy, kOptXferInfoFunction, progressCallback) == kCurleOk &&
        g_api.easySetopt(easy, kOptXferInfoData, &transfer) == kCurleOk &&
        g_api.easySetopt(easy, kOptNoProgress, off) == kCurleOk &&
        g_api.easySetopt(easy, kOptHeaderFunction, headerCallback) == kCurleOk &&
        g_api.easySetopt(easy, kOptHeaderData, &transfer) == kCurleOk &&
        (!ignoreLength || (g_api.easySetopt(easy, kOptHttpHeader, requestHeaders) == kCurleOk &&
                           g_api.easySetopt(easy, kOptIgnoreContentLength, ignoreLength) == kCurleOk)) &&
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
    std::string detail = "the transfer could not be set up";
    char text[160];
    if (configured) {
        int result = g_api.easyPerform(easy);
        long responseCode = 0;
        g_api.easyGetinfo(easy, kInfoResponseCode, &responseCode);
        // The length is the last http response's: a redirect to ftp ends with no http response.
        const char* finalUrl = nullptr;
        g_api.easyGetinfo(easy, kInfoEffectiveUrl, &finalUrl);
        bool finalHttp = finalUrl && (strncasecmp(finalUrl, "http:", 5) == 0 || strncasecmp(finalUrl, "https:", 6) == 0);
        bool lengthKnown = ignoreLength && finalHttp && transfer.announced >= 0 && !transfer.chunked;
        if (result == kCurleOk && lengthKnown && transfer.received > transfer.announced) {
            error = kErrorHttpInvalidServerResponse;
            std::snprintf(text, sizeof text, "the body is longer than the %lld bytes the server announced",
                          static_cast<long long>(transfer.announced));
            detail = text;
        } else if (result == kCurleOk && lengthKnown && transfer.received < transfer.announced) {
            error = kErrorInternetConnectionAborted;
            detail = DetailOf(kCurlePartialFile, responseCode, transfer, settings, errorText);
        } else if (result == kCurleOk) {
            error = kErrorNone;
        } else if (result == kCurleAbortedByCallback && transfer.pastDeadline) {
            error = kErrorInternetTimeout;
            std::snprintf(text, sizeof text, "the transfer took longer than its deadline of %ld seconds", settings.deadline);
            detail = text;
        } else if (result == kCurleAbortedByCallback && transfer.tooSlow) {
            error = kErrorInternetTimeout;
            std::snprintf(text, sizeof text, "the transfer was slower than %ld bytes a second over %ld seconds",
                          settings.minSpeed, settings.minSpeedTime);
            detail = text;
        } else if (result == kCurleAbortedByCallback && transfer.stalled) {
            error = kErrorInternetTimeout;
            std::snprintf(text, sizeof text, "nothing was received for %ld seconds", settings.stallTimeout);
            detail = text;
        } else if ((result == kCurleWriteError || result == kCurleFilesizeExceeded) && transfer.overLimit) {
            error = kErrorFileTooLarge;
            detail = DetailOf(kCurleFilesizeExceeded, responseCode, transfer, settings, errorText);
        } else if (result == kCurleWriteError && transfer.sinkFailed) {
            error = LastSystemError() != kErrorNone ? LastSystemError() : kErrorWriteFault;
            detail = error == kErrorDiskFull ? "the disk is full: the cache could not store the resource"
                                             : "the cache could not store the resource";
        } else {
            error = ErrorFromResult(result, responseCode);
            detail = DetailOf(result, responseCode, transfer, settings, errorText);
        }
    }
    g_api.easyCleanup(easy);
    if (requestHeaders) g_api.slistFreeAll(requestHeaders);
    if (error != kErrorNone) SetLastSystemError(error, detail.c_str());
    return error;
}

}  // namespace platform
