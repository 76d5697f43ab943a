// URL names through the default I/O table: http, https and ftp resources from servers on
// 127.0.0.1, opened, read, positioned (ftp by reading and restarting) and refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/CurlTransfer.h"
#include "platform/Internet.h"
#include "platform/Module.h"
#include "support/IOLayer.h"
#include "support/Memory.h"
#include "support/TrackedFile.h"
#include "support/UrlSource.h"
#include "testkit/TestServers.h"
#include "zampdf.h"

namespace {

using testservers::UrlTestBed;

std::string Document(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

const std::string kDocument = Document(100000, 7);
const std::string kPdf = "%PDF-1.1\n" + std::string(70000, 'x') + "\ntrailer\n<< >>\n%%EOF\n";

class UrlSource : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UrlTestBed& bed = UrlTestBed::get();
        bed.serve("doc.bin", kDocument);
        bed.serve("doc.pdf", kPdf);
    }
    static void TearDownTestSuite() { UrlTestBed::release(); }
    void SetUp() override {
        UrlTestBed::get().clearCache();
        unsetenv("ZAMPDF_CA_BUNDLE");
        IOSetDefaultFunctions(&m_io);
    }
    void TearDown() override { EXPECT_EQ(platform::InternetLiveHandles(), 0); }

    testservers::Server* start(testservers::Server* (UrlTestBed::*which)(std::string*)) {
        std::string error;
        testservers::Server* server = (UrlTestBed::get().*which)(&error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }
    int32_t open(const std::string& name, const char* base = nullptr) {
        return m_io.Open(name.c_str(), ZAMPDF_FORMAT_PDF, 0, base, ZAMPDF_IO_READ);
    }
    std::string read(int32_t handle, int32_t count) {
        std::string data(static_cast<size_t>(count), '\0');
        int32_t got = m_io.Read(handle, &data[0], count);
        data.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return data;
    }

    IOFuncs m_io{};
};

TEST_F(UrlSource, HttpResourceIsReadAndPositionedAndNeverWritten) {
    testservers::Server* server = start(&UrlTestBed::http);
    ASSERT_NE(server, nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    int before = server->requests("/files/doc.bin");
    int32_t handle = open(bed.httpUrl("/files/doc.bin"));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 200000), kDocument);
    EXPECT_EQ(m_io.Read(handle, nullptr, 0), 0);
    EXPECT_EQ(m_io.Seek(handle, 0, 2), 100000);
    EXPECT_EQ(m_io.Seek(handle, -10, 2), 99990);
    EXPECT_EQ(read(handle, 100), kDocument.substr(99990));
    EXPECT_EQ(m_io.Seek(handle, 500, 0), 500);
    EXPECT_EQ(m_io.Seek(handle, -100, 1), 400);
    EXPECT_EQ(read(handle, 20), kDocument.substr(400, 20));
    EXPECT_EQ(m_io.Seek(handle, -1, 0), -1);
    EXPECT_EQ(m_io.Read(handle, nullptr, -5), -1);
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_ACCESS);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(server->requests("/files/doc.bin"), before + 1);

    // Opened again while the cache holds it: not fetched again. Capitals in the scheme are a URL
    // too (a name of its own in the cache).
    handle = open(bed.httpUrl("/files/doc.bin"));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 10), kDocument.substr(0, 10));
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(server->requests("/files/doc.bin"), before + 1);
    std::string upper = bed.httpUrl("/files/doc.bin");
    upper.replace(0, 4, "HTTP");
    handle = open(upper);
    ASSERT_GT(handle, 0) << upper;
    EXPECT_EQ(read(handle, 200000), kDocument);
    EXPECT_EQ(m_io.Close(handle), 0);
}

TEST_F(UrlSource, RelativeNamesAreCombinedWithTheBaseUrl) {
    ASSERT_NE(start(&UrlTestBed::http), nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    std::string base = bed.httpUrl("/files/");
    int32_t handle = open("doc.bin", base.c_str());
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 200000), kDocument);
    EXPECT_EQ(m_io.Close(handle), 0);
    std::string deeper = bed.httpUrl("/files/sub/page.html");
    handle = open("../doc.pdf", deeper.c_str());
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 200000), kPdf);
    EXPECT_EQ(m_io.Close(handle), 0);
    // A name with a scheme of its own keeps it; an empty base changes nothing.
    handle = open(bed.httpUrl("/files/doc.bin"), "ftp://127.0.0.1:1/");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(open("missing.bin", base.c_str()), ZAMPDF_ERR_OPEN);
}

