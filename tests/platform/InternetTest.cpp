// The URL layer over libcurl against real servers on 127.0.0.1: downloads into the private
// cache, reads and positions from there, and every refusal (schemes, redirects, certificates,
// timeouts, sizes, broken transfers) leaving no cache entry behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/CurlTransfer.h"
#include "platform/Files.h"
#include "platform/Internet.h"
#include "platform/InternetCache.h"
#include "testkit/TestServers.h"

namespace {

using platform::InternetHandle;
using testservers::UrlTestBed;

std::string Document(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

std::string ReadAll(InternetHandle url, uint32_t piece = 32000) {
    std::string data;
    std::string buffer(piece, '\0');
    uint32_t read = 0;
    while (platform::InternetReadFile(url, &buffer[0], piece, &read) && read > 0) data.append(buffer, 0, read);
    return data;
}

class Internet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_module = platform::InternetLoad();
        UrlTestBed& bed = UrlTestBed::get();
        bed.serve("doc.bin", Document(100000, 1));
        bed.serve("small.bin", Document(5000, 2));
    }
    static void TearDownTestSuite() {
        platform::InternetRelease(m_module);
        UrlTestBed::release();
    }
    void SetUp() override {
        ASSERT_NE(m_module, nullptr) << "libcurl (" << platform::kCurlLibraryName << ") cannot be loaded";
        UrlTestBed::get().clearCache();
        unsetenv("ZAMPDF_CA_BUNDLE");
        platform::InternetOverrideTimeouts(0, 0);
        platform::InternetOverrideSpeedLimits(0, 0, 0);
        platform::InternetOverrideSizeLimit(0);
    }
    void TearDown() override {
        platform::InternetOverrideTimeouts(0, 0);
        platform::InternetOverrideSpeedLimits(0, 0, 0);
        platform::InternetOverrideSizeLimit(0);
        EXPECT_EQ(platform::InternetLiveHandles(), 0);
    }

