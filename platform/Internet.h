// URL access in the six calls the I/O layer makes: open a session (online, or offline: served
// from the cache only), open a URL in it, read, set the file pointer, combine a URL with a base,
// close a handle. The calls are reached through InternetExport, as a library loaded at run time
// would be, so the I/O layer treats a missing service as it treats a missing library. The
// transfers are libcurl's, loaded at run time (never linked): InternetLoad fails when libcurl is
// not installed, and then URL names are not available.
//
// Resources are downloaded once, in full, into a private per-user cache (InternetCache.h) and
// read and positioned from there. Only http, https and ftp are ever fetched, redirects included;
// from an https URL only https redirects are followed (a redirect to http or ftp would hand the
// document to whoever sits on the path); TLS certificates and host names are verified against the
// system's trust store, or against the CA bundle named by the environment variable
// ZAMPDF_CA_BUNDLE; redirects are followed at most kInternetMaxRedirects times; connect and stall
// timeouts apply, and so do a deadline for the whole transfer and a minimum speed over every
// window of kInternetMinSpeedTime seconds (environment variables ZAMPDF_URL_DEADLINE, in seconds,
// and ZAMPDF_URL_MIN_SPEED, in bytes a second, 0 for none, replace the defaults); a resource
// larger than kInternetSizeLimit bytes (what 32-bit positions can reach) is refused while it is
// fetched; a body longer or shorter than the length the server announced is a failure.
//
// Failures set the thread-local last system error (Files.h) to a number of the numbering
// MapSystemError reads, with the reason in words where a transfer failed (LastErrorDetail).
#pragma once

#include <cstdint>

namespace platform {

using InternetHandle = void*;
// The library behind the calls, loaded for one user (InternetLoad) and released by it.
using InternetModule = void*;

constexpr uint32_t kInternetOpenTypePreconfig = 0;
constexpr uint32_t kInternetFlagOffline = 0x01000000;
constexpr uint32_t kFileBegin = 0;
constexpr uint32_t kFileCurrent = 1;
constexpr uint32_t kFileEnd = 2;
constexpr uint32_t kInvalidSetFilePointer = 0xFFFFFFFFu;

constexpr int64_t kInternetSizeLimit = INT32_MAX;
constexpr long kInternetMaxRedirects = 10;
constexpr long kInternetConnectTimeout = 30;  // seconds
constexpr long kInternetStallTimeout = 60;    // seconds without a byte received
constexpr long kInternetDeadline = 1800;      // seconds for a whole transfer
constexpr long kInternetMinSpeed = 1024;      // bytes a second
constexpr long kInternetMinSpeedTime = 30;    // seconds over which the speed is measured

// The last system error of the URL calls' own failures, beside the file errors of Files.h in the
// one numbering MapSystemError reads.
enum : uint32_t {
    kErrorInsufficientBuffer = 122,
    kErrorInternetTimeout = 12002,
    kErrorInternetExtendedError = 12003,
    kErrorInternetUnrecognizedScheme = 12006,
    kErrorInternetNameNotResolved = 12007,
    kErrorInternetIncorrectHandleType = 12018,
    kErrorInternetCannotConnect = 12029,
    kErrorInternetConnectionAborted = 12030,
    kErrorHttpInvalidServerResponse = 12152,
    kErrorHttpRedirectFailed = 12156,
    kErrorInternetSecurityChannelError = 12157,
    kErrorInternetSecInvalidCert = 12169
};

// The URL entry points, as InternetExport hands them out.
using InternetOpenFn = InternetHandle (*)(const char* agent, uint32_t accessType, const char* proxy,
                                          const char* proxyBypass, uint32_t flags);
using InternetOpenUrlFn = InternetHandle (*)(InternetHandle session, const char* url, const char* headers,
                                             uint32_t headersLength, uint32_t flags, uintptr_t context);
using InternetReadFileFn = bool (*)(InternetHandle url, void* buffer, uint32_t count, uint32_t* read);
using InternetSetFilePointerFn = uint32_t (*)(InternetHandle url, int32_t distance, int32_t* distanceHigh,
                                              uint32_t method, uintptr_t context);
using InternetCombineUrlFn = bool (*)(const char* base, const char* relative, char* buffer, uint32_t* length,
                                      uint32_t flags);
using InternetCloseHandleFn = bool (*)(InternetHandle handle);

// Loads the library (libcurl) for one user; null when it cannot be loaded. Every successful
// load is given back with InternetRelease.
InternetModule InternetLoad();
void InternetRelease(InternetModule module);
// The entry point of the given WinINet name ("InternetOpenA", "InternetOpenUrlA",
// "InternetReadFile", "InternetSetFilePointer", "InternetCombineUrlA", "InternetCloseHandle"),
// or null for another name or no module.
void* InternetExport(InternetModule module, const char* name);

// A session. Offline sessions open only what the cache holds; online sessions fetch the URL
// into the cache at InternetOpenUrl. Null without a loaded library.
InternetHandle InternetOpen(const char* agent, uint32_t accessType, const char* proxy, const char* proxyBypass,
                            uint32_t flags);
// Null when the URL is not http, https or ftp, not in the cache (offline), or cannot be fetched.
InternetHandle InternetOpenUrl(InternetHandle session, const char* url, const char* headers, uint32_t headersLength,
                               uint32_t flags, uintptr_t context);
// Reads up to count bytes at the URL's position; *read is 0 at the end.
bool InternetReadFile(InternetHandle url, void* buffer, uint32_t count, uint32_t* read);
// The new position (low 32 bits; the high ones in *distanceHigh when given), or
// kInvalidSetFilePointer. Positions of "ftp:" URLs cannot be set: an FTP transfer
// runs forward from where it was asked to start, so their users read forward and open again.
uint32_t InternetSetFilePointer(InternetHandle url, int32_t distance, int32_t* distanceHigh, uint32_t method,
                                uintptr_t context);
// The relative reference resolved against the base (RFC 3986 reference resolution: the parts the
// reference lacks taken from the base, paths merged, dot segments removed) into buffer of
// *length bytes; *length becomes the characters stored without the NUL, or the size needed when
// the buffer is too small. An empty base, or a relative reference with a scheme of its own, gives
// the reference as it is. Fails for a base without a scheme.
bool InternetCombineUrl(const char* base, const char* relative, char* buffer, uint32_t* length, uint32_t flags);
// Closes a URL, or a session with the URLs still open in it.
bool InternetCloseHandle(InternetHandle handle);

// Tests: shorter timeouts (seconds) and a smaller size limit than the defaults; 0 restores a
// default.
void InternetOverrideTimeouts(long connectSeconds, long stallSeconds);
// Tests: another deadline and minimum speed (bytes a second over windows of windowSeconds); all
// 0 restores the defaults (the environment's or ours).
void InternetOverrideSpeedLimits(long deadlineSeconds, long minSpeed, long windowSeconds);
void InternetOverrideSizeLimit(int64_t bytes);
// Number of handles alive in the process.
int32_t InternetLiveHandles();

}  // namespace platform
