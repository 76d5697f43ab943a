#include "TiffSupport.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace zampdf {
namespace {

thread_local std::string t_lastError;

void KeepError(const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    t_lastError = module && *module ? std::string(module) + ": " + text : std::string(text);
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

std::string TakeTiffError() {
    std::string text = t_lastError.empty() ? std::string("unknown error") : t_lastError;
    t_lastError.clear();
    return text;
}

}  // namespace zampdf
