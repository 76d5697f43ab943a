// Damaged structures of the PDF 1.5 era, through the driver's open and page open: a
// cross-reference stream cut short or with wrong /W widths, an object stream with a bad /N or
// /First, and AES-256 data (the security values of a qpdf file, streams and strings encrypted
// here with OpenSSL) whose length is not whole blocks, whose padding is wrong or whose vector is
// cut, and /U, /UE or /Perms that do not verify. Each gives its error code, never a crash or a
// read outside the data (the sanitizer build runs these too).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace {

using zlibdata::Zlib;

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The security values of a revision 6 file qpdf wrote (--encrypt "" owner 256), and the file key
// they give with the empty user password.
const char kUser[] = "8d98aea0f3ef65ca624a6cb188514709949d39b57439485cb5f5e6ab5ebab1a13359d3637346d2d5e860dffa63358b12";
const char kUserKey[] = "ee85ea2932920c26d6845ebca911180532cee99c0e417ef69ad2838a8ff3ecb1";
const char kPerms[] = "022967704c5312082513e47dfeb4d7ed";
const char kFileKey[] = "a9803c67c501973386561b387e1a5b48bd7b3730f0c97b97cdb0fa28f4f444d3";

enum class Seal { kWhole, kCutByte, kExtraByte, kCutVector, kWrongPadding };

// The vector and AES-256-CBC blocks of text, damaged as asked.
std::string Sealed(const std::string& text, int number, Seal seal) {
    const std::string key = FromHex(kFileKey);
    std::string vector(16, '\0');
    for (int i = 0; i < 16; ++i) vector[i] = static_cast<char>(number * 31 + i * 7);
    // PKCS #7 padding, its last byte 0 for the wrong padding.
    std::string padded = text + std::string(16 - text.size() % 16, static_cast<char>(16 - text.size() % 16));
    if (seal == Seal::kWrongPadding) padded.back() = '\0';
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                       reinterpret_cast<const uint8_t*>(vector.data()));
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::string out(padded.size(), '\0');
    int produced = 0;
    EVP_EncryptUpdate(context, reinterpret_cast<uint8_t*>(&out[0]), &produced,
                      reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int>(padded.size()));
    EVP_CIPHER_CTX_free(context);
    std::string sealed = vector + out;
    switch (seal) {
    case Seal::kCutByte: sealed.pop_back(); break;
    case Seal::kExtraByte: sealed += 'x'; break;
    case Seal::kCutVector: sealed.resize(8); break;
    default: break;
    }
    return sealed;
}

// What to damage in the sample file.
struct Damage {
    bool encrypted = true;
    std::string widths = "[1 4 2]";  // as written; the rows are [1 4 2]
    size_t rowsCut = 0;              // bytes cut from the end of the cross-reference rows
    std::string count;               // the object stream's /N as written (its right value when empty)
    int firstShift = 0;              // added to the object stream's /First
    std::string user = kUser, userKey = kUserKey, perms = kPerms;
    int sealedObject = 0;            // the object whose encrypted data is damaged (8: the title)
    Seal seal = Seal::kWhole;
};

const std::string kImage = [] {
    std::string data(64, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 5 + 3);
    return data;
}();

// A page whose catalog, page tree and page lie in a Flate object stream (object 5), listed by a
// cross-reference stream (6) of /W [1 4 2]; its content (10) and image (20), the information
// dictionary (8) with a title, and with encrypted set AES-256 for all of them (7 the /Encrypt
// dictionary; the cross-reference stream is not encrypted).
std::string SampleFile(const Damage& damage) {
    pdffile::PdfFileBuilder file("%PDF-1.7\n");
    auto seal = [&](int number, const std::string& text) {
        if (!damage.encrypted) return text;
        return Sealed(text, number, damage.sealedObject == number ? damage.seal : Seal::kWhole);
    };
    auto stream = [&](int number, const std::string& entries, const std::string& data) {
        file.stream(number, entries, seal(number, data));
    };
    stream(10, "", "q 16 0 0 4 0 0 cm /Im0 Do Q");
    stream(20, "/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", kImage);
    const pdffile::ObjectStreamData members = pdffile::ObjectStreamOf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 16 4] /Contents 10 0 R /Resources << /XObject << /Im0 20 0 R >> >> >>"},
    });
    const std::string count = damage.count.empty() ? "3" : damage.count;
    stream(5,
           "/Type /ObjStm /N " + count + " /First " + std::to_string(static_cast<int>(members.first) + damage.firstShift) +
               " /Filter /FlateDecode",
           Zlib(members.data));
    const std::string title = damage.encrypted ? "<" + ToHex(seal(8, "Later")) + ">" : "(Later)";
    file.object(8, "<< /Title " + title + " >>");
    std::string trailer = "/Root 1 0 R /Info 8 0 R";
    if (damage.encrypted) {
        file.object(7, "<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O <" + std::string(96, '0') + "> /U <" +
                           damage.user + "> /OE <" + std::string(64, '0') + "> /UE <" + damage.userKey + "> /Perms <" +
                           damage.perms +
                           "> /CF << /StdCF << /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >> /StmF /StdCF /StrF /StdCF >>");
        trailer += " /Encrypt 7 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
    }
    // Rows for objects 0 to 20: free, compressed in 5, or at their offsets.
    const size_t xref = file.bytes().size();
    std::string rows = file.crossReferenceRows(21, {{1, {5, 0}}, {2, {5, 1}}, {3, {5, 2}}}, 6);
    rows.resize(rows.size() - damage.rowsCut);
    file.stream(6, "/Type /XRef /W " + damage.widths + " /Size 21 " + trailer, rows).startxref(xref);
    return file.bytes();
}

