// Whole files written through the driver, compared byte for byte with the layout of the PDF
// templates: one page, two pages, palettes, orientations, small images, data in pieces, the
// information dictionary, and the open and close of new documents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Memory.h"
#include "handle/ZamPdfDoc.h"
#include "testkit/LocalTime.h"
#include "tests/writer/WriterTestSupport.h"

namespace {

using testtime::PdfDateText;
using writertest::ExpectedFile;
using writertest::ExpectedPage;
using writertest::MemoryDocument;
using writertest::PageInput;
using writertest::WritePage;

// The information dictionary's values after the creation date.
struct Information {
    std::string creator, title, author, subject, keywords;
};

// The whole file of a new document with these pages, in this order: their objects, then the
// information dictionary, the catalog and the root that the first page reserved.
std::string NewDocumentFile(const std::vector<ExpectedPage>& pages, const Information& values = {}) {
    ExpectedFile expected;
    std::vector<int> kids;
    for (const ExpectedPage& page : pages) kids.push_back(expected.page(page));
    const int root = kids.front() + 3;
    const int information = pages.size() == 1 ? root + 1 : kids.back() + 3;
    expected.information(information, PdfDateText(writertest::kFixedTime), values.creator, values.title,
                         values.author, values.subject, values.keywords);
    expected.catalog(information + 1, root);
    expected.pagesNode(root, static_cast<int>(kids.size()), kids);
    expected.finish(information + 2, information + 1, information);
    return expected.bytes;
}

std::string OnePageFile(const ExpectedPage& page = ExpectedPage()) { return NewDocumentFile({page}); }

TEST(DocumentWrite, OneGroup4PageIsTheFileOfTheTemplates) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    EXPECT_EQ(document.get()->nextObjectNumber, 10) << "the next page starts at 10";
    EXPECT_EQ(document.get()->pagesObject, 9);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    EXPECT_EQ(document.contents(), OnePageFile());

    const std::string file = document.contents();
    EXPECT_NE(file.find("6 0 obj\n<</Type /Page\n/Parent 9 0 R\n/Resources<</XObject<</Im00000001 4 0 R>>"),
              std::string::npos);
    EXPECT_NE(file.find("9 0 obj\n<< /Type /Pages\n/Count 1\n/Kids [ 6 0 R\n]"), std::string::npos);
    EXPECT_NE(file.find("/Parent 9 0 R\n"), std::string::npos);
    EXPECT_NE(file.find("/DecodeParms <</K -1 /Columns     2550 >>"), std::string::npos);
    EXPECT_NE(file.find("8 0 obj\n33\nendobj\n"), std::string::npos);
    EXPECT_NE(file.find("xref\n0 12\n0000000001 65535 f \n0000000002 00000 f \n0000000003 00000 f \n"
                        "0000000000 00000 f \n0000000009 00000 n \n"),
              std::string::npos);
    EXPECT_NE(file.find("/Size 12\n/Root 11 0 R\n/Info 10 0 R>>"), std::string::npos);
    EXPECT_EQ(ZamPdfError(document), 0);
}

TEST(DocumentWrite, TwoPagesShareTheRootReservedByTheFirst) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    PageInput second;
    second.pieces = {"SECOND PAGE"};
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    ASSERT_EQ(WritePage(document, second), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document), 2);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    ExpectedPage page2;
    page2.image = 10;
    page2.index = 2;
    page2.data = "SECOND PAGE";
    const std::string file = document.contents();
    EXPECT_EQ(file, NewDocumentFile({ExpectedPage(), page2}));
    EXPECT_NE(file.find("12 0 obj\n<</Type /Page\n/Parent 9 0 R\n"), std::string::npos);
    EXPECT_NE(file.find("16 0 obj\n<</Type /Catalog\n/Pages 9 0 R>>"), std::string::npos);
    EXPECT_NE(file.find("9 0 obj\n<< /Type /Pages\n/Count 2\n/Kids [ 6 0 R\n 12 0 R\n]"), std::string::npos);
    EXPECT_NE(file.find("/Size 17\n/Root 16 0 R\n/Info 15 0 R>>"), std::string::npos);
}

