// Page data of documents whose streams are AES-encrypted (AESV2 with a key per object, AESV3 with
// the file key), over files built in memory and encrypted here with OpenSSL: image data is
// delivered decrypted, from after its initialisation vector and without its padding, in pieces of
// any size and again after a reset; content streams, colour tables and inline images are
// decrypted whole; data whose length or padding is not valid, and files cut short, give errors.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEncrypt.h"
#include "reader/security/ObjectKeys.h"
#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using streamdata::Base85;
using streamdata::Hex;
using streamdata::RunLength;

// AES-CBC of text with the vector, PKCS #7 padding unless padding is false (text then whole
// blocks); the vector first.
std::string AesCbc(const std::string& key, const std::string& vector, const std::string& text, bool padding = true) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    EXPECT_EQ(EVP_EncryptInit_ex(context, cipher, nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                                 reinterpret_cast<const uint8_t*>(vector.data())),
              1);
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    std::string out(text.size() + 32, '\0');
    int produced = 0, last = 0;
    auto* output = reinterpret_cast<uint8_t*>(&out[0]);
    EXPECT_EQ(EVP_EncryptUpdate(context, output, &produced, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int>(text.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context, output + produced, &last), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(produced + last));
    return vector + out;
}

const std::string kUpright = "q 612 0 0 792 0 0 cm /Im0 Do Q";
const char kHeader[] = "%PDF-1.6\n";

class AesPageRead : public ::testing::TestWithParam<CryptMethod> {
protected:
    void SetUp() override {
        testio::Reset();
        m_file = pdffile::PdfFileBuilder(kHeader);
        m_fileKey = SeededString(32, 99);
        if (GetParam() == kCryptAes128) m_fileKey.resize(16);
    }
    void TearDown() override { close(); }
    void close() {
        if (m_page) ZamPdfPageClose(m_page);
        if (m_document) ZamPdfFree(m_document);
        m_page = nullptr;
        m_document = nullptr;
    }

    // The key of object number's streams: its own for AESV2, the file key for AESV3.
    std::string keyOf(int32_t number) const {
        if (GetParam() == kCryptAes256) return m_fileKey;
        uint8_t fileKey[kMaxFileKeyLength];
        std::copy(m_fileKey.begin(), m_fileKey.end(), fileKey);
        uint8_t key[16];
        ComputeAesObjectKey(fileKey, number, 0, key);
        return std::string(reinterpret_cast<char*>(key), 16);
    }
    // The data as object number stores it: a vector of its own, then the blocks.
    std::string sealed(int32_t number, const std::string& plain) const {
        return AesCbc(keyOf(number), SeededString(16, static_cast<uint32_t>(number)), plain);
    }

    void object(int32_t number, const std::string& text) { m_file.object(number, text); }
    // A stream whose stored bytes are exactly bytes.
    void stored(int32_t number, const std::string& entries, const std::string& bytes) {
        m_file.stream(number, entries, bytes);
    }
    void image(int32_t number, int width, int height, const std::string& entries, const std::string& bytes) {
        stored(number, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                           std::to_string(height) + " " + entries,
               bytes);
    }
    // A page with its encrypted content stream (number + 1) and these XObjects.
    void page(int32_t number, const std::string& xobjects, const std::string& content = kUpright) {
        object(number, "<< /Type /Page /MediaBox [0 0 612 792] /Contents " + std::to_string(number + 1) +
                           " 0 R /Resources << /XObject << " + xobjects + " >> >> >>");
        stored(number + 1, "", sealed(number + 1, content));
    }

