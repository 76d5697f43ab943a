// Run-time loading of the host's libraries, export lookup and the version information a library
// carries. Libraries are named by their base name ("zamramn" is libzamramn.so) and looked for
// next to the driver's own file first, then on the normal library path. Failures are silent:
// nothing is shown to the user.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using ModuleHandle = void*;

ModuleHandle ModuleLoad(const char* name);
// A library of the system, by its file name ("libcurl.so.4"), from the normal library path only.
ModuleHandle ModuleLoadSystem(const char* fileName);
// The library when it is already loaded in the process; it is not loaded for this.
ModuleHandle ModuleFindLoaded(const char* name);
void* ModuleExport(ModuleHandle module, const char* symbol);
void ModuleRelease(ModuleHandle module);
// The file name of a loaded library, at most size - 1 characters; false when unknown.
bool ModuleFileName(ModuleHandle module, char* buffer, size_t size);

// Tests: load the named library from path instead, or treat it as missing when path is null.
void ModuleOverride(const char* name, const char* path);
void ModuleClearOverrides();
// Number of ModuleLoad calls for the name since the last ModuleClearOverrides.
int32_t ModuleLoadAttempts(const char* name);

// Version information of a loaded library: a block read from the library's exported version
// record, queried by the paths "\VarFileInfo\Translation" (language and code page, two 16-bit
// numbers) and "\StringFileInfo\llllcccc\FileVersion" (a NUL-terminated text).
// VersionInfoSize is 0 when the library carries none.
uint32_t VersionInfoSize(ModuleHandle module);
bool VersionInfoRead(ModuleHandle module, void* buffer, uint32_t size);
bool VersionQueryValue(const void* block, const char* path, const void** value, uint32_t* length);

}  // namespace platform
