// PDF/A documents through the exports: the header and trailer of the level, the metadata that
// repeats the information dictionary, the output intent chosen from the pages, the refusal of
// LZW, the claim an existing file publishes and keeps through an edit; and the pieces (dates,
// texts, profiles) on their own.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <regex>
#include <string>

#include "WriterTestSupport.h"
#include "testkit/LocalTime.h"
#include "writer/ArchivalMetadata.h"
#include "writer/OutputProfile.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;
using writertest::WritePage;

// Sets the tag in place when the document's list already holds it; otherwise creates it with a
// zero value and adds it first, so the set at the end works in both cases. The ASSERT macros need
// a void function, and on failure they return from this helper alone: the calling test goes on.
void SetDocumentTag(ZamPdfDoc* document, int32_t id, int32_t value) {
    ZamTagList* tags = ZamPdfDocTags(document);
    ZamTag* tag = TagListFind(tags, id);
    if (!tag) {
        tag = TagCreate(id, ZAM_LONG, 0);
        ASSERT_NE(tag, nullptr);
        ASSERT_GE(TagListAdd(tags, tag), 0);
    }
    ASSERT_GE(TagSetValue(tag, value), 0);
}

// Gives -1 both for a tag the list does not hold and for one whose value cannot be read. Open
// refuses -1 as a level in a test below, so a missing tag cannot pass for a level that was taken.
int32_t DocumentTag(ZamPdfDoc* document, int32_t id) {
    ZamTag* tag = TagListFind(ZamPdfDocTags(document), id);
    int32_t value = -1;
    if (!tag || TagGetValue(tag, &value) < 0) return -1;
    return value;
}

// The data is eight letters, not a JPEG stream, so nothing about colour can be learned from it:
// whatever the writer decides must come from the fields. Callers turn the page gray by changing
// samples and photometric.
PageInput RgbJpeg() {
    PageInput input;
    input.width = 400;
    input.height = 300;
    input.bits = 8;
    input.samples = 3;
    input.compression = ZAMPDF_COMPRESSION_JPEG;
    input.photometric = ZAMPDF_PHOTOMETRIC_RGB;
    input.pieces = {"JPEGDATA"};
    return input;
}

// The value between "<key>" and "</key>" (or of the first rdf:li inside), "" when absent.
std::string XmpValue(const std::string& file, const std::string& key) {
    std::smatch match;
    // The key goes into the pattern unescaped, so it must hold no regex operators; names such as
    // dc:title have none. The capture stops at the next "<", whatever tag that opens, and the text
    // comes back still escaped as XML. The first match in the string counts, so a test of an edit
    // must pass just the appended bytes.
    std::regex element("<" + key + ">(?:<rdf:(?:Alt|Seq)><rdf:li[^>]*>)?([^<]*)<");
    return std::regex_search(file, match, element) ? match[1].str() : std::string();
}

std::string InfoValue(const std::string& file, const std::string& key) {
    std::smatch match;
    // The dot does not match a newline and the star is greedy, so the capture runs to the last ")"
    // that ends the line: "/Title (a (b))" gives "a (b)". Escapes in the PDF string are returned
    // as written.
    std::regex entry("/" + key + " \\((.*)\\)\n");
    return std::regex_search(file, match, entry) ? match[1].str() : std::string();
}

// A new document of the level with the pages, closed; its bytes.
std::string WriteDocument(int32_t level, const std::vector<PageInput>& pages, const char* title = "Scans") {
    // In a POSIX zone string the sign counts westwards, so CET-1 is one hour ahead of UTC and the
    // dates end in +01'00'. The zone is declared before the document so that it stays in force
    // until the document is gone.
    testtime::TimeZone zone("CET-1");
    MemoryDocument document;
    // The level has to be in the tags before Open, which checks it and returns an error for one it
    // does not create.
    SetDocumentTag(document, ZAMPDF_TAG_PDFA, level);
    document.setText(ZAMPDF_TAG_WRITE_TITLE, title);
    EXPECT_EQ(ZamPdfDocOpen(document), 0);
    for (const PageInput& page : pages) EXPECT_EQ(WritePage(document, page), 0);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    return document.contents();
}