struct Outcome {
    int32_t open = 1;
    std::string title;
    int32_t page = 1;  // page 1's open
    std::string data;  // and its bytes
    int32_t readEnd = 0;
};

std::string TagText(ZamPdfDoc* document, int32_t id) {
    ZamTag* tag = TagListFind(ZamPdfDocTags(document), id);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0 || count <= 0) return "";
    std::vector<char> text(static_cast<size_t>(count) + 1, '\0');
    TagGetValues(tag, 0, ZAM_ASCII, count, text.data());
    return std::string(text.data());
}

Outcome Open(const std::string& bytes) {
    testio::Reset();
    testio::SetContents("in.pdf", bytes);
    Outcome outcome;
    ZamPdfDoc* document = nullptr;
    EXPECT_EQ(ZamPdfNew(&document), 0);
    IOFuncs table = testio::Table();
    ZamPdfSetIOFns(document, &table);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    outcome.open = ZamPdfDocOpen(document);
    if (outcome.open == 0) {
        outcome.title = TagText(document, ZAMPDF_TAG_READ_TITLE);
        ZamPdfPage* page = nullptr;
        outcome.page = ZamPdfDocPageCount(document) == 1 ? ZamPdfPageOpen(document, &page, 1, 0) : -1;
        if (outcome.page == 0) {
            char buffer[7];
            for (int calls = 0; calls < 1000; ++calls) {
                int32_t got = ZamPdfPageRead(page, buffer, sizeof buffer);
                if (got < 0) {
                    outcome.readEnd = ZamPdfError(document);
                    break;
                }
                outcome.data.append(buffer, static_cast<size_t>(got));
            }
            ZamPdfPageClose(page);
        }
        ZamPdfDocClose(document);
    }
    ZamPdfFree(document);
    return outcome;
}

TEST(LaterDamage, TheSampleReadsWholePlainAndEncrypted) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "AES-256" : "plain");
        Damage none;
        none.encrypted = encrypted;
        const Outcome outcome = Open(SampleFile(none));
        ASSERT_EQ(outcome.open, 0);
        EXPECT_EQ(outcome.title, "Later");
        ASSERT_EQ(outcome.page, 0);
        EXPECT_TRUE(outcome.data == kImage);
        EXPECT_EQ(outcome.readEnd, ZAMPDF_ERR_NO_DATA);
    }
}