// Palette values of ZAMPDF_TAG_COLOR_MAP (all red, all green, all blue, 16 bits each) and the
// palette bytes they must become (RGB triples of the high bytes).
struct Palette {
    std::vector<uint16_t> tag;
    std::string bytes;
};

Palette MakePalette(int colors) {
    Palette palette;
    palette.tag.resize(3 * colors);
    for (int j = 0; j < colors; ++j) {
        const int rgb[3] = {j & 255, 255 - (j & 255), (j * 7) & 255};
        for (int p = 0; p < 3; ++p) {
            palette.tag[p * colors + j] = static_cast<uint16_t>(rgb[p] * 256 + 0x5A);  // the low byte is dropped
            palette.bytes += static_cast<char>(rgb[p]);
        }
    }
    return palette;
}

TEST(DocumentWrite, PaletteImagesCarryTheirPaletteObject) {
    struct Case {
        const char* name;
        int32_t bits, compression, colors, templateNumber;
    };
    const Case cases[] = {{"8-bit LZW", 8, ZAMPDF_COMPRESSION_LZW, 256, 7},
                          {"4-bit Flate", 4, ZAMPDF_COMPRESSION_FLATE, 16, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDocument document;
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        Palette palette = MakePalette(c.colors);
        PageInput input;
        input.width = 300;
        input.height = 150;
        input.resolution = 100;
        input.bits = c.bits;
        input.compression = c.compression;
        input.photometric = 3;
        input.colorMap = palette.tag;
        input.pieces = {std::string("PALETTE\0DATA", 12)};
        ASSERT_EQ(WritePage(document, input), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);

        ExpectedPage page;
        page.templateNumber = c.templateNumber;
        page.width = 300;
        page.height = 150;
        page.data = input.pieces[0];
        page.palette = palette.bytes;
        page.parent = 10;
        page.procSet = "/ImageI";
        page.boxWidth = 216;
        page.boxHeight = 108;
        page.matrix[0] = 216;
        page.matrix[3] = 108;
        EXPECT_EQ(palette.bytes.size(), c.bits == 4 ? 48u : 768u);
        EXPECT_EQ(document.contents(), OnePageFile(page));
        EXPECT_NE(document.contents().find(writertest::Format("6 0 obj\n<</Length %zu>>\nstream\n", palette.bytes.size())),
                  std::string::npos)
            << "the palette is object I + 2";
        EXPECT_NE(document.contents().find("7 0 obj\n<</Type /Page\n/Parent 10 0 R\n"), std::string::npos);
    }
}

TEST(DocumentWrite, OrientationResolutionAndSmallImagesPlaceThePage) {
    struct Case {
        const char* name;
        int32_t width, height, resolution, orientation;
        long long boxWidth, boxHeight;
        long long matrix[6];
    };
    const Case cases[] = {
        {"orientation 6 at 200 dpi", 1700, 2200, 200, 6, 792, 612, {0, -612, -792, 0, 792, 612}},
        {"100 x 100 at 300 dpi", 100, 100, 300, 1, 72, 72, {24, 0, 0, 24, 0, 0}},
        {"orientation 3", 2550, 3300, 300, 3, 612, 792, {-612, 0, 0, -792, 612, 792}},
        {"orientation 8", 2550, 3300, 300, 8, 792, 612, {0, 612, 792, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDocument document;
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        PageInput input;
        input.width = c.width;
        input.height = c.height;
        input.resolution = c.resolution;
        input.orientation = c.orientation;
        ASSERT_EQ(WritePage(document, input), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);

        ExpectedPage page;
        page.width = c.width;
        page.height = c.height;
        page.boxWidth = c.boxWidth;
        page.boxHeight = c.boxHeight;
        std::copy(c.matrix, c.matrix + 6, page.matrix);
        EXPECT_EQ(document.contents(), OnePageFile(page));
    }
}

TEST(DocumentWrite, DataInPiecesArrivesInOrderAndTheLengthIsTheirSum) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    PageInput input;
    input.compression = ZAMPDF_COMPRESSION_JPEG;
    input.bits = 8;
    input.samples = 3;
    input.photometric = 2;
    input.pieces = {"\xFF\xD8JFIF", "", "middle", std::string(70000, 'x'), "\xFF\xD9"};
    ASSERT_EQ(WritePage(document, input), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    ExpectedPage page;
    page.templateNumber = 9;
    page.data.clear();
    for (const std::string& piece : input.pieces) page.data += piece;
    page.procSet = "/ImageC";
    EXPECT_EQ(document.contents(), OnePageFile(page));
    EXPECT_NE(document.contents().find("5 0 obj\n70014\nendobj\n"), std::string::npos);
}

TEST(DocumentWrite, TheFinalDictionaryTakesTheSizeKnownOnlyAtClose) {
    // A host that learns the height only after the data (a scanner) sets it before the close.
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    writertest::SetTag(page, ZAMPDF_TAG_HEIGHT, 1);
    ASSERT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
    writertest::SetTag(page, ZAMPDF_TAG_HEIGHT, 3300);
    ASSERT_EQ(ZamPdfPageClose(page), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    EXPECT_EQ(document.contents(), OnePageFile());
}

TEST(DocumentWrite, AttributesChangedAfterTheFirstWriteKeepTheDictionaryTrueToTheData) {
    // Samples per pixel and photometric interpretation are to stay as the first write saw them;
    // a host that changes them anyway gets the dictionary of the first write, which matches the
    // objects that write made (no palette), and nothing else in the file is overwritten.
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 2, ZAMPDF_PAGE_INSERT), 0);
    PageInput gray;
    gray.compression = ZAMPDF_COMPRESSION_FLATE;
    gray.bits = 8;
    gray.photometric = 1;
    ASSERT_EQ(writertest::SetPageTags(page, gray), 0);
    ASSERT_EQ(ZamPdfPageWrite(page, "FLATE", 5), 5);
    writertest::SetTag(page, ZAMPDF_TAG_PHOTOMETRIC, 3);
    writertest::SetTag(page, ZAMPDF_TAG_SAMPLES_PER_PIXEL, 3);
    ASSERT_EQ(ZamPdfPageClose(page), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    ExpectedPage second;
    second.image = 10;
    second.index = 2;
    second.templateNumber = 14;
    second.data = "FLATE";
    second.procSet = "/ImageI";
    EXPECT_EQ(document.contents(), NewDocumentFile({ExpectedPage(), second}));
}

TEST(DocumentWrite, FreeingAnOpenDocumentFinishesIt) {
    testio::Reset();
    platform::ProcessOverrideTime(true, writertest::kFixedTime);
    platform::ProcessOverrideCommandLine("");
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    IOFuncs table = testio::Table();
    ZamPdfSetIOFns(document, &table);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "freed.pdf");
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
    EXPECT_EQ(ZamPdfFree(document), 0);
    platform::ProcessOverrideTime(false, 0);
    platform::ProcessOverrideCommandLine(nullptr);

    EXPECT_EQ(testio::Contents("freed.pdf"), OnePageFile());
    EXPECT_EQ(testio::Calls().closes, 1);
}

TEST(DocumentWrite, InformationValuesAreWrittenAsLiteralStrings) {
    struct Case {
        const char* name;
        const char* commandLine;
        const char* title;
        const char* author;
        std::string creator, titleOut, authorOut;
    };
    const std::string longTitle(300, 'T');
    const Case cases[] = {
        {"plain texts stay as they are", "scan.exe", "Plain Title (draft)", "A. Author", "scan.exe",
         "Plain Title (draft)", "A. Author"},
        {"backslashes, stray parentheses and CR are escaped", "C:\\Scan\\X.EXE", "C:\\dir\\(x", "a)b\rc(",
         "C:\\\\Scan\\\\X.EXE", "C:\\\\dir\\\\\\(x", "a\\)b\\rc\\("},
        {"a command line with arguments gives no creator", "x.exe --batch", "", "", "", "", ""},
        {"an injected object stays inside its string", "", ") >>\nendobj\n99 0 obj\n(", "", "",
         "\\) >>\nendobj\n99 0 obj\n\\(", ""},
        {"a title is cut at 255 characters", "", longTitle.c_str(), "", "", std::string(255, 'T'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDocument document;
        platform::ProcessOverrideCommandLine(c.commandLine);
        document.setText(ZAMPDF_TAG_WRITE_TITLE, c.title);
        document.setText(ZAMPDF_TAG_WRITE_AUTHOR, c.author);
        document.setText(ZAMPDF_TAG_WRITE_SUBJECT, "Subject");
        document.setText(ZAMPDF_TAG_WRITE_KEYWORDS, "k1 k2");
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ASSERT_EQ(WritePage(document, PageInput()), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);

        EXPECT_EQ(document.contents(),
                  NewDocumentFile({ExpectedPage()}, {c.creator, c.titleOut, c.authorOut, "Subject", "k1 k2"}));
    }
}

TEST(DocumentWrite, TheCreationDateIsThePdfDateOfTheLocalTimeWithItsOffset) {
    struct Case {
        const char* zone;
        int64_t seconds;
        const char* date;
    };
    // 7 January 2002, 09:05:03 UTC, and 1 January 2002, 02:00:00 UTC.
    const Case cases[] = {
        {"UTC0", 1010394303, "D:20020107090503+00'00'"},
        {"CET-1", 1010394303, "D:20020107100503+01'00'"},
        {"IST-5:30", 1010394303, "D:20020107143503+05'30'"},
        {"NST3:30", 1010394303, "D:20020107053503-03'30'"},
        // West of Greenwich the local day, month and year are still those before.
        {"EST5", 1009850400, "D:20011231210000-05'00'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        testtime::TimeZone zone(c.zone);
        MemoryDocument document;
        platform::ProcessOverrideTime(true, c.seconds);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ASSERT_EQ(WritePage(document, PageInput()), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
        const std::string entry = std::string("/CreationDate (") + c.date + ")\n/Producer";
        EXPECT_NE(document.contents().find(entry), std::string::npos);
        EXPECT_EQ(PdfDateText(c.seconds), c.date);
    }
}

TEST(DocumentOpen, CreatesAFileHoldingOnlyTheHeader) {
    MemoryDocument document;
    ZamTag* format = TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FORMAT);
    TagSetValue(format, ZAMPDF_FORMAT_PDF);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    EXPECT_EQ(document.contents(), "%PDF-1.1\n");
    EXPECT_EQ(ZamPdfDocPageCount(document), 0);
    int32_t value = 0;
    TagGetValue(format, &value);
    EXPECT_EQ(value, ZAMPDF_FORMAT_PDF);
    EXPECT_EQ(document.get()->nextObjectNumber, 4);
    EXPECT_TRUE(document.get()->created);
    EXPECT_FALSE(document.get()->foreignFile);
    // Without pages the created file is deleted again at close.
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_FALSE(document.exists());
    EXPECT_EQ(document.get()->ioHandle, -1);
    // A second close finds no file and does nothing.
    int32_t deletes = testio::Calls().deletes, closes = testio::Calls().closes;
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(testio::Calls().deletes, deletes);
    EXPECT_EQ(testio::Calls().closes, closes);
}

TEST(DocumentOpen, FlagsFormatAndRefusalDecideWhetherAFileIsCreated) {
    struct Case {
        const char* name;
        int32_t flags, format, refuse;
        bool existing;
        int32_t result;
        int32_t opens, creates, closes;
        const char* contentsAfter;  // null: the file does not exist
    };
    const Case cases[] = {
        {"no existing file without the create bit", 0x20002, ZAMPDF_FORMAT_PDF, 0, false, ZAMPDF_ERR_OPEN, 0, 0, 0,
         nullptr},
        {"missing file, no create bit", 0x00002, ZAMPDF_FORMAT_PDF, 0, false, ZAMPDF_ERR_OPEN, 1, 0, 0, nullptr},
        {"not opening replaces an existing file", 0x30002, ZAMPDF_FORMAT_PDF, 0, true, 0, 0, 1, 0, "%PDF-1.1\n"},
        {"another format cannot be created", 0x10002, 0, 0, false, ZAMPDF_ERR_FORMAT, 1, 0, 0, nullptr},
        {"refused by tag 2329", 0x10002, ZAMPDF_FORMAT_PDF, 1, true, ZAMPDF_ERR_FORMAT, 0, 0, 0, "old bytes"},
        {"an existing file is left to the reader", 0x10002, ZAMPDF_FORMAT_PDF, 0, true, ZAMPDF_ERR_FORMAT, 1, 0, 1,
         "old bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDocument document;
        if (c.existing) testio::SetContents("out.pdf", "old bytes");
        document.setTag(ZAMPDF_TAG_OPEN_FLAGS, c.flags);
        document.setTag(ZAMPDF_TAG_FORMAT, c.format);
        if (c.refuse) {
            ZamTag* refuse = TagCreate(ZAMPDF_TAG_REFUSE_OPEN, ZAM_LONG, 0);
            TagSetValue(refuse, c.refuse);
            TagListAdd(ZamPdfDocTags(document), refuse);
        }
        EXPECT_EQ(ZamPdfDocOpen(document), c.result);
        EXPECT_EQ(ZamPdfError(document), c.result);
        EXPECT_EQ(testio::Calls().opens, c.opens);
        EXPECT_EQ(testio::Calls().creates, c.creates);
        EXPECT_EQ(testio::Calls().closes, c.closes) << "every file a failing open got is closed again";
        if (c.contentsAfter) {
            EXPECT_EQ(document.contents(), c.contentsAfter);
        } else {
            EXPECT_FALSE(document.exists());
        }
    }
}

TEST(DocumentOpen, AFailingHeaderWriteDeletesTheCreatedFile) {
    MemoryDocument document;
    testio::FailWriteAt(1);
    EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    EXPECT_FALSE(document.exists());
    EXPECT_EQ(document.get()->ioHandle, -1);
    EXPECT_EQ(testio::Calls().writes, 1) << "nothing is finished for a failed open";
}

TEST(DocumentOpen, ANameTooLongToKeepIsRefusedAndNoOtherFileIsTouched) {
    const std::string longName = "/tmp/" + std::string(600, 'n') + ".pdf";
    MemoryDocument document(longName.c_str());
    testio::SetContents(longName.substr(0, 511), "someone else's file");
    testio::SetContents(longName.substr(0, 260), "another one");
    EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(testio::Calls().creates, 0);
    EXPECT_EQ(testio::Calls().deletes, 0);
    EXPECT_EQ(testio::Contents(longName.substr(0, 511)), "someone else's file");
    EXPECT_EQ(testio::Contents(longName.substr(0, 260)), "another one");
}

TEST(DocumentOpen, ALongNameThatFitsIsDeletedUnderItsWholeName) {
    // A created file without pages is deleted under the name it was created with, not a cut one.
    const std::string name = "/tmp/" + std::string(400, 'n') + ".pdf";
    MemoryDocument document(name.c_str());
    testio::SetContents(name.substr(0, 260), "a file with the first 260 characters as its name");
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    EXPECT_TRUE(document.exists());
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_FALSE(document.exists());
    EXPECT_EQ(testio::Contents(name.substr(0, 260)), "a file with the first 260 characters as its name");
}

TEST(DocumentClose, PagesStillOpenAreFinishedBeforeTheTable) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(document.get()->openPages.next, &document.get()->openPages);

    // The file is the one-page file, as if the host had closed its page itself.
    EXPECT_EQ(document.contents(), OnePageFile());
}

TEST(DocumentClose, ARootCountsOnlyThePagesInTheList) {
    // A page opened and closed without data, and one written unlisted, add no kid to the root.
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    ZamPdfPage* empty = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &empty, 2, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageClose(empty), 0);
    EXPECT_EQ(document.get()->pageCount, 2);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_NE(document.contents().find("9 0 obj\n<< /Type /Pages\n/Count 1\n/Kids [ 6 0 R\n]\n>>\nendobj\n"),
              std::string::npos);
}

TEST(PageWrite, AnUnknownCompressionFailsTheFirstWriteAndWritesNothing) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    const std::string before = document.contents();
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 2, ZAMPDF_PAGE_INSERT), 0);
    for (int32_t compression : {1, 2, 7, 32773, 50014}) {
        writertest::SetTag(page, ZAMPDF_TAG_COMPRESSION, compression);
        EXPECT_EQ(ZamPdfPageWrite(page, "DATA", 4), -1) << compression;
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    }
    EXPECT_EQ(document.contents(), before);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_EQ(document.contents(), before);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    EXPECT_EQ(document.contents(), OnePageFile());
}

TEST(PageWrite, AFirstWriteOfNoBytesMakesNoObject) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    // No bytes, then the data: the same file as the data alone.
    PageInput input;
    input.pieces = {"", "G4DATA"};
    ASSERT_EQ(WritePage(document, input), 0);
    // A page given no bytes at all stays out of the file, as a page never written to.
    input.pieces = {""};
    ASSERT_EQ(WritePage(document, input), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);

    EXPECT_EQ(document.contents(), OnePageFile());
}