TEST(ArchivalDates, BothFormsNameTheSameInstant) {
    struct Case {
        const char* pdf;
        const char* iso;
    } cases[] = {
        {"D:20020107090503+01'00'", "2002-01-07T09:05:03+01:00"},
        {"D:20020107090503-05'30'", "2002-01-07T09:05:03-05:30"},
        {"D:20020107090503Z", "2002-01-07T09:05:03Z"},
    };
    // Every row is converted both ways, so neither function can drop a part that the other needs:
    // the sign, the half hour of -05'30' and the bare Z all have to survive.
    for (const Case& c : cases) {
        std::string iso, pdf;
        ASSERT_TRUE(IsoDateOf(c.pdf, iso)) << c.pdf;
        EXPECT_EQ(iso, c.iso);
        ASSERT_TRUE(PdfDateOf(c.iso, pdf)) << c.iso;
        EXPECT_EQ(pdf, c.pdf);
    }
    // A marker for the failures below: a refused date must leave the output as it was, not half
    // converted.
    std::string out = "untouched";
    // In order: seconds one digit short, an offset without minutes, the text form of C's asctime,
    // and a letter among the digits.
    for (const char* bad : {"D:2002010709050", "D:20020107090503+01", "Mon Jan  7 09:05:03 2002\n", "D:2002010709050x+01'00'"})
        EXPECT_FALSE(IsoDateOf(bad, out)) << bad;
    // In order: no seconds, no zone, and a space where the T belongs.
    for (const char* bad : {"2002-01-07T09:05+01:00", "2002-01-07T09:05:03", "2002-01-07 09:05:03Z"})
        EXPECT_FALSE(PdfDateOf(bad, out)) << bad;
    EXPECT_EQ(out, "untouched");
    // Fractions of a second are dropped: the dictionary's date has none.
    ASSERT_TRUE(PdfDateOf("2002-01-07T09:05:03.25+01:00", out));
    EXPECT_EQ(out, "D:20020107090503+01'00'");
}

TEST(ArchivalTexts, BothCopiesHoldWhatPdfDocEncodingAndXmlShare) {
    // The literal with undefined bytes is split after each escape because b, c, d and e are hex
    // digits too: "\x01b" would be read as one escape. Its length of 9 counts five letters and
    // four bytes to drop.
    struct Case {
        // The input is in PDFDocEncoding; kept is what goes into the information dictionary and
        // utf8 is the same text for the XMP packet. Filtering comes first and conversion second,
        // so a byte dropped from one copy cannot remain in the other: 0xE9 is kept as one byte and
        // becomes the two bytes C3 A9.
        std::string bytes, kept, utf8;
    } cases[] = {
        {"plain (text)", "plain (text)", "plain (text)"},
        {"caf\xE9", "caf\xE9", "caf\xC3\xA9"},
        // PDFDocEncoding's own characters, not Latin-1's: bullet, euro, breve.
        {"\x80\xA0\x18", "\x80\xA0\x18", "\xE2\x80\xA2\xE2\x82\xAC\xCB\x98"},
        // Undefined in PDFDocEncoding or not XML: dropped from both.
        {std::string("a\x01" "b\x7F" "c\x9F" "d\xAD" "e", 9), "abcde", "abcde"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r", "tab\tline\ncr\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchivalText(c.bytes), c.kept);
        EXPECT_EQ(PdfDocToUtf8(ArchivalText(c.bytes)), c.utf8);
    }
}

TEST(ArchivalXmp, MarkupOfTheValuesIsEscaped) {
    ArchivalInformation info{};
    info.level = ZAMPDF_PDFA_1B;
    // The carriage return has to be written as a character reference: an XML parser turns a
    // literal one into a line feed, and the title would then differ from the dictionary's.
    info.title = "a<b & c>d\r";
    info.producer = "p";
    info.createDate = info.modifyDate = "2002-01-07T09:05:03Z";
    const std::string packet = XmpPacket(info);
    EXPECT_NE(packet.find("x-default\">a&lt;b &amp; c&gt;d&#13;</rdf:li>"), std::string::npos) << packet;
    // Empty values have no property at all, as the dictionary has no entry.
    EXPECT_EQ(packet.find("dc:creator"), std::string::npos);
    EXPECT_EQ(packet.find("pdf:Keywords"), std::string::npos);
    // 17 and 19 are the lengths of the two literals. The packet must begin and end with its
    // processing instructions, with no byte outside them; end="w" marks it as one that may be
    // rewritten in place.
    EXPECT_EQ(packet.compare(0, 17, "<?xpacket begin=\""), 0);
    EXPECT_EQ(packet.substr(packet.size() - 19), "<?xpacket end=\"w\"?>");
}

