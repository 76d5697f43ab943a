#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/VersionRecord.h"

namespace platform {
namespace {

struct Override {
    bool missing;
    std::string path;
};

std::map<std::string, Override>& Overrides() {
    static std::map<std::string, Override> overrides;
    return overrides;
}

std::map<std::string, int32_t>& Attempts() {
    static std::map<std::string, int32_t> attempts;
    return attempts;
}

std::string LibraryFile(const char* name) { return std::string("lib") + name + ".so"; }

// The folder of the driver's own file, with a trailing slash, or "" when unknown.
std::string ModuleFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

ModuleHandle ModuleLoad(const char* name) {
    if (!name) return nullptr;
    ++Attempts()[name];
    auto it = Overrides().find(name);
    if (it != Overrides().end()) {
        if (it->second.missing) return nullptr;
        return dlopen(it->second.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    std::string file = LibraryFile(name);
    std::string folder = ModuleFolder();
    if (!folder.empty()) {
        if (void* module = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle ModuleLoadSystem(const char* fileName) {
    if (!fileName) return nullptr;
    ++Attempts()[fileName];
    auto it = Overrides().find(fileName);
    if (it != Overrides().end()) {
        if (it->second.missing) return nullptr;
        return dlopen(it->second.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle ModuleFindLoaded(const char* name) {
    if (!name) return nullptr;
    auto it = Overrides().find(name);
    if (it != Overrides().end()) {
        if (it->second.missing) return nullptr;
        return dlopen(it->second.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    std::string file = LibraryFile(name);
    std::string folder = ModuleFolder();
    if (!folder.empty()) {
        if (void* module = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_NOLOAD)) return module;
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void* ModuleExport(ModuleHandle module, const char* symbol) {
    if (!module || !symbol) return nullptr;
    return dlsym(module, symbol);
}

void ModuleRelease(ModuleHandle module) {
    if (module) dlclose(module);
}

bool ModuleFileName(ModuleHandle module, char* buffer, size_t size) {
    if (!module || !buffer || size == 0) return false;
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !map->l_name[0]) return false;
    size_t length = std::strlen(map->l_name);
    if (length >= size) return false;
    std::memcpy(buffer, map->l_name, length + 1);
    return true;
}

void ModuleOverride(const char* name, const char* path) {
    Overrides()[name] = path ? Override{false, path} : Override{true, std::string()};
}

void ModuleClearOverrides() {
    Overrides().clear();
    Attempts().clear();
}

int32_t ModuleLoadAttempts(const char* name) {
    auto it = Attempts().find(name);
    return it == Attempts().end() ? 0 : it->second;
}

uint32_t VersionInfoSize(ModuleHandle module) {
    auto* record = static_cast<const ZamVersionRecord*>(ModuleExport(module, "ZamVersionRecord"));
    return record ? record->size : 0;
}

bool VersionInfoRead(ModuleHandle module, void* buffer, uint32_t size) {
    auto* record = static_cast<const ZamVersionRecord*>(ModuleExport(module, "ZamVersionRecord"));
    if (!record || !buffer || size < record->size) return false;
    std::memcpy(buffer, record, record->size);
    return true;
}

bool VersionQueryValue(const void* block, const char* path, const void** value, uint32_t* length) {
    if (!block || !path || !value || !length) return false;
    auto* record = static_cast<const ZamVersionRecord*>(block);
    if (std::strcmp(path, "\\VarFileInfo\\Translation") == 0) {
        *value = &record->language;
        *length = 2 * sizeof(uint16_t);
        return true;
    }
    // "\StringFileInfo\llllcccc\Name" for the record's own translation.
    char prefix[40];
    std::snprintf(prefix, sizeof(prefix), "\\StringFileInfo\\%04x%04x\\", record->language, record->codePage);
    size_t prefixLength = std::strlen(prefix);
    if (std::strncmp(path, prefix, prefixLength) != 0) return false;
    const char* name = path + prefixLength;
    size_t nameLength = std::strlen(name);
    const char* end = static_cast<const char*>(block) + record->size;
    for (const char* text = record->texts; text < end && *text; text += std::strlen(text) + 1) {
        if (std::strncmp(text, name, nameLength) == 0 && text[nameLength] == '=') {
            *value = text + nameLength + 1;
            *length = static_cast<uint32_t>(std::strlen(text + nameLength + 1));
            return true;
        }
    }
    return false;
}

}  // namespace platform