    // Opens the document as the reader leaves an existing file encrypted with the method of the
    // test; the file holds the first length bytes of the body (all when negative).
    void open(const std::vector<int32_t>& pages, int64_t length = -1) {
        const std::string& body = m_file.bytes();
        const std::string contents = length < 0 ? body : body.substr(0, static_cast<size_t>(length));
        testio::SetContents("in.pdf", contents);
        ASSERT_EQ(ZamPdfNew(&m_document), 0);
        IOFuncs table = testio::Table();
        ZamPdfSetIOFns(m_document, &table);
        m_document->ioHandle = table.Open("in.pdf", 0, 0, nullptr, 0);
        m_document->position = 0;
        m_document->pdfDocument->file().setHandle(m_document->ioHandle);
        for (const auto& entry : m_file.offsets())
            m_document->pdfDocument->xref().entry(entry.first) = static_cast<int32_t>(entry.second);
        m_document->fileLength = static_cast<int32_t>(contents.size());
        m_document->foreignFile = 1;
        TagSetValues(m_document->pageList, 1, ZAM_LONG, static_cast<int32_t>(pages.size()), pages.data());
        m_document->pageCount = static_cast<int32_t>(pages.size());
        StandardSecurityValues values;
        values.revision = GetParam() == kCryptAes128 ? 4 : 6;
        PdfEncrypt& encrypt = m_document->pdfDocument->encrypt();
        encrypt.setEncrypted(values, reinterpret_cast<const uint8_t*>(m_fileKey.data()), m_fileKey.size());
        encrypt.setMethods(GetParam(), GetParam());
    }
    int32_t openPage(int32_t number) {
        if (m_page) ZamPdfPageClose(m_page);
        m_page = nullptr;
        return ZamPdfPageOpen(m_document, &m_page, number, 0);
    }
    // The page's ZAMPDF_TAG_DATA_SIZE; -2 when it has none.
    int32_t dataSizeTag() const {
        int32_t value = -2;
        ZamTag* tag = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_DATA_SIZE);
        if (!tag || TagGetValue(tag, &value) < 0) return -2;
        return value;
    }
    // Every byte of the page in calls of piece bytes; ends at the first -1, which must say
    // ZAMPDF_ERR_NO_DATA.
    std::string readInPieces(int32_t piece) {
        std::string out;
        std::vector<char> buffer(static_cast<size_t>(piece));
        for (int guard = 0; guard < 1000000; ++guard) {
            int32_t got = ZamPdfPageRead(m_page, buffer.data(), piece);
            if (got < 0) {
                EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_NO_DATA);
                break;
            }
            EXPECT_LE(got, piece);
            out.append(buffer.data(), static_cast<size_t>(got));
        }
        return out;
    }

    pdffile::PdfFileBuilder m_file;
    std::string m_fileKey;
    ZamPdfDoc* m_document = nullptr;
    ZamPdfPage* m_page = nullptr;
};