TEST(ArchivalProfiles, LittleCmsReadsThemBackAsVersion2DisplayProfiles) {
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "gray");
        std::string bytes;
        ASSERT_TRUE(MakeOutputProfile(colour, bytes));
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        ASSERT_NE(profile, nullptr);
        // The profile's colour space must agree with the component count in its stream dictionary,
        // which the document tests look for as N 1 or N 3.
        EXPECT_EQ(cmsGetColorSpace(profile), colour ? cmsSigRgbData : cmsSigGrayData);
        EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
        EXPECT_EQ(cmsGetPCS(profile), cmsSigXYZData);
        EXPECT_LT(cmsGetProfileVersion(profile), 3.0);
        // Mid gray goes through sRGB's tone curve in both: 50% code value is 21.4% luminance.
        cmsHPROFILE xyz = cmsCreateXYZProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(profile, colour ? TYPE_RGB_8 : TYPE_GRAY_8, xyz, TYPE_XYZ_DBL,
                                                     INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_NE(transform, nullptr);
        // The gray transform reads just the first of the three bytes, the colour one all of them,
        // so one array serves both.
        const uint8_t mid[3] = {128, 128, 128};
        cmsCIEXYZ out{};
        cmsDoTransform(transform, mid, &out, 1);
        // 128 of 255 is 0.502, and ((0.502 + 0.055) / 1.055) ^ 2.4 is about 0.216, a little above
        // the 0.214 of an exact half. A linear curve would give 0.502, far outside the tolerance.
        EXPECT_NEAR(out.Y, 0.2158, 0.005);
        cmsDeleteTransform(transform);
        cmsCloseProfile(xyz);
        cmsCloseProfile(profile);
    }
}