    testservers::Server* http() {
        std::string error;
        testservers::Server* server = UrlTestBed::get().http(&error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }
    testservers::Server* https() {
        std::string error;
        testservers::Server* server = UrlTestBed::get().https(&error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }
    testservers::Server* ftp() {
        std::string error;
        testservers::Server* server = UrlTestBed::get().ftp(&error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }

    // The resource downloaded by an online session, or "" with the error of the failure.
    static std::string fetch(const std::string& url, uint32_t* error) {
        *error = 0;
        InternetHandle session = platform::InternetOpen("ZamFile", platform::kInternetOpenTypePreconfig, nullptr,
                                                        nullptr, 0);
        if (!session) {
            *error = platform::LastSystemError();
            return std::string();
        }
        InternetHandle handle = platform::InternetOpenUrl(session, url.c_str(), nullptr, 0, 0, 0);
        std::string data;
        if (handle) {
            data = ReadAll(handle);
        } else {
            *error = platform::LastSystemError();
        }
        platform::InternetCloseHandle(session);
        return data;
    }

    static platform::InternetModule m_module;
};

platform::InternetModule Internet::m_module = nullptr;

TEST(InternetCombine, ReferencesResolveAgainstTheBase) {
    struct Case {
        const char* base;
        const char* relative;
        const char* combined;
    };
    // The normal and abnormal examples of RFC 3986, section 5.4, and the cases a document name
    // meets: no base, a name with a scheme of its own, capitals.
    const char* base = "http://a/b/c/d;p?q";
    const Case cases[] = {
        {base, "g:h", "g:h"},          {base, "g", "http://a/b/c/g"},       {base, "./g", "http://a/b/c/g"},
        {base, "g/", "http://a/b/c/g/"}, {base, "/g", "http://a/g"},        {base, "//g", "http://g"},
        {base, "?y", "http://a/b/c/d;p?y"}, {base, "g?y", "http://a/b/c/g?y"}, {base, "#s", "http://a/b/c/d;p?q#s"},
        {base, "g#s", "http://a/b/c/g#s"}, {base, ";x", "http://a/b/c/;x"},  {base, "", "http://a/b/c/d;p?q"},
        {base, ".", "http://a/b/c/"},  {base, "./", "http://a/b/c/"},       {base, "..", "http://a/b/"},
        {base, "../g", "http://a/b/g"}, {base, "../..", "http://a/"},       {base, "../../g", "http://a/g"},
        {base, "../../../g", "http://a/g"}, {base, "/./g", "http://a/g"},   {base, "/../g", "http://a/g"},
        {base, "g.", "http://a/b/c/g."}, {base, "..g", "http://a/b/c/..g"}, {base, "./../g", "http://a/b/g"},
        {base, "g/./h", "http://a/b/c/g/h"}, {base, "g/../h", "http://a/b/c/h"},
        {"", "doc.pdf", "doc.pdf"},    {"", "/tmp/x y.pdf", "/tmp/x y.pdf"},
        {"ftp://h/dir/", "doc.pdf", "ftp://h/dir/doc.pdf"}, {"HTTP://H/a/b", "c.pdf", "HTTP://H/a/c.pdf"},
        {"http://h", "doc.pdf", "http://h/doc.pdf"}, {"http://h/a/", "HTTPS://o/x", "HTTPS://o/x"},
    };
    for (const Case& c : cases) {
        char buffer[1024];
        uint32_t length = sizeof(buffer);
        ASSERT_TRUE(platform::InternetCombineUrl(c.base, c.relative, buffer, &length, 0)) << c.base << " " << c.relative;
        EXPECT_STREQ(buffer, c.combined) << c.base << " + " << c.relative;
        EXPECT_EQ(length, std::strlen(c.combined));
    }
    char small[8];
    uint32_t length = sizeof(small);
    EXPECT_FALSE(platform::InternetCombineUrl("http://a/", "document.pdf", small, &length, 0));
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorInsufficientBuffer);
    EXPECT_EQ(length, sizeof("http://a/document.pdf")) << "the size needed, NUL included";
    length = 1024;
    char buffer[1024];
    EXPECT_FALSE(platform::InternetCombineUrl("/local/folder/", "doc.pdf", buffer, &length, 0))
        << "a base without a scheme is no URL";
}

TEST_F(Internet, ExportsTheSixCallsByName) {
    EXPECT_EQ(platform::InternetExport(m_module, "InternetOpenA"), reinterpret_cast<void*>(&platform::InternetOpen));
    EXPECT_EQ(platform::InternetExport(m_module, "InternetReadFile"), reinterpret_cast<void*>(&platform::InternetReadFile));
    for (const char* name : {"InternetOpenUrlA", "InternetSetFilePointer", "InternetCombineUrlA", "InternetCloseHandle"}) {
        EXPECT_NE(platform::InternetExport(m_module, name), nullptr) << name;
    }
    EXPECT_EQ(platform::InternetExport(m_module, "InternetWriteFile"), nullptr);
    EXPECT_EQ(platform::InternetExport(nullptr, "InternetOpenA"), nullptr);
}

TEST_F(Internet, HttpResourceIsDownloadedOnceThenReadAndPositionedFromTheCache) {
    testservers::Server* server = http();
    ASSERT_NE(server, nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    const std::string expected = Document(100000, 1);
    const std::string url = bed.httpUrl("/files/doc.bin");
    int before = server->requests("/files/doc.bin");

    InternetHandle offline = platform::InternetOpen("ZamFile", 0, nullptr, nullptr, platform::kInternetFlagOffline);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(platform::InternetOpenUrl(offline, url.c_str(), nullptr, 0, 0, 0), nullptr) << "not in the cache yet";
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorFileNotFound);
    EXPECT_EQ(server->requests("/files/doc.bin"), before) << "an offline session never asks the server";

    uint32_t error = 0;
    EXPECT_EQ(fetch(url, &error), expected);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(server->requests("/files/doc.bin"), before + 1);

    InternetHandle handle = platform::InternetOpenUrl(offline, url.c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(handle, 8192), expected);
    struct Seek {
        uint32_t from;
        int32_t distance;
        uint32_t method;
        uint32_t position;
    };
    const Seek seeks[] = {{5000, 0, platform::kFileBegin, 0},        {5000, -10, platform::kFileEnd, 99990},
                          {99990, -90, platform::kFileCurrent, 99900}, {0, 5000, platform::kFileBegin, 5000},
                          {5000, 7, platform::kFileCurrent, 5007},    {5000, 0, platform::kFileEnd, 100000},
                          {5000, 50, platform::kFileEnd, 100050}};
    for (const Seek& s : seeks) {
        ASSERT_EQ(platform::InternetSetFilePointer(handle, static_cast<int32_t>(s.from), nullptr, platform::kFileBegin, 0),
                  s.from);
        ASSERT_EQ(platform::InternetSetFilePointer(handle, s.distance, nullptr, s.method, 0), s.position)
            << s.distance << " from " << s.method;
        char bytes[16];
        uint32_t read = 0;
        ASSERT_TRUE(platform::InternetReadFile(handle, bytes, sizeof(bytes), &read));
        size_t at = std::min<size_t>(s.position, expected.size());
        ASSERT_EQ(read, std::min<size_t>(16, expected.size() - at));
        EXPECT_EQ(std::string(bytes, read), expected.substr(at, read));
    }
    EXPECT_EQ(platform::InternetSetFilePointer(handle, -1, nullptr, platform::kFileBegin, 0),
              platform::kInvalidSetFilePointer);
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorNegativeSeek);
    EXPECT_EQ(server->requests("/files/doc.bin"), before + 1) << "read and positioned from the cache";

    // A second URL handle of the same session reads the same bytes on its own position.
    InternetHandle second = platform::InternetOpenUrl(offline, url.c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReadAll(second), expected);
    EXPECT_TRUE(platform::InternetCloseHandle(second));
    EXPECT_FALSE(platform::InternetCloseHandle(second)) << "a closed handle is no handle";
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorInvalidHandle);
    // Closing the session closes the URL still open in it.
    EXPECT_TRUE(platform::InternetCloseHandle(offline));
    EXPECT_EQ(platform::InternetLiveHandles(), 0);
}

