// zampdf: a host of the PDF driver. It loads libzampdf.so at run time, asks ZamIFSetup for the
// function table and uses nothing else of the driver.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zampdf.h"

namespace {

std::string DriverPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DriverPath), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        auto slash = self.rfind('/');
        if (slash != std::string::npos) return self.substr(0, slash) + "/../lib/libzampdf.so";
    }
    return "libzampdf.so";
}

int Demo() {
    std::string path = DriverPath();
    void* driver = dlopen(path.c_str(), RTLD_NOW);
    if (!driver) driver = dlopen("libzampdf.so", RTLD_NOW);
    if (!driver) {
        std::fprintf(stderr, "zampdf: cannot load the driver: %s\n", dlerror());
        return 2;
    }
    auto setup = reinterpret_cast<int32_t (*)(int32_t*, ZamDriverFn*)>(dlsym(driver, "ZamIFSetup"));
    if (!setup) {
        std::fprintf(stderr, "zampdf: the driver has no ZamIFSetup\n");
        return 2;
    }
    ZamPdfFunctions table{};
    int32_t version = 0;
    setup(&version, reinterpret_cast<ZamDriverFn*>(&table));
    std::printf("driver interface version %d\n", version);
    ZamPdfDoc* document = nullptr;
    int32_t result = table.New(&document);
    if (result < 0) {
        std::fprintf(stderr, "zampdf: driver error %d\n", result);
        return 2;
    }
    ZamTagList* tags = table.DocTags(document);
    std::printf("a new document has %d pages and these tags:", table.DocPageCount(document));
    for (int32_t i = 0; i < TagListCount(tags); ++i) {
        int32_t id = 0;
        TagGetId(TagListAt(tags, i), &id, nullptr);
        std::printf(" %d", id);
    }
    std::printf("\n");
    table.Free(document);
    dlclose(driver);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0)) {
        std::printf("zampdf %s\n", ZAMPDF_VERSION_TEXT);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "demo") != 0) {
        std::fprintf(stderr, "usage: zampdf demo\n");
        return 1;
    }
    return Demo();
}