TEST(PageWrite, InvalidArgumentsFailWithoutWriting) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    EXPECT_EQ(ZamPdfPageWrite(page, "x", -5), -1);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfPageWrite(page, nullptr, 10), -1);
    EXPECT_EQ(ZamPdfPageWrite(nullptr, "x", 1), -1);
    EXPECT_EQ(document.contents(), "%PDF-1.1\n");
    EXPECT_EQ(ZamPdfPageClose(page), 0);
}

TEST(PageWrite, ACloseWithoutWriteWritesNothing) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    int32_t writes = testio::Calls().writes;
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_EQ(testio::Calls().writes, writes);
    EXPECT_EQ(ZamPdfDocPageCount(document), 0);
}

TEST(PageWrite, ReplacingAPageOfANewDocumentListsTheNewOne) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    PageInput replacement;
    replacement.mode = ZAMPDF_PAGE_REPLACE;
    replacement.pageNumber = 1;
    ASSERT_EQ(WritePage(document, replacement), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document), 2);
    // A replace beyond the pages appends.
    replacement.pageNumber = 3;
    ASSERT_EQ(WritePage(document, replacement), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document), 3);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    // Pages 6 (replaced) and 12, then 17 replacing page 1 and 22 appended.
    EXPECT_NE(document.contents().find("/Count 3\n/Kids [ 17 0 R\n 12 0 R\n 22 0 R\n]"), std::string::npos);
}