TEST_F(UrlSource, RefusedUrlsFailTheOpenAndLeaveNothing) {
    ASSERT_NE(start(&UrlTestBed::http), nullptr);
    ASSERT_NE(start(&UrlTestBed::https), nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    for (const std::string& url : {bed.httpUrl("/files/missing.bin"), bed.httpUrl("/loop"), bed.httpUrl("/cut/doc.bin"),
                                   bed.httpsUrl("/files/doc.bin"), std::string("ftp://127.0.0.1:1/doc.bin")}) {
        EXPECT_EQ(open(url), ZAMPDF_ERR_OPEN) << url;
        EXPECT_EQ(bed.cacheFiles(), 0) << url;
    }
    // The cut download is refused each time: no entry of it is ever taken as complete.
    EXPECT_EQ(open(bed.httpUrl("/cut/doc.bin")), ZAMPDF_ERR_OPEN);
    setenv("ZAMPDF_CA_BUNDLE", bed.certificates().caCertificate.c_str(), 1);
    int32_t handle = open(bed.httpsUrl("/files/doc.bin"));
    ASSERT_GT(handle, 0) << "the named CA bundle verifies the test server";
    EXPECT_EQ(read(handle, 200000), kDocument);
    EXPECT_EQ(m_io.Close(handle), 0);
}

TEST_F(UrlSource, FtpSeeksByReadingAndRestarting) {
    testservers::Server* server = start(&UrlTestBed::ftp);
    ASSERT_NE(server, nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    int32_t handle = open(bed.ftpUrl("doc.bin"));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read(handle, 100), kDocument.substr(0, 100));
    EXPECT_EQ(m_io.Seek(handle, 0, 1), 100);
    // From the end before the size is known: read to the end, then restart and skip.
    EXPECT_EQ(m_io.Seek(handle, -100, 2), 99900);
    EXPECT_EQ(read(handle, 1000), kDocument.substr(99900));
    EXPECT_EQ(m_io.Seek(handle, 0, 2), 100000) << "the size is known now";
    // Backwards: a restart.
    EXPECT_EQ(m_io.Seek(handle, 10, 0), 10);
    EXPECT_EQ(read(handle, 10), kDocument.substr(10, 10));
    EXPECT_EQ(m_io.Seek(handle, 30, 1), 50);
    EXPECT_EQ(read(handle, 5), kDocument.substr(50, 5));
    EXPECT_EQ(m_io.Seek(handle, -25, 1), 30);
    EXPECT_EQ(read(handle, 5), kDocument.substr(30, 5));
    EXPECT_EQ(m_io.Seek(handle, 35, 0), 35) << "the position already reached";
    // Past the end: the end.
    EXPECT_EQ(m_io.Seek(handle, 250000, 0), 100000);
    EXPECT_EQ(m_io.Seek(handle, 20, 2), 100000);
    EXPECT_EQ(m_io.Seek(handle, -99990, 2), 10);
    EXPECT_EQ(read(handle, 3), kDocument.substr(10, 3));
    EXPECT_EQ(m_io.Write(handle, "x", 1), ZAMPDF_ERR_ACCESS);
    EXPECT_EQ(m_io.Close(handle), 0);
    EXPECT_EQ(server->requests("doc.bin"), 1) << "fetched once, every restart read from the cache";

    // A seek past the end before the size is known stops at the end too.
    handle = open(bed.ftpUrl("doc.bin"));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(m_io.Seek(handle, 30, 2), 100000);
    EXPECT_EQ(m_io.Close(handle), 0);
}

// A whole resource through the handle-level transfers of a tracked file over the default
// table, as the reader takes a file.
TEST_F(UrlSource, DocumentHandleReadsAUrlAsAFile) {
    ASSERT_NE(start(&UrlTestBed::http), nullptr);
    ASSERT_NE(start(&UrlTestBed::ftp), nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    for (const std::string& url : {bed.httpUrl("/files/doc.pdf"), bed.ftpUrl("doc.pdf")}) {
        SCOPED_TRACE(url);
        TrackedFile file{};
        IOSetDefaultFunctions(&file.ioTable);
        TrackedFile* document = &file;
        IOFuncs& table = file.ioTable;
        document->ioHandle = table.Open(url.c_str(), ZAMPDF_FORMAT_PDF, 0, nullptr, ZAMPDF_IO_READ);
        ASSERT_GT(document->ioHandle, 0);
        document->position = -1;
        document->fileLength = IOSeek(document, 0, 2);
        EXPECT_EQ(document->fileLength, static_cast<int32_t>(kPdf.size()));
        EXPECT_EQ(IOSeek(document, static_cast<int32_t>(kPdf.size()) - 30, 0), static_cast<int32_t>(kPdf.size()) - 30);
        char* tail = FileReadUntil(document, "%%EOF");
        ASSERT_NE(tail, nullptr);
        EXPECT_NE(std::strstr(tail, "trailer"), nullptr);
        MemFree(tail);
        EXPECT_EQ(IOSeek(document, 0, 0), 0);
        std::string whole(kPdf.size(), '\0');
        EXPECT_EQ(IOReadExact(document, &whole[0], static_cast<int32_t>(whole.size())), 0);
        EXPECT_EQ(whole, kPdf);
        EXPECT_EQ(IOReadExact(document, &whole[0], 1), ZAMPDF_ERR_SHORT_READ);
        EXPECT_EQ(IOWriteAll(document, "x", 1), ZAMPDF_ERR_ACCESS);
        EXPECT_EQ(table.Close(document->ioHandle), 0);
        document->ioHandle = -1;
    }
}

// Without libcurl URL names are local file names, and the library is looked for once in the
// process; each case runs in a process of its own.
void WithoutTheUrlLayer(const std::string& folder) {
    platform::ModuleOverride(platform::kCurlLibraryName, nullptr);
    IOFuncs io;
    IOSetDefaultFunctions(&io);
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    check(io.Open("http://127.0.0.1:1/doc.pdf", 0, 0, nullptr, 0) == ZAMPDF_ERR_OPEN, "http");
    check(io.Open("FTP://127.0.0.1:1/doc.pdf", 0, 0, nullptr, 0) == ZAMPDF_ERR_OPEN, "ftp");
    check(io.Open("doc.pdf", 0, 0, "http://127.0.0.1:1/", 0) == ZAMPDF_ERR_OPEN, "base URL");
    check(UrlLayerMissing(), "missing flag");
    check(platform::ModuleLoadAttempts(platform::kCurlLibraryName) == 1, "one attempt");
    // The name as a local path: the folder "http:" holds the file.
    check(chdir(folder.c_str()) == 0, "chdir");
    check(mkdir("http:", 0755) == 0, "mkdir");
    FILE* file = std::fopen("http:/doc.pdf", "wb");
    check(file != nullptr, "local file");
    if (file) {
        std::fputs("%PDF-1.1\n", file);
        std::fclose(file);
    }
    int32_t handle = io.Open("http://doc.pdf", 0, 0, nullptr, 0);
    check(handle > 0, "the local file of the URL's name");
    char buffer[9];
    check(io.Read(handle, buffer, 9) == 9 && std::memcmp(buffer, "%PDF-1.1\n", 9) == 0, "read locally");
    check(io.Close(handle) == 0, "close");
    check(platform::ModuleLoadAttempts(platform::kCurlLibraryName) == 1, "still one attempt");
    std::exit(failures == 0 ? 0 : 1);
}

TEST(UrlSourceWithoutCurl, UrlNamesAreLocalNamesAndTheLibraryIsLookedForOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/zampdf-nocurl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    EXPECT_EXIT(WithoutTheUrlLayer(folder), ::testing::ExitedWithCode(0), "");
    std::system(("rm -rf " + folder).c_str());
}

}  // namespace