TEST_P(AesPageRead, ImageDataInPiecesOfAnySize) {
    const struct {
        const char* name;
        const char* entries;
        std::string (*encode)(const std::string&);
        bool delivered;  // the stored plain text is what the host gets (no encoding removed)
    } kinds[] = {
        {"uncompressed", "/BitsPerComponent 8 /ColorSpace /DeviceGray", [](const std::string& s) { return s; }, true},
        {"JPEG", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode",
         [](const std::string& s) { return s; }, true},
        {"ASCIIHex", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /ASCIIHexDecode", Hex, false},
        {"ASCII85", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /ASCII85Decode", Base85, false},
        {"RunLength", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /RunLengthDecode", RunLength, false},
    };
    for (size_t size : {1, 15, 16, 17, 32, 33, 1000, 4100}) {
        SCOPED_TRACE("size " + std::to_string(size));
        m_file = pdffile::PdfFileBuilder(kHeader);
        std::vector<int32_t> pages;
        for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
            const int32_t number = static_cast<int32_t>(10 * (k + 1));
            const std::string data = SeededString(size, static_cast<uint32_t>(size + k));
            image(number + 5, static_cast<int>(size), 1, kinds[k].entries, sealed(number + 5, kinds[k].encode(data)));
            page(number, "/Im0 " + std::to_string(number + 5) + " 0 R");
            pages.push_back(number);
        }
        open(pages);
        for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
            SCOPED_TRACE(kinds[k].name);
            const std::string data = SeededString(size, static_cast<uint32_t>(size + k));
            ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
            EXPECT_EQ(m_page->orientation, 1) << "the content decrypts to its cm";
            if (kinds[k].delivered) {
                EXPECT_EQ(m_page->reading.encodedRemaining, static_cast<int32_t>(size)) << "the encoded length is the plain one";
            }
            // The plain length, without the vector and the padding; only decoding tells the rest.
            EXPECT_EQ(dataSizeTag(), kinds[k].delivered ? static_cast<int32_t>(size) : -1);
            for (int32_t piece : {1, 7, 16, 17, 4096, 1 << 20}) {
                SCOPED_TRACE("piece " + std::to_string(piece));
                EXPECT_TRUE(readInPieces(piece) == data);
                ASSERT_EQ(ZamPdfPageReset(m_page), 0);
            }
        }
        close();
    }
}

TEST_P(AesPageRead, StackedImagesColourTablesAndInlineImages) {
    const std::string first = SeededString(40, 1), second = SeededString(40, 2);
    image(5, 4, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", sealed(5, first));
    image(6, 4, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", sealed(6, second));
    page(3, "/Im0 5 0 R /Im1 6 0 R", "q 612 0 0 396 0 396 cm /Im0 Do Q q 612 0 0 396 0 0 cm /Im1 Do Q");
    // An indexed image whose table is a stream of its own, encrypted with its key.
    stored(7, "", sealed(7, std::string("\x00\x55\xAA\xFF", 4)));
    image(8, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 3 7 0 R]",
          sealed(8, std::string("\x03\x02\x01\x00", 4)));
    page(10, "/Im0 8 0 R");
    // An image inline in encrypted content: decrypted with the content.
    const std::string inlineData = "\x01\x02\x03\x04";
    object(20, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 21 0 R /Resources << >> >>");
    stored(21, "", sealed(21, "q 4 0 0 1 0 0 cm BI /W 4 /H 1 /BPC 8 /CS /G ID\n" + inlineData + "\nEI Q"));
    open({3, 10, 20});
    TagSetValue(TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_IMAGE_MODE), 1);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(m_page->reading.encodedRemaining, 80);
    EXPECT_EQ(dataSizeTag(), 80);
    for (int32_t piece : {1, 7, 17, 4096}) {
        EXPECT_EQ(readInPieces(piece), first + second) << piece;
        ASSERT_EQ(ZamPdfPageReset(m_page), 0);
    }
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(m_page->colorMapCount, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 12),
              std::string("\x00\x00\x00\x55\x55\x55\xAA\xAA\xAA\xFF\xFF\xFF", 12));
    EXPECT_EQ(readInPieces(3), std::string("\x03\x02\x01\x00", 4));
    ASSERT_EQ(openPage(3), 0);
    EXPECT_EQ(dataSizeTag(), 4);
    EXPECT_EQ(readInPieces(3), inlineData) << "the line end before EI is not data";
}

TEST_P(AesPageRead, LengthsAndPaddingThatAreNotValid) {
    const std::string plain = SeededString(40, 3);
    const std::string sealedData = sealed(5, plain);  // 16 + 48 bytes
    const std::string vector = SeededString(16, 5);
    const struct {
        const char* what;
        std::string stored;
        int32_t expected;  // page open result
        size_t delivered;  // bytes then delivered
    } cases[] = {
        {"whole", sealedData, 0, 40},
        {"last byte missing", sealedData.substr(0, sealedData.size() - 1), ZAMPDF_ERR_FORMAT, 0},
        {"a byte too many", sealedData + "x", ZAMPDF_ERR_FORMAT, 0},
        {"half a vector", sealedData.substr(0, 8), ZAMPDF_ERR_FORMAT, 0},
        {"vector and half a block", sealedData.substr(0, 24), ZAMPDF_ERR_FORMAT, 0},
        {"the vector alone", sealedData.substr(0, 16), 0, 0},
        {"nothing", "", 0, 0},
        {"padding 0", AesCbc(keyOf(5), vector, plain.substr(0, 31) + '\x00', false), ZAMPDF_ERR_FORMAT, 0},
        {"padding 17", AesCbc(keyOf(5), vector, plain.substr(0, 31) + '\x11', false), ZAMPDF_ERR_FORMAT, 0},
        {"padding bytes differ", AesCbc(keyOf(5), vector, plain.substr(0, 29) + "\x03\x02\x03", false),
         ZAMPDF_ERR_FORMAT, 0},
        {"padding of a whole block", AesCbc(keyOf(5), vector, plain.substr(0, 16) + std::string(16, '\x10'), false), 0,
         16},
        {"last block damaged", sealedData.substr(0, sealedData.size() - 16) + SeededString(16, 7), ZAMPDF_ERR_FORMAT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_file = pdffile::PdfFileBuilder(kHeader);
        image(5, 40, 1, "/BitsPerComponent 8 /ColorSpace /DeviceGray", c.stored);
        page(3, "/Im0 5 0 R");
        open({3});
        ASSERT_EQ(openPage(1), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(m_page->reading.encodedRemaining, static_cast<int32_t>(c.delivered));
            EXPECT_EQ(dataSizeTag(), static_cast<int32_t>(c.delivered));
            EXPECT_EQ(readInPieces(7), plain.substr(0, c.delivered));
        }
        close();
    }
}

TEST_P(AesPageRead, FilesCutShortGiveErrors) {
    const std::string plain = SeededString(100, 4);
    const std::string sealedData = sealed(5, plain);
    page(3, "/Im0 5 0 R");
    image(5, 100, 1, "/BitsPerComponent 8 /ColorSpace /DeviceGray", sealedData);
    const std::string& body = m_file.bytes();
    const size_t dataEnd = body.find(sealedData) + sealedData.size();
    ASSERT_NE(body.find(sealedData), std::string::npos);
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        open({3}, static_cast<int64_t>(cut));
        const int32_t result = openPage(1);
        if (cut < dataEnd) {
            EXPECT_NE(result, 0) << "the image's blocks are not all there";
        } else if (cut == body.size()) {
            EXPECT_EQ(result, 0);
        }
        if (result == 0) {
            EXPECT_TRUE(readInPieces(17) == plain);
        }
        close();
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, AesPageRead, ::testing::Values(kCryptAes128, kCryptAes256),
                         [](const ::testing::TestParamInfo<CryptMethod>& info) {
                             return info.param == kCryptAes128 ? std::string("Aes128") : std::string("Aes256");
                         });

}  // namespace
