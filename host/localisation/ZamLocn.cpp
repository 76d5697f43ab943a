// The localisation stand-in: English texts, or their translations from the message catalogue
// next to the library (format in zamlocn.h).
#include "zamlocn.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr char kCatalogueName[] = "zamlocn.messages";

std::mutex g_mutex;
bool g_loaded = false;
std::map<std::string, std::string>* g_catalogue = nullptr;

// The catalogue goes with the library when it is unloaded.
struct CatalogueRelease {
    ~CatalogueRelease() {
        delete g_catalogue;
        g_catalogue = nullptr;
    }
} g_release;

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

// The catalogue of the file, or an empty one when the file cannot be read.
bool ReadCatalogue(const char* path, std::map<std::string, std::string>* catalogue) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    std::string line;
    int c = 0;
    do {
        c = std::fgetc(file);
        if (c != '\n' && c != EOF) {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos) {
            (*catalogue)[Unescape(line.substr(0, tab))] = Unescape(line.substr(tab + 1));
        }
        line.clear();
    } while (c != EOF);
    std::fclose(file);
    return true;
}

std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The catalogue, read on first use; the caller holds the mutex.
const std::map<std::string, std::string>* Catalogue() {
    if (!g_loaded) {
        g_loaded = true;
        try {
            auto* catalogue = new std::map<std::string, std::string>();
            ReadCatalogue((OwnFolder() + kCatalogueName).c_str(), catalogue);
            g_catalogue = catalogue;
        } catch (const std::bad_alloc&) {
            g_catalogue = nullptr;
        }
    }
    return g_catalogue;
}

const std::string* Translation(const char* text) {
    const std::map<std::string, std::string>* catalogue = Catalogue();
    if (!catalogue || !text) return nullptr;
    try {
        auto it = catalogue->find(text);
        return it == catalogue->end() ? nullptr : &it->second;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t CopyCut(char* buffer, const char* text, size_t length, int32_t size) {
    if (!buffer || size <= 0) return 0;
    size_t stored = length < static_cast<size_t>(size) - 1 ? length : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text, stored);
    buffer[stored] = '\0';
    return static_cast<int32_t>(stored);
}

}  // namespace

extern "C" {

int32_t LocTextLength(const char* text) {
    if (!text) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* translation = Translation(text);
    return static_cast<int32_t>(translation ? translation->size() : std::strlen(text));
}

int32_t LocTextGet(char* buffer, const char* text, int32_t size) {
    if (!text) return CopyCut(buffer, "", 0, size);
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* translation = Translation(text);
    if (translation) return CopyCut(buffer, translation->data(), translation->size(), size);
    return CopyCut(buffer, text, std::strlen(text), size);
}

const void* LocTextFind(const char* text, int32_t* size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string* translation = Translation(text);
    if (size) *size = translation ? static_cast<int32_t>(translation->size() + 1) : 0;
    return translation;
}

int32_t LocTextFetch(char* buffer, const void* found, int32_t size) {
    if (!found) return CopyCut(buffer, "", 0, size);
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* translation = static_cast<const std::string*>(found);
    return CopyCut(buffer, translation->data(), translation->size(), size);
}

int32_t LocTestLoadCatalogue(const char* path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_catalogue;
    g_catalogue = nullptr;
    g_loaded = true;
    try {
        auto* catalogue = new std::map<std::string, std::string>();
        bool read = ReadCatalogue(path, catalogue);
        g_catalogue = catalogue;
        return read || !path ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // extern "C"