TEST(PageWrite, APageNumberOutsideThePagesFailsTheClose) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    for (int32_t number : {0, -3, 5}) {
        PageInput input;
        input.pageNumber = number;
        EXPECT_EQ(WritePage(document, input), ZAMPDF_ERR_RANGE) << number;
        int32_t first = -1;
        TagGetValues(document.get()->pageList, 0, ZAM_LONG, 1, &first);
        EXPECT_EQ(first, 0) << "element 0 of the page list stays unused";
    }
    EXPECT_EQ(ZamPdfDocPageCount(document), 0);
}

// The two-page file in which both pages carry image index 2: both were opened before either
// was written, and each open counted its page.
std::string TwoPagesOpenedTogetherFile() {
    ExpectedPage first;
    first.index = 2;
    first.data = "FIRST";
    ExpectedPage second;
    second.image = 10;
    second.index = 2;
    second.data = "SECOND";
    return NewDocumentFile({first, second});
}

TEST(PageWrite, PagesOpenedTogetherAppendEachAtTheEndOfTheFile) {
    // Opened at once, written one after the other: the second page's data goes after the first
    // page's objects, not over them at the place the file ended when it was opened.
    writertest::MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage *first = nullptr, *second = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &first, 1, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageOpen(document, &second, 2, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageWrite(first, "FIRST", 5), 5);
    ASSERT_EQ(ZamPdfPageClose(first), 0);
    ASSERT_EQ(ZamPdfPageWrite(second, "SECOND", 6), 6);
    ASSERT_EQ(ZamPdfPageClose(second), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(document.contents(), TwoPagesOpenedTogetherFile());
}

TEST(PageWrite, ASecondImageCannotStartWhileAnotherIsOpen) {
    // Two image streams cannot be open in one file at once: the second page's first write is
    // refused and writes nothing until the first page is closed.
    writertest::MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage *first = nullptr, *second = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &first, 1, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageWrite(first, "FIR", 3), 3);
    ASSERT_EQ(ZamPdfPageOpen(document, &second, 2, ZAMPDF_PAGE_INSERT), 0);
    const std::string before = document.contents();
    EXPECT_EQ(ZamPdfPageWrite(second, "SECOND", 6), -1);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(document.contents(), before);
    EXPECT_EQ(document.get()->nextObjectNumber, 5);
    ASSERT_EQ(ZamPdfPageWrite(first, "ST", 2), 2);
    ASSERT_EQ(ZamPdfPageClose(first), 0);
    ASSERT_EQ(ZamPdfPageWrite(second, "SECOND", 6), 6);
    ASSERT_EQ(ZamPdfPageClose(second), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(document.contents(), TwoPagesOpenedTogetherFile());
}

TEST(PageWrite, APageOpenedBeforeItsDocumentLeavesTheHeaderAlone) {
    writertest::MemoryDocument document;
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    EXPECT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), -1) << "there is no file yet";
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
    ASSERT_EQ(ZamPdfPageClose(page), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(document.contents().compare(0, 9, "%PDF-1.1\n"), 0);
    EXPECT_EQ(document.contents().compare(9, 8, "4 0 obj\n"), 0);
}

TEST(DocumentOpen, AHandleOpensOneDocument) {
    // A second open, while the file is open or after its close, is refused and leaves the
    // document as it was: the first one is still finished by its close, and not spoilt by
    // another file under the same handle.
    for (bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "after the close" : "while open");
        writertest::MemoryDocument document;
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ASSERT_EQ(writertest::WritePage(document, writertest::PageInput()), 0);
        if (closedFirst) {
            ASSERT_EQ(ZamPdfDocClose(document), 0);
        }
        const std::string before = document.contents();
        const int32_t opens = testio::Calls().opens, creates = testio::Calls().creates;
        document.setTag(ZAMPDF_TAG_OPEN_FLAGS, 0x30002);
        EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_FORMAT);
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
        EXPECT_EQ(testio::Calls().opens, opens);
        EXPECT_EQ(testio::Calls().creates, creates);
        EXPECT_EQ(document.contents(), before);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
        EXPECT_EQ(document.contents(), OnePageFile());
    }
}

}  // namespace