TEST(ArchivalDocuments, HeaderTrailerAndMetadataOfEachLevel) {
    struct Case {
        int32_t level;
        const char* header;
        const char* part;
    } cases[] = {{ZAMPDF_PDFA_1B, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "1"}, {ZAMPDF_PDFA_2B, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string file = WriteDocument(c.level, {PageInput()});
        // 15 bytes are the 9 of the version line, then "%", four bytes above 127 and a newline.
        // Those high bytes mark the file as binary for programs that look at its start.
        EXPECT_EQ(file.compare(0, 15, c.header), 0);
        EXPECT_EQ(XmpValue(file, "pdfaid:part"), c.part);
        EXPECT_EQ(XmpValue(file, "pdfaid:conformance"), "B");
        EXPECT_EQ(XmpValue(file, "dc:title"), "Scans");
        EXPECT_EQ(InfoValue(file, "Title"), "Scans");
        // The producer's text is not fixed here; what matters is that both copies agree.
        EXPECT_EQ(XmpValue(file, "pdf:Producer"), InfoValue(file, "Producer"));
        // 09:05:03 UTC in CET.
        EXPECT_EQ(InfoValue(file, "CreationDate"), "D:20020107100503+01'00'");
        EXPECT_EQ(InfoValue(file, "ModDate"), "D:20020107100503+01'00'");
        EXPECT_EQ(XmpValue(file, "xmp:CreateDate"), "2002-01-07T10:05:03+01:00");
        EXPECT_EQ(XmpValue(file, "xmp:ModifyDate"), "2002-01-07T10:05:03+01:00");
        // Empty values are in neither copy.
        EXPECT_EQ(file.find("/Author"), std::string::npos);
        EXPECT_EQ(file.find("/Creator ("), std::string::npos);
        // The closing ">>" in the pattern pins these two entries to the end of the catalog.
        EXPECT_TRUE(std::regex_search(file, std::regex("/Metadata \\d+ 0 R\n/OutputIntents \\[\\d+ 0 R\\]>>")));
        // The file identifier is two strings of 16 bytes, 32 hex digits each, and the trailer
        // dictionary ends right after it.
        EXPECT_TRUE(std::regex_search(file, std::regex("/Info \\d+ 0 R\n/ID \\[<[0-9A-F]{32}><[0-9A-F]{32}>\\]>>\nstartxref")));
        EXPECT_NE(file.find("/Type /Metadata\n/Subtype /XML\n/Length"), std::string::npos);
        // A bilevel document gets the gray output intent.
        EXPECT_NE(file.find("<</N 1\n/Length"), std::string::npos);
        EXPECT_EQ(file.find("<</N 3\n"), std::string::npos);
    }
}

TEST(ArchivalDocuments, TheOutputIntentIsSrgbWhenAPageIsInColour) {
    PageInput palette;
    palette.width = 30;
    palette.height = 20;
    palette.bits = 8;
    palette.compression = ZAMPDF_COMPRESSION_FLATE;
    palette.photometric = ZAMPDF_PHOTOMETRIC_PALETTE;
    // 768 entries are 256 for each of three channels. The largest, 767 * 85 = 65195, still fits 16
    // bits, so the cast loses nothing.
    for (int i = 0; i < 3 * 256; ++i) palette.colorMap.push_back(static_cast<uint16_t>(i * 85));
    // Same compression as the RGB page, so the first two cases differ by samples and photometric
    // alone: JPEG by itself must not count as colour.
    PageInput gray = RgbJpeg();
    gray.samples = 1;
    gray.photometric = ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO;
    struct Case {
        // In the JPEG cases the page that decides comes second, after a bilevel one, so the choice
        // cannot be made from the first page.
        const char* name;
        std::vector<PageInput> pages;
        int components;
    } cases[] = {{"gray jpeg", {PageInput(), gray}, 1}, {"rgb jpeg", {PageInput(), RgbJpeg()}, 3},
                 {"palette", {palette}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WriteDocument(ZAMPDF_PDFA_1B, c.pages);
        EXPECT_NE(file.find("<</N " + std::to_string(c.components) + "\n/Length"), std::string::npos);
        EXPECT_NE(file.find(c.components == 3 ? "(sRGB IEC61966-2.1)" : "(Gray, sRGB tone curve, D50)"),
                  std::string::npos);
    }
}

TEST(ArchivalDocuments, PagesAreTheBytesOfTheLayoutWithoutPdfa) {
    const std::string plain = WriteDocument(ZAMPDF_PDFA_NONE, {PageInput(), RgbJpeg()});
    const std::string archival = WriteDocument(ZAMPDF_PDFA_2B, {PageInput(), RgbJpeg()});
    // Everything from the first object to the information dictionary, which both number alike.
    const size_t plainEnd = plain.find("15 0 obj\n<<\n/CreationDate");
    const size_t archivalEnd = archival.find("15 0 obj\n<<\n/CreationDate");
    ASSERT_NE(plainEnd, std::string::npos);
    ASSERT_NE(archivalEnd, std::string::npos);
    // 9 and 15 are the lengths of the two headers: "%PDF-1.1" with its newline, and the archival
    // version line followed by the binary one. Past them the objects must match byte for byte.
    EXPECT_EQ(plain.substr(9, plainEnd - 9), archival.substr(15, archivalEnd - 15));
    EXPECT_EQ(plain.compare(0, 9, "%PDF-1.1\n"), 0);
    EXPECT_EQ(plain.find("/ID"), std::string::npos);
    EXPECT_EQ(plain.find("Metadata"), std::string::npos);
}

TEST(ArchivalDocuments, LzwIsRefusedAndOtherLevelsAreNotCreated) {
    for (int32_t level : {ZAMPDF_PDFA_1B, ZAMPDF_PDFA_2B}) {
        MemoryDocument document;
        SetDocumentTag(document, ZAMPDF_TAG_PDFA, level);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        PageInput lzw;
        lzw.bits = 8;
        lzw.compression = ZAMPDF_COMPRESSION_LZW;
        EXPECT_EQ(WritePage(document, lzw), ZAMPDF_ERR_RANGE);
        // The refusal concerns that page alone: the document stays open, takes the next page and
        // closes without error, and no trace of the LZW filter is left in it.
        EXPECT_EQ(WritePage(document, PageInput()), 0);
        EXPECT_EQ(ZamPdfDocClose(document), 0);
        EXPECT_EQ(document.contents().find("LZWDecode"), std::string::npos);
    }
    for (int32_t level : {-1, 3, 4}) {
        MemoryDocument document;
        SetDocumentTag(document, ZAMPDF_TAG_PDFA, level);
        EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_RANGE) << level;
        // A refused level leaves no file behind.
        EXPECT_FALSE(document.exists());
    }
}

TEST(ArchivalDocuments, AnEditKeepsTheClaimTheCreationDateAndTheDocumentId) {
    testtime::TimeZone zone("UTC0");
    {
        MemoryDocument document;
        SetDocumentTag(document, ZAMPDF_TAG_PDFA, ZAMPDF_PDFA_1B);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ASSERT_EQ(WritePage(document, PageInput()), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    const std::string first = testio::Contents("out.pdf");
    std::smatch id;
    ASSERT_TRUE(std::regex_search(first, id, std::regex("/ID \\[<([0-9A-F]{32})>")));
    {
        // This reopens the file written above. The level is not set this time, so the value read
        // after Open can come from nowhere but the file.
        MemoryDocument document("out.pdf", false);
        // The clock moves on by an hour so that the two dates can be told apart: creation stays at
        // 09:05:03 and modification becomes 10:05:03.
        platform::ProcessOverrideTime(true, writertest::kFixedTime + 3600);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        EXPECT_EQ(DocumentTag(document, ZAMPDF_TAG_PDFA), ZAMPDF_PDFA_1B);
        ASSERT_EQ(WritePage(document, RgbJpeg()), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    const std::string edited = testio::Contents("out.pdf");
    // An edit adds to the end and leaves the earlier bytes as they were, as the next check
    // confirms. Searching the appended part alone keeps the first version's dates, ID and catalog
    // from satisfying the checks.
    const std::string appended = edited.substr(first.size());
    EXPECT_EQ(edited.compare(0, first.size(), first), 0);
    EXPECT_EQ(InfoValue(appended, "CreationDate"), "D:20020107090503+00'00'");
    EXPECT_EQ(InfoValue(appended, "ModDate"), "D:20020107100503+00'00'");
    EXPECT_EQ(XmpValue(appended, "xmp:CreateDate"), "2002-01-07T09:05:03+00:00");
    EXPECT_EQ(XmpValue(appended, "xmp:ModifyDate"), "2002-01-07T10:05:03+00:00");
    EXPECT_EQ(XmpValue(appended, "xmp:MetadataDate"), "2002-01-07T10:05:03+00:00");
    std::smatch again;
    ASSERT_TRUE(std::regex_search(appended, again, std::regex("/ID \\[<([0-9A-F]{32})><([0-9A-F]{32})>")));
    // The first string of the ID names the document and must outlive edits; the second names this
    // state of it and must change.
    EXPECT_EQ(again[1].str(), id[1].str());
    EXPECT_NE(again[2].str(), id[1].str());
    // The colour page needs an RGB output intent: the catalog is written again to name it.
    EXPECT_NE(appended.find("<</N 3\n/Length"), std::string::npos);
    EXPECT_NE(appended.find("<</Type /Catalog"), std::string::npos);
    {
        MemoryDocument document("out.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        // The claim is now read from a file that has already been edited once, so the metadata
        // written by that edit must carry it too.
        EXPECT_EQ(DocumentTag(document, ZAMPDF_TAG_PDFA), ZAMPDF_PDFA_1B);
        ASSERT_EQ(ZamPdfDocPageDelete(document, 1, 1), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    // The RGB output intent serves what is left, and the metadata keeps its number: the catalog
    // stays as it was.
    const std::string deleted = testio::Contents("out.pdf").substr(edited.size());
    // The pattern has no digit after N, so it rules out a new gray profile as well as a second RGB
    // one.
    EXPECT_EQ(deleted.find("<</N "), std::string::npos);
    EXPECT_EQ(deleted.find("/Type /Catalog"), std::string::npos);
    EXPECT_NE(deleted.find("/Type /Metadata"), std::string::npos);
}

TEST(ArchivalDocuments, AFileWithoutAClaimPublishesNoneWhateverTheHostSet) {
    {
        MemoryDocument document;
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ASSERT_EQ(WritePage(document, PageInput()), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    const size_t size = testio::Contents("out.pdf").size();
    MemoryDocument document("out.pdf", false);
    // The host asks for a level before opening a file that claims none. Open must replace the
    // value with the file's own, as the check after it shows; otherwise the edit would add a claim
    // to pages that were not written under its rules.
    SetDocumentTag(document, ZAMPDF_TAG_PDFA, ZAMPDF_PDFA_2B);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    EXPECT_EQ(DocumentTag(document, ZAMPDF_TAG_PDFA), ZAMPDF_PDFA_NONE);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    // Just the bytes this edit added, where neither metadata nor an ID may appear.
    const std::string appended = testio::Contents("out.pdf").substr(size);
    EXPECT_EQ(appended.find("Metadata"), std::string::npos);
    EXPECT_EQ(appended.find("/ID"), std::string::npos);
}

}  // namespace
