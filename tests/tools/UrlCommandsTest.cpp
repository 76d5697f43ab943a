// The tool on documents named by http, https and ftp URLs: the same results as on the local file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/TestServers.h"
#include "tools/zampdf/driver/UrlFile.h"

namespace zampdf {
namespace {

using testing::Quote;
using testing::RunTool;
using testing::TempDir;
using testservers::UrlTestBed;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(UrlCommands, InfoAndExtractOnUrlsGiveWhatTheyGiveOnTheLocalDocument) {
    UrlTestBed& bed = UrlTestBed::get();
    std::string error;
    ASSERT_NE(bed.http(&error), nullptr) << error;
    ASSERT_NE(bed.https(&error), nullptr) << error;
    ASSERT_NE(bed.ftp(&error), nullptr) << error;
    setenv("ZAMPDF_CA_BUNDLE", bed.certificates().caCertificate.c_str(), 1);
    TempDir dir;
    // The demo's pages: CCITT G4, JPEG gray and RGB, an 8-bit palette, orientation 6.
    testing::Outcome made = RunTool("demo " + Quote(dir.path()), dir);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    bed.serve("demo.pdf", testing::ReadText(dir.file("demo.pdf")));

    const std::string localName = dir.file("demo.pdf");
    testing::Outcome localInfo = RunTool("info " + Quote(localName), dir);
    testing::Outcome localJson = RunTool("info --json " + Quote(localName), dir);
    ASSERT_EQ(localInfo.exitCode, 0) << localInfo.err;
    ASSERT_EQ(localJson.exitCode, 0) << localJson.err;
    testing::Outcome local = RunTool("extract " + Quote(dir.file("demo.pdf")) + " " + Quote(dir.file("local")), dir);
    ASSERT_EQ(local.exitCode, 0) << local.err;
    std::vector<std::string> localFiles;
    for (const std::string& name : testing::FolderNames(dir.path())) {
        if (name.compare(0, 6, "local-") == 0) localFiles.push_back(name.substr(6));
    }
    ASSERT_EQ(localFiles.size(), 5u);

    const std::string urls[] = {bed.httpUrl("/files/demo.pdf"), bed.httpsUrl("/files/demo.pdf"), bed.ftpUrl("demo.pdf")};
    const char* roots[] = {"http", "https", "ftp"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(urls[i]);
        bed.clearCache();
        testing::Outcome info = RunTool("info " + Quote(urls[i]), dir);
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(Replaced(info.out, urls[i], localName), localInfo.out);
        testing::Outcome json = RunTool("info --json " + Quote(urls[i]), dir);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(Replaced(json.out, urls[i], localName), localJson.out);
        std::string root = dir.file(roots[i]);
        testing::Outcome outcome = RunTool("extract " + Quote(urls[i]) + " " + Quote(root), dir);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(Replaced(outcome.out, root, dir.file("local")), local.out);
        EXPECT_EQ(Replaced(outcome.err, root, dir.file("local")), local.err);
        for (const std::string& file : localFiles) {
            EXPECT_EQ(testing::ReadFile(root + "-" + file), testing::ReadFile(dir.file("local-" + file))) << file;
        }
    }
    // A document that is not there: the driver's open fails, and the tool says so.
    testing::Outcome missing = RunTool("info " + Quote(bed.httpUrl("/files/missing.pdf")), dir);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
    UrlTestBed::release();
}


// A URL with a user name and password: what the tool prints never holds the password, and a
// failed download tells its reason in words after the driver's code.
TEST(UrlCommands, FailuresTellTheirReasonAndNoOutputShowsAPassword) {
    UrlTestBed& bed = UrlTestBed::get();
    std::string error;
    ASSERT_NE(bed.http(&error), nullptr) << error;
    TempDir dir;
    testing::Outcome made = RunTool("demo " + Quote(dir.path()), dir);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    bed.serve("demo.pdf", testing::ReadText(dir.file("demo.pdf")));
    auto withPassword = [](const std::string& url) { return Replaced(url, "http://", "http://reader:s3cret@"); };

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case failures[] = {
        {"/files/missing.pdf", "the server answered with HTTP status 404"},
        {"/loop", "more than 10 redirects"},
        {"/redirect?to=file:///etc/passwd", "a scheme that is not fetched"},
    };
    for (const Case& c : failures) {
        testing::Outcome outcome = RunTool("info " + Quote(withPassword(bed.httpUrl(c.path))), dir);
        EXPECT_EQ(outcome.exitCode, 2) << c.path;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("driver error -"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("http://***@127.0.0.1"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("s3cret"), std::string::npos) << outcome.err;
    }
    const std::string url = withPassword(bed.httpUrl("/files/demo.pdf"));
    for (const char* command : {"info ", "info --json ", "extract "}) {
        testing::Outcome outcome = RunTool(command + Quote(url) + (command[0] == 'e' ? " " + Quote(dir.file("x")) : ""), dir);
        EXPECT_EQ(outcome.exitCode, 0) << command << outcome.err;
        EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos) << command << outcome.out;
        EXPECT_EQ(outcome.err.find("s3cret"), std::string::npos) << command << outcome.err;
    }
    UrlTestBed::release();
}

TEST(UrlCommands, CredentialsAreTakenOutOfEveryUrlInAText) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"cannot open http://u:p@host/a.pdf: no", "cannot open http://***@host/a.pdf: no"},
        {"https://user@host:8443/x", "https://***@host:8443/x"},
        {"ftp://a:b@h/f and http://c:d@i/g?x=1@2", "ftp://***@h/f and http://***@i/g?x=1@2"},
        {"http://host/path@not-a-user", "http://host/path@not-a-user"},
        {"no url here: a@b", "no url here: a@b"},
        {"http://:@h/", "http://***@h/"},
        {"http://", "http://"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutCredentials(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace zampdf
