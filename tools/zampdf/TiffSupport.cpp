#include "TiffSupport.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Image.h"

namespace zampdf {
namespace {

thread_local std::string t_lastError;

// libtiff names the failing function or the file as the module of a message; the tool's own
// message names the file and the page, so only the text is kept. Before the first row is read
// libtiff's row counter is (uint32)-1, which its read errors print as a row number: that part
// says nothing and goes.
void KeepError(const char*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    std::string kept(text);
    for (const char* noise : {" at scanline 4294967295", " at row 4294967295", " at scanline -1"}) {
        const size_t at = kept.find(noise);
        if (at != std::string::npos) kept.erase(at, std::strlen(noise));
    }
    t_lastError = kept;
}

void DropWarning(const char*, const char*, va_list) {}

}  // namespace

void InstallTiffHandlers() {
    static const bool installed = [] {
        TIFFSetErrorHandler(KeepError);
        TIFFSetWarningHandler(DropWarning);
        return true;
    }();
    (void)installed;
}

TIFF* OpenTiffForReading(const std::string& path) {
    InstallTiffHandlers();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxWorkingMemory));
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string TakeTiffError(const char* fallback) {
    std::string text = t_lastError.empty() ? std::string(fallback) : t_lastError;
    t_lastError.clear();
    return text;
}

}  // namespace zampdf