TEST(LaterDamage, DamagedStructuresGiveTheirErrors) {
    struct Case {
        const char* what;
        Damage damage;
        int32_t open;  // the document's open
        int32_t page;  // page 1's open, when the document opened
    };
    std::vector<Case> cases;
    auto add = [&cases](const char* what, int32_t open, int32_t page, void (*change)(Damage&)) {
        Case c{what, Damage(), open, page};
        change(c.damage);
        cases.push_back(c);
    };
    const int32_t kFormat = ZAMPDF_ERR_FORMAT, kEncrypted = ZAMPDF_ERR_ENCRYPTED;
    // The cross-reference stream.
    add("rows cut short by a byte", kFormat, 0, [](Damage& d) { d.rowsCut = 1; });
    add("rows cut short by a row", kFormat, 0, [](Damage& d) { d.rowsCut = 7; });
    add("/W wider than the rows", kFormat, 0, [](Damage& d) { d.widths = "[1 4 3]"; });
    add("/W narrower than the rows", kFormat, 0, [](Damage& d) { d.widths = "[1 2 2]"; });
    add("/W of a field beyond 8 bytes", kFormat, 0, [](Damage& d) { d.widths = "[1 9 2]"; });
    add("/W all zero", kFormat, 0, [](Damage& d) { d.widths = "[0 0 0]"; });
    add("/W of two fields", kFormat, 0, [](Damage& d) { d.widths = "[1 4]"; });
    add("/W negative", kFormat, 0, [](Damage& d) { d.widths = "[1 -4 2]"; });
    // The object stream holding the catalog, the tree and the page.
    add("/N beyond the header", kFormat, 0, [](Damage& d) { d.count = "4"; });
    add("/N negative", kFormat, 0, [](Damage& d) { d.count = "-1"; });
    add("/N huge", kFormat, 0, [](Damage& d) { d.count = "99999999"; });
    add("/N 0", kFormat, 0, [](Damage& d) { d.count = "0"; });
    add("/First beyond the data", kFormat, 0, [](Damage& d) { d.firstShift = 500; });
    add("/First a byte late", kFormat, 0, [](Damage& d) { d.firstShift = 1; });
    add("/First inside the header", kFormat, 0, [](Damage& d) { d.firstShift = -4; });
    add("/First negative", kFormat, 0, [](Damage& d) { d.firstShift = -1000; });
    // AES-256 data of the object stream, the image, the content and the title.
    add("object stream: a byte missing", kFormat, 0, [](Damage& d) { d.sealedObject = 5, d.seal = Seal::kCutByte; });
    add("object stream: a byte too many", kFormat, 0, [](Damage& d) { d.sealedObject = 5, d.seal = Seal::kExtraByte; });
    add("object stream: the vector cut", kFormat, 0, [](Damage& d) { d.sealedObject = 5, d.seal = Seal::kCutVector; });
    add("object stream: wrong padding", kFormat, 0, [](Damage& d) { d.sealedObject = 5, d.seal = Seal::kWrongPadding; });
    add("image: a byte missing", 0, kFormat, [](Damage& d) { d.sealedObject = 20, d.seal = Seal::kCutByte; });
    add("image: a byte too many", 0, kFormat, [](Damage& d) { d.sealedObject = 20, d.seal = Seal::kExtraByte; });
    add("image: the vector cut", 0, kFormat, [](Damage& d) { d.sealedObject = 20, d.seal = Seal::kCutVector; });
    add("image: wrong padding", 0, kFormat, [](Damage& d) { d.sealedObject = 20, d.seal = Seal::kWrongPadding; });
    // The security values: nothing opens.
    add("/Perms of another key", kEncrypted, 0, [](Damage& d) { d.perms[31] = d.perms[31] == '0' ? '1' : '0'; });
    add("/Perms cut short", kEncrypted, 0, [](Damage& d) { d.perms.resize(30); });
    add("/UE of another key", kEncrypted, 0, [](Damage& d) { d.userKey[0] = d.userKey[0] == '0' ? '1' : '0'; });
    add("/U of another password", kEncrypted, 0, [](Damage& d) { d.user[5] = d.user[5] == '0' ? '1' : '0'; });
    add("/U cut short", kEncrypted, 0, [](Damage& d) { d.user.resize(90); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Open(SampleFile(c.damage));
        EXPECT_EQ(outcome.open, c.open);
        if (c.open == 0) {
            EXPECT_EQ(outcome.page, c.page);
            if (c.page == 0) {
                EXPECT_TRUE(outcome.data == kImage);
            }
        }
    }
}

// Strings and content that cannot be decrypted: a title whose data is not whole blocks, or whose
// padding is wrong, reads as empty; a content stream that cannot be decrypted leaves the page
// upright, its image still read.
TEST(LaterDamage, StringsAndContentThatCannotBeDecrypted) {
    for (Seal seal : {Seal::kCutByte, Seal::kExtraByte, Seal::kCutVector, Seal::kWrongPadding}) {
        SCOPED_TRACE(static_cast<int>(seal));
        Damage title;
        title.sealedObject = 8;
        title.seal = seal;
        Outcome outcome = Open(SampleFile(title));
        ASSERT_EQ(outcome.open, 0);
        EXPECT_EQ(outcome.title, "");
        EXPECT_EQ(outcome.page, 0);
        Damage content;
        content.sealedObject = 10;
        content.seal = seal;
        outcome = Open(SampleFile(content));
        ASSERT_EQ(outcome.open, 0);
        EXPECT_EQ(outcome.title, "Later");
        EXPECT_EQ(outcome.page, 0);
        EXPECT_TRUE(outcome.data == kImage);
    }
}

// The AES-256 sample cut at every byte (also with the file's end put back, so that startxref still
// leads somewhere) and with every byte flipped: an error or fewer bytes, never a crash, a read
// without end or a read that ends without an error code.
TEST(LaterDamage, EncryptedSampleCutAndFlippedAtEveryByte) {
    const std::string bytes = SampleFile(Damage());
    const size_t tail = bytes.rfind("startxref");
    int opened = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE(at);
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
        std::vector<std::string> versions = {bytes.substr(0, at), flipped};
        if (at < tail) versions.push_back(bytes.substr(0, at) + bytes.substr(tail));
        for (const std::string& damaged : versions) {
            const Outcome outcome = Open(damaged);
            if (outcome.open == 0 && outcome.page == 0) {
                ++opened;
                EXPECT_NE(outcome.readEnd, 0) << "the read ends with an error code";
            }
        }
    }
    // Flips in what no reader looks at (the header comment, line ends) leave the page readable.
    EXPECT_GT(opened, 0);
}

}  // namespace
