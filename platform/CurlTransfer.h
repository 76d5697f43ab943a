// Whole-resource downloads through libcurl, loaded at run time by its file name. Only the
// library's easy interface is used, through entry points looked up by name; the option and
// result numbers below are those of libcurl's documented ABI.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Module.h"

namespace platform {

constexpr char kCurlLibraryName[] = "libcurl.so.4";

struct CurlSettings {
    long connectTimeout;  // seconds
    long stallTimeout;    // seconds without a byte received
    long deadline;        // seconds for the whole transfer, redirects included
    long minSpeed;        // bytes a second, averaged over each window of minSpeedTime seconds
    long minSpeedTime;    // seconds
    long maxRedirects;
    int64_t sizeLimit;    // bytes
    const char* caBundle; // another CA bundle instead of the system's trust store, or null
};

// Receives the resource's bytes; false stops the transfer.
class CurlSink {
public:
    virtual bool write(const void* data, size_t size) = 0;

protected:
    ~CurlSink() = default;
};

// The library's module for one more user, or null when it cannot be loaded or lacks an entry
// point. The process-wide state of the library is set up once and the library is never unloaded
// after its first load, since that state cannot be set up twice.
ModuleHandle CurlLoad();
void CurlRelease(ModuleHandle module);

// Fetches the URL (http, https or ftp only, redirects included; from an https URL only https
// redirects are followed) into the sink. 0 on success, else the system error number (Files.h) of
// the failure, with its reason in words in LastErrorDetail(). A body that is longer or shorter than
// the length the server announced is a failure.
uint32_t CurlDownload(const char* url, const char* agent, const CurlSettings& settings, CurlSink* sink);

}  // namespace platform