TEST_F(Internet, CacheFolderAndEntriesArePrivateAndEntriesAreWhole) {
    testservers::Server* server = http();
    ASSERT_NE(server, nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    const std::string url = bed.httpUrl("/files/small.bin");
    uint32_t error = 0;
    ASSERT_EQ(fetch(url, &error), Document(5000, 2)) << error;

    struct stat status {};
    ASSERT_EQ(stat(bed.cacheFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    const std::string entry = bed.cacheFolder() + "/" + platform::CacheEntryName(url);
    ASSERT_EQ(stat(entry.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(bed.cacheFiles(), 1) << "no temporary file is left";

    platform::CacheEntry opened;
    ASSERT_TRUE(platform::CacheOpenEntry(url, &opened));
    EXPECT_EQ(opened.size, 5000);
    close(opened.fd);
    EXPECT_FALSE(platform::CacheOpenEntry(url + "?other", &opened));

    // An entry that lost bytes, one of another URL under this name, and a stale one are not
    // served.
    std::string whole;
    {
        std::ifstream in(entry, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        whole = text.str();
    }
    ASSERT_EQ(truncate(entry.c_str(), static_cast<off_t>(whole.size() - 1)), 0);
    EXPECT_FALSE(platform::CacheOpenEntry(url, &opened)) << "a short entry";
    std::string forged = whole;
    forged.replace(forged.find("small.bin"), 9, "small.bim");
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << forged;
    chmod(entry.c_str(), 0600);
    EXPECT_FALSE(platform::CacheOpenEntry(url, &opened)) << "an entry of another URL";
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << whole;
    ASSERT_TRUE(platform::CacheOpenEntry(url, &opened));
    close(opened.fd);
    chmod(entry.c_str(), 0644);
    EXPECT_FALSE(platform::CacheOpenEntry(url, &opened)) << "an entry others can read";
    chmod(entry.c_str(), 0600);
    struct timeval old[2] = {{std::time(nullptr) - platform::kCacheFreshSeconds - 10, 0},
                             {std::time(nullptr) - platform::kCacheFreshSeconds - 10, 0}};
    ASSERT_EQ(utimes(entry.c_str(), old), 0);
    EXPECT_FALSE(platform::CacheOpenEntry(url, &opened)) << "a stale entry";
    int before = server->requests("/files/small.bin");
    ASSERT_EQ(fetch(url, &error), Document(5000, 2));
    EXPECT_EQ(server->requests("/files/small.bin"), before + 1) << "a stale entry is downloaded again";
    ASSERT_TRUE(platform::CacheOpenEntry(url, &opened));
    close(opened.fd);

    // A folder that others may read is made private again; one that is a link, or that belongs
    // to another user, is refused, and nothing is fetched into it.
    ASSERT_EQ(chmod(bed.cacheFolder().c_str(), 0755), 0);
    std::string folder;
    ASSERT_TRUE(platform::CacheFolder(&folder));
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        before = server->requests("/files/small.bin");
        EXPECT_EQ(fetch(url, &error), "");
        EXPECT_EQ(error, platform::kErrorAccessDenied);
        EXPECT_EQ(server->requests("/files/small.bin"), before) << "nothing is fetched without a private cache";
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    }
    bed.clearCache();
    const std::string elsewhere = bed.folder() + "/elsewhere";
    mkdir(elsewhere.c_str(), 0700);
    ASSERT_EQ(symlink(elsewhere.c_str(), bed.cacheFolder().c_str()), 0);
    EXPECT_FALSE(platform::CacheFolder(&folder)) << "a link in place of the folder";
    EXPECT_EQ(fetch(url, &error), "");
    EXPECT_EQ(error, platform::kErrorAccessDenied);
    unlink(bed.cacheFolder().c_str());
}

// Each failure of a download, its error, and no entry (complete or not) left in the cache.
TEST_F(Internet, FailedDownloadsLeaveNoEntry) {
    testservers::Server* server = http();
    ASSERT_NE(server, nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    platform::InternetOverrideTimeouts(5, 1);
    struct Case {
        std::string url;
        uint32_t error;
        const char* what;
        const char* reason;  // words of the reason set with the error
    };
    const Case cases[] = {
        {bed.httpUrl("/files/missing.bin"), platform::kErrorFileNotFound, "404", "HTTP status 404"},
        {bed.httpUrl("/loop"), platform::kErrorHttpRedirectFailed, "a redirect loop", "more than 10 redirects"},
        {bed.httpUrl("/cut/doc.bin"), platform::kErrorInternetConnectionAborted, "a server closing half way",
         "the body ended after 50000 bytes"},
        {bed.httpUrl("/long/small.bin"), platform::kErrorHttpInvalidServerResponse,
         "a body longer than its announced length", "longer than the 4999 bytes the server announced"},
        {bed.httpUrl("/stall/doc.bin"), platform::kErrorInternetTimeout, "a server stalling half way",
         "nothing was received for 1 seconds"},
        {bed.httpUrl("/silent"), platform::kErrorInternetTimeout, "a server that never answers",
         "nothing was received for 1 seconds"},
        {bed.httpUrl("/huge"), platform::kErrorFileTooLarge, "a length past 2 GiB", "larger than the limit"},
        {bed.httpUrl("/redirect?to=file:///etc/passwd"), platform::kErrorInternetUnrecognizedScheme,
         "a redirect to a local file", "a scheme that is not fetched"},
        {bed.httpUrl("/redirect?to=dict://127.0.0.1:1/x"), platform::kErrorInternetUnrecognizedScheme,
         "a redirect to another protocol", "a scheme that is not fetched"},
        {"http://127.0.0.1:1/doc.bin", platform::kErrorInternetCannotConnect, "no server", "refused the connection"},
    };
    for (const Case& c : cases) {
        uint32_t error = 0;
        EXPECT_EQ(fetch(c.url, &error), "") << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_NE(std::string(platform::LastErrorDetail()).find(c.reason), std::string::npos)
            << c.what << ": " << platform::LastErrorDetail();
        EXPECT_EQ(bed.cacheFiles(), 0) << c.what;
        platform::CacheEntry entry;
        EXPECT_FALSE(platform::CacheOpenEntry(c.url, &entry)) << c.what;
    }
    // The huge resource was refused from its length, before its bytes were taken.
    EXPECT_EQ(server->requests("/huge"), 1);

    // A resource without a length is stopped once it passes the limit.
    platform::InternetOverrideSizeLimit(4096);
    uint32_t error = 0;
    EXPECT_EQ(fetch(bed.httpUrl("/chunked/small.bin"), &error), "");
    EXPECT_EQ(error, platform::kErrorFileTooLarge);
    EXPECT_EQ(bed.cacheFiles(), 0);
    platform::InternetOverrideSizeLimit(5000);
    EXPECT_EQ(fetch(bed.httpUrl("/chunked/small.bin"), &error), Document(5000, 2)) << "exactly at the limit";
    EXPECT_EQ(fetch(bed.httpUrl("/files/doc.bin"), &error), "");
    EXPECT_EQ(error, platform::kErrorFileTooLarge) << "a declared length past the limit";
}

// A server whose connection is taken by the system but never answered: the TLS handshake is part
// of the connect phase, so only the connect timeout can end it (the stall timeout is a minute).
TEST_F(Internet, ConnectTimeoutEndsAHandshakeThatNeverCompletes) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    platform::InternetOverrideTimeouts(1, 60);
    uint32_t error = 0;
    EXPECT_EQ(fetch("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/doc.bin", &error), "");
    EXPECT_EQ(error, platform::kErrorInternetTimeout);
    EXPECT_EQ(UrlTestBed::get().cacheFiles(), 0);
    close(listener);
}

// A server that sends a byte now and then never stalls; the deadline and the minimum speed end
// its transfer, each with its own reason, and nothing is cached.
TEST_F(Internet, DeadlineAndMinimumSpeedEndADrippingServer) {
    ASSERT_NE(http(), nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    const std::string url = bed.httpUrl("/drip/small.bin");
    struct Case {
        long deadline, minSpeed, window;
        const char* reason;
    };
    const Case cases[] = {
        {1, 0, 0, "deadline of 1 seconds"},
        {0, 1000, 1, "slower than 1000 bytes a second over 1 seconds"},
    };
    for (const Case& c : cases) {
        platform::InternetOverrideSpeedLimits(c.deadline, c.minSpeed, c.window);
        uint32_t error = 0;
        EXPECT_EQ(fetch(url, &error), "") << c.reason;
        EXPECT_EQ(error, platform::kErrorInternetTimeout) << c.reason;
        EXPECT_NE(std::string(platform::LastErrorDetail()).find(c.reason), std::string::npos)
            << platform::LastErrorDetail();
        EXPECT_EQ(bed.cacheFiles(), 0) << c.reason;
    }
}

// The environment's settings replace the defaults; a value that is not a whole number is ignored.
TEST_F(Internet, DeadlineAndMinimumSpeedComeFromTheEnvironment) {
    ASSERT_NE(http(), nullptr);
    const std::string url = UrlTestBed::get().httpUrl("/drip/small.bin");
    setenv("ZAMPDF_URL_MIN_SPEED", "0", 1);
    setenv("ZAMPDF_URL_DEADLINE", "1", 1);
    uint32_t error = 0;
    EXPECT_EQ(fetch(url, &error), "");
    EXPECT_EQ(error, platform::kErrorInternetTimeout);
    EXPECT_NE(std::string(platform::LastErrorDetail()).find("deadline of 1 seconds"), std::string::npos)
        << platform::LastErrorDetail();
    setenv("ZAMPDF_URL_DEADLINE", "1x", 1);
    setenv("ZAMPDF_URL_MIN_SPEED", "-5", 1);
    platform::InternetOverrideTimeouts(0, 1);
    EXPECT_EQ(fetch(UrlTestBed::get().httpUrl("/stall/doc.bin"), &error), "");
    EXPECT_NE(std::string(platform::LastErrorDetail()).find("nothing was received for 1 seconds"), std::string::npos)
        << "the defaults stand: the stall ends it, not a deadline of 1 s: " << platform::LastErrorDetail();
    unsetenv("ZAMPDF_URL_DEADLINE");
    unsetenv("ZAMPDF_URL_MIN_SPEED");
}

// From https only https redirects are followed: a downgrade to http or ftp would hand the
// document to whoever sits on the path.
TEST_F(Internet, HttpsNeverFollowsARedirectToHttpOrFtp) {
    ASSERT_NE(https(), nullptr);
    ASSERT_NE(http(), nullptr);
    ASSERT_NE(ftp(), nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    setenv("ZAMPDF_CA_BUNDLE", bed.certificates().caCertificate.c_str(), 1);
    uint32_t error = 0;
    for (const std::string& target : {bed.httpUrl("/files/small.bin"), bed.ftpUrl("small.bin")}) {
        EXPECT_EQ(fetch(bed.httpsUrl("/redirect?to=" + target), &error), "") << target;
        EXPECT_EQ(error, platform::kErrorInternetUnrecognizedScheme) << target;
        EXPECT_NE(std::string(platform::LastErrorDetail()).find("only https after https"), std::string::npos)
            << platform::LastErrorDetail();
        EXPECT_EQ(bed.cacheFiles(), 0) << target;
    }
    EXPECT_EQ(fetch(bed.httpsUrl("/redirect?to=/files/small.bin"), &error), Document(5000, 2))
        << "an https redirect is followed: " << error;
}

TEST_F(Internet, OnlyHttpHttpsAndFtpAreFetched) {
    InternetHandle session = platform::InternetOpen("ZamFile", 0, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    for (const char* url : {"file:///etc/passwd", "dict://127.0.0.1/x", "gopher://127.0.0.1/", "/etc/passwd",
                            "http://127.0.0.1/a b", "http://127.0.0.1/a\r\nHost: x", "httpx://127.0.0.1/"}) {
        EXPECT_EQ(platform::InternetOpenUrl(session, url, nullptr, 0, 0, 0), nullptr) << url;
        EXPECT_EQ(platform::LastSystemError(), platform::kErrorInternetUnrecognizedScheme) << url;
    }
    EXPECT_EQ(UrlTestBed::get().cacheFiles(), 0);
    EXPECT_TRUE(platform::InternetCloseHandle(session));
}

TEST_F(Internet, RedirectsToOtherAllowedUrlsAreFollowed) {
    ASSERT_NE(http(), nullptr);
    ASSERT_NE(ftp(), nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    uint32_t error = 0;
    EXPECT_EQ(fetch(bed.httpUrl("/redirect?to=/files/small.bin"), &error), Document(5000, 2)) << error;
    EXPECT_EQ(fetch(bed.httpUrl("/redirect?to=" + bed.ftpUrl("small.bin")), &error), Document(5000, 2)) << error;
}

TEST_F(Internet, HttpsIsVerifiedAgainstTheTrustStoreOrTheNamedBundle) {
    testservers::Server* server = https();
    ASSERT_NE(server, nullptr);
    std::string startError;
    testservers::Server* other = UrlTestBed::get().otherHostHttps(&startError);
    ASSERT_NE(other, nullptr) << startError;
    UrlTestBed& bed = UrlTestBed::get();
    const std::string url = bed.httpsUrl("/files/small.bin");
    uint32_t error = 0;
    EXPECT_EQ(fetch(url, &error), "") << "the test CA is in no system trust store";
    EXPECT_EQ(error, platform::kErrorInternetSecInvalidCert);
    EXPECT_EQ(bed.cacheFiles(), 0);

    setenv("ZAMPDF_CA_BUNDLE", bed.certificates().caCertificate.c_str(), 1);
    EXPECT_EQ(fetch(url, &error), Document(5000, 2)) << error;
    EXPECT_EQ(fetch("https://127.0.0.1:" + std::to_string(other->port()) + "/files/small.bin", &error), "")
        << "a certificate of the CA for another host";
    EXPECT_EQ(error, platform::kErrorInternetSecInvalidCert);
    // A redirect to a local file is refused from https as from http.
    EXPECT_EQ(fetch(bed.httpsUrl("/redirect?to=file:///etc/passwd"), &error), "");
    EXPECT_EQ(error, platform::kErrorInternetUnrecognizedScheme);
}

TEST_F(Internet, FtpResourceIsDownloadedOnceAndReadForward) {
    testservers::Server* server = ftp();
    ASSERT_NE(server, nullptr);
    UrlTestBed& bed = UrlTestBed::get();
    const std::string url = bed.ftpUrl("doc.bin");
    int before = server->requests("doc.bin");
    uint32_t error = 0;
    EXPECT_EQ(fetch(url, &error), Document(100000, 1)) << error;
    EXPECT_EQ(server->requests("doc.bin"), before + 1);

    InternetHandle offline = platform::InternetOpen("ZamFile", 0, nullptr, nullptr, platform::kInternetFlagOffline);
    InternetHandle handle = platform::InternetOpenUrl(offline, url.c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(platform::InternetSetFilePointer(handle, 10, nullptr, platform::kFileBegin, 0),
              platform::kInvalidSetFilePointer);
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorInternetIncorrectHandleType);
    EXPECT_EQ(ReadAll(handle), Document(100000, 1));
    platform::InternetCloseHandle(offline);
    EXPECT_EQ(server->requests("doc.bin"), before + 1);

    // A password of the URL is never stored in the cache.
    std::string withPassword = "ftp://anonymous:s3cret@127.0.0.1:" + std::to_string(server->port()) + "/small.bin";
    EXPECT_EQ(fetch(withPassword, &error), Document(5000, 2)) << error;
    std::ifstream in(bed.cacheFolder() + "/" + platform::CacheEntryName(withPassword), std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str().find("s3cret"), std::string::npos);
    EXPECT_NE(stored.str().find("ftp://anonymous:*@127.0.0.1:"), std::string::npos);
    platform::CacheEntry opened;
    ASSERT_TRUE(platform::CacheOpenEntry(withPassword, &opened));
    close(opened.fd);
    EXPECT_FALSE(platform::CacheOpenEntry("ftp://anonymous:other@127.0.0.1:" + std::to_string(server->port()) +
                                              "/small.bin",
                                          &opened))
        << "another password is another entry";
    bed.clearCache();

    EXPECT_EQ(fetch(bed.ftpUrl("missing.bin"), &error), "");
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    EXPECT_EQ(bed.cacheFiles(), 0) << "no entry of a failed download";
}

}  // namespace
