// The I/O table as the document handle holds it: the default table reached through the exports
// and through the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "handle/ZamPdfDoc.h"
#include "support/IOLayer.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private folder for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const char* root = std::getenv("TMPDIR");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/zampdf-docio-XXXXXX";
        if (mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The table as the document handle holds it: a real file written, positioned and read through
// the handle-level operations.
TEST(DocumentIO, DefaultTableCarriesAFileThroughTheDocumentHandle) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::string path = folder / "document.pdf";
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    IOFuncs table{};
    ASSERT_EQ(ZamPdfGetIOFns(document, &table), 0);
    EXPECT_EQ(table.Open, IODefaultOpen);

    document->ioHandle = table.Create(path.c_str(), ZAMPDF_FORMAT_PDF, ZAMPDF_IO_ARG3_DEFAULT, 0, 0);
    ASSERT_GT(document->ioHandle, 0);
    document->position = 0;
    document->fileLength = 0;
    const std::string header = "%PDF-1.1\n1 0 obj\n";
    ASSERT_EQ(IOWriteAll(document, header.data(), static_cast<int32_t>(header.size())), 0);
    EXPECT_EQ(document->fileLength, static_cast<int32_t>(header.size()));
    EXPECT_EQ(IOSeek(document, 9, 0), 9);
    char buffer[8] = {};
    EXPECT_EQ(IOReadExact(document, buffer, 7), 0);
    EXPECT_EQ(std::string(buffer, 7), "1 0 obj");
    EXPECT_EQ(document->position, 16);
    EXPECT_EQ(IOReadExact(document, buffer, 4), ZAMPDF_ERR_SHORT_READ);
    EXPECT_EQ(table.Close(document->ioHandle), 0);

    // Opened again for reading and writing: the length from a seek to the end, then an append
    // through the reopen for writing.
    document->ioHandle = table.Open(path.c_str(), ZAMPDF_FORMAT_PDF, ZAMPDF_IO_ARG3_DEFAULT, nullptr, ZAMPDF_IO_READ_WRITE);
    ASSERT_GT(document->ioHandle, 0);
    document->position = -1;
    document->fileLength = IOSeek(document, 0, 2);
    EXPECT_EQ(document->fileLength, static_cast<int32_t>(header.size()));
    ASSERT_EQ(IOWriteAll(document, "%%EOF\n", 6), 0);
    EXPECT_EQ(document->fileLength, static_cast<int32_t>(header.size()) + 6);
    EXPECT_EQ(IOSeek(document, 0, 0), 0);
    char* block = FileReadUntil(document, "%%EOF");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block), header + "%%EOF\n");
    MemFree(block);
    EXPECT_EQ(table.Close(document->ioHandle), 0);
    document->ioHandle = -1;
    EXPECT_EQ(ReadWhole(path), header + "%%EOF\n");
    ZamPdfFree(document);
}

// A host reaches the default table through the shared library; the RAM-disk library is found
// next to the driver's own file.
TEST(DocumentIO, HostReachesTheRamDiskThroughTheSharedLibrary) {
    void* library = dlopen(ZAMPDF_LIB_DIR "/libzampdf.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto setup = reinterpret_cast<int32_t (*)(int32_t*, ZamDriverFn*)>(dlsym(library, "ZamIFSetup"));
    ASSERT_NE(setup, nullptr);
    ZamPdfFunctions functions{};
    int32_t version = 0;
    ASSERT_EQ(setup(&version, reinterpret_cast<ZamDriverFn*>(&functions)), 0);
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(functions.New(&document), 0);
    IOFuncs table{};
    ASSERT_EQ(functions.GetIOFns(document, &table), 0);

    int32_t handle = table.Create("mem://host.pdf", ZAMPDF_FORMAT_PDF, 0, 0, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(table.Write(handle, "%PDF-1.1\n", 9), 0);
    EXPECT_EQ(table.Close(handle), 0);
    handle = table.Open("mem:\\\\host.pdf", ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ);
    ASSERT_GT(handle, 0);
    char buffer[16] = {};
    EXPECT_EQ(table.Read(handle, buffer, sizeof(buffer)), 9);
    EXPECT_EQ(std::string(buffer), "%PDF-1.1\n");
    EXPECT_EQ(table.Close(handle), 0);
    EXPECT_EQ(table.Delete("mem://host.pdf", 0), 0);
    EXPECT_EQ(table.Open("mem://host.pdf", 0, 0, nullptr, 0), ZAMPDF_ERR_OPEN);
    functions.Free(document);
    dlclose(library);
}

}  // namespace
