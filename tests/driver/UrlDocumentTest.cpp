// Documents opened from http, https and ftp URLs through the exports read as the same file does
// from the disk: the same page count, page tags and page bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/TestServers.h"
#include "tests/writer/WriterTestSupport.h"
#include "zampdf.h"

namespace {

using testservers::UrlTestBed;

// The driver's view of a document: its page count, and per page the tags a host reads and the
// bytes ZamPdfPageRead delivers; the failure instead when a step fails.
std::string DocumentSummary(const std::string& name) {
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return "no document";
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, name.c_str());
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    std::string summary;
    int32_t result = ZamPdfDocOpen(document);
    if (result != 0) {
        ZamPdfFree(document);
        return "open: " + std::to_string(result);
    }
    int32_t count = ZamPdfDocPageCount(document);
    summary = "pages " + std::to_string(count) + "\n";
    for (int32_t number = 1; number <= count; ++number) {
        ZamPdfPage* page = nullptr;
        result = ZamPdfPageOpen(document, &page, number, 0);
        if (result < 0) {
            summary += "page open: " + std::to_string(result) + "\n";
            continue;
        }
        for (int32_t id : {ZAMPDF_TAG_WIDTH, ZAMPDF_TAG_HEIGHT, ZAMPDF_TAG_BITS_PER_SAMPLE, ZAMPDF_TAG_COMPRESSION,
                           ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_TAG_X_RESOLUTION, ZAMPDF_TAG_ORIENTATION}) {
            int32_t value = -1;
            if (ZamTag* tag = TagListFind(ZamPdfPageTags(page), id)) TagGetValue(tag, &value);
            summary += std::to_string(id) + "=" + std::to_string(value) + " ";
        }
        std::string bytes;
        char piece[777];
        int32_t got = 0;
        while ((got = ZamPdfPageRead(page, piece, sizeof(piece))) > 0) bytes.append(piece, static_cast<size_t>(got));
        summary += "\ndata " + bytes + "\nend " + std::to_string(got) + " " + std::to_string(ZamPdfError(document)) + "\n";
        ZamPdfPageClose(page);
    }
    ZamPdfFree(document);
    return summary;
}

class UrlDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Three pages written by the driver to a served file.
        UrlTestBed& bed = UrlTestBed::get();
        ZamPdfDoc* document = nullptr;
        ASSERT_EQ(ZamPdfNew(&document), 0);
        std::string path = bed.served("pages.pdf");
        TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str());
        TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_OPEN_CREATE | ZAMPDF_IO_READ_WRITE);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        writertest::PageInput g4;
        g4.width = 1700;
        g4.height = 2200;
        g4.resolution = 200;
        g4.pieces = {std::string(5000, '\x55'), "G4 end"};
        ASSERT_EQ(writertest::WritePage(document, g4), 0);
        writertest::PageInput flate;
        flate.width = 300;
        flate.height = 200;
        flate.bits = 8;
        flate.photometric = 1;
        flate.compression = ZAMPDF_COMPRESSION_FLATE;
        flate.orientation = 6;
        flate.pieces = {std::string(40000, '\x0f')};
        ASSERT_EQ(writertest::WritePage(document, flate), 0);
        g4.pieces = {"third page"};
        ASSERT_EQ(writertest::WritePage(document, g4), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
        ZamPdfFree(document);
    }
    static void TearDownTestSuite() { UrlTestBed::release(); }
    void SetUp() override {
        UrlTestBed::get().clearCache();
        unsetenv("ZAMPDF_CA_BUNDLE");
    }
};

TEST_F(UrlDocument, HttpHttpsAndFtpDocumentsReadAsTheLocalFile) {
    UrlTestBed& bed = UrlTestBed::get();
    std::string error;
    ASSERT_NE(bed.http(&error), nullptr) << error;
    ASSERT_NE(bed.https(&error), nullptr) << error;
    ASSERT_NE(bed.ftp(&error), nullptr) << error;
    setenv("ZAMPDF_CA_BUNDLE", bed.certificates().caCertificate.c_str(), 1);
    const std::string local = DocumentSummary(bed.served("pages.pdf"));
    ASSERT_EQ(local.compare(0, 8, "pages 3\n"), 0) << local.substr(0, 200);
    EXPECT_NE(local.find("256=1700 257=2200 258=1 259=4 262=0 282=200 274=1 \ndata " + std::string(5000, '\x55') +
                         "G4 end\nend -1 -4522\n"),
              std::string::npos)
        << "the first page as written";
    EXPECT_NE(local.find("\ndata " + std::string(40000, '\x0f') + "\nend -1 -4522\n"), std::string::npos)
        << "the Flate page as written";
    for (const std::string& url :
         {bed.httpUrl("/files/pages.pdf"), bed.httpsUrl("/files/pages.pdf"), bed.ftpUrl("pages.pdf")}) {
        EXPECT_EQ(DocumentSummary(url), local) << url;
    }
    // Twice in a row from the cache, and a missing document refused.
    EXPECT_EQ(DocumentSummary(bed.ftpUrl("pages.pdf")), local);
    EXPECT_EQ(DocumentSummary(bed.httpUrl("/files/missing.pdf")).compare(0, 6, "open: "), 0);
}


// A failed open leaves its reason in the document's error text tag; a later open of the same
// handle that succeeds empties it.
TEST_F(UrlDocument, AFailedOpenTellsItsReasonInTheErrorTextTag) {
    UrlTestBed& bed = UrlTestBed::get();
    std::string error;
    ASSERT_NE(bed.http(&error), nullptr) << error;
    auto errorText = [](ZamPdfDoc* document) {
        char text[300] = {};
        ZamTag* tag = TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_ERROR_TEXT);
        if (!tag) return std::string("no tag");
        TagGetValues(tag, 0, ZAM_ASCII, sizeof text - 1, text);
        return std::string(text);
    };
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    EXPECT_EQ(errorText(document), "no tag");
    auto open = [&](const std::string& name) {
        TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, name.c_str());
        TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
        return ZamPdfDocOpen(document);
    };
    EXPECT_LT(open(bed.httpUrl("/files/missing.pdf")), 0);
    EXPECT_EQ(errorText(document), "the server answered with HTTP status 404");
    EXPECT_LT(open(bed.httpUrl("/loop")), 0);
    EXPECT_EQ(errorText(document), "more than 10 redirects (a redirect loop)");
    EXPECT_LT(open("/no/such/folder/file.pdf"), 0);
    EXPECT_EQ(errorText(document), "") << "a local file's failure has no words beyond its code";
    EXPECT_LT(open(bed.httpUrl("/files/missing.pdf")), 0);
    EXPECT_EQ(open(bed.httpUrl("/files/pages.pdf")), 0);
    EXPECT_EQ(errorText(document), "");
    EXPECT_EQ(ZamPdfDocPageCount(document), 3);
    ZamPdfFree(document);
}

}  // namespace
