// Crypt filters and /EncryptMetadata of encryption dictionaries: the method of streams and of
// strings for each version, and the dictionaries refused.
#include <gtest/gtest.h>

#include <string>

#include "pdf/PdfObjects.h"
#include "reader/security/CryptFilters.h"
#include "tests/pdf/PdfTestSupport.h"
#include "zampdf.h"

namespace {

using pdftest::Parsed;

// Each row is parsed from text and read on its own. The accepted rows come first and show how
// /StmF and /StrF are resolved separately; the refused rows each hold one thing that does not fit,
// so a failure points at a single rule.
TEST(CryptFilters, MethodsOfEncryptionDictionaries) {
    struct Case {
        const char* dictionary;
        int32_t result;
        int32_t version;
        CryptMethod streams;
        CryptMethod strings;
        // For version 2 an /EncryptMetadata of false has no effect and true is expected; for
        // version 4 the same entry is honoured.
        bool metadata;
    };
    // A missing /StmF or /StrF means /Identity, so a version 4 dictionary with only /StrF /StdCF
    // leaves streams as they are and decrypts strings with AES-128. A filter with no /CFM, or with
    // /None, also gives identity. Version 4 takes /V2 and /AESV2, version 5 only /AESV3, and
    // crossing them is refused. Types count too: 4.0, a string in place of a name, 0 for a boolean
    // and a reference in place of the filter dictionary are errors.
    const Case cases[] = {
        {"<< /Filter /Standard /R 2 >>", 0, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 1 /R 2 >>", 0, 1, kCryptRc4, kCryptRc4, true},
        {"<< /V 2 /R 3 /Length 128 /EncryptMetadata false >>", 0, 2, kCryptRc4, kCryptRc4, true},
        // What qpdf writes for AES-128 and AES-256.
        {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 "
         "/P -4 /R 4 /StmF /StdCF /StrF /StdCF /V 4 >>",
         0, 4, kCryptAes128, kCryptAes128, true},
        {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /EncryptMetadata false "
         "/R 4 /StmF /StdCF /StrF /StdCF /V 4 >>",
         0, 4, kCryptAes128, kCryptAes128, false},
        {"<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 "
         "/R 6 /StmF /StdCF /StrF /StdCF /V 5 >>",
         0, 5, kCryptAes256, kCryptAes256, true},
        // Different filters for streams and strings; /Identity without /CF; defaults of /Identity.
        {"<< /V 4 /CF << /A << /CFM /V2 >> /B << /CFM /AESV2 >> >> /StmF /A /StrF /B >>", 0, 4, kCryptRc4,
         kCryptAes128, true},
        {"<< /V 4 /StmF /Identity /StrF /Identity >>", 0, 4, kCryptIdentity, kCryptIdentity, true},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 >> >> /StrF /StdCF >>", 0, 4, kCryptIdentity, kCryptAes128, true},
        {"<< /V 5 /CF << /S << /CFM /None >> /T << /CFM /AESV3 >> >> /StmF /S /StrF /T >>", 0, 5, kCryptIdentity,
         kCryptAes256, true},
        {"<< /V 4 /CF << /StdCF << /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>", 0, 4, kCryptIdentity,
         kCryptIdentity, true},
        // Versions, names and methods that do not fit.
        {"<< /V 3 >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 6 >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4.0 >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V /Four >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /Other >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 5 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 5 /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM /DES >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /CF << /StdCF << /CFM (AESV2) >> >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /CF << /StdCF 5 0 R >> /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /CF [/StdCF] /StmF /StdCF >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /StmF (StdCF) >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
        {"<< /V 4 /EncryptMetadata 0 >>", ZAMPDF_ERR_FORMAT, 0, kCryptRc4, kCryptRc4, true},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.dictionary);
        CryptFilters filters;
        // An assertion and not an expectation: after an unexpected result the filters could not be
        // compared sensibly, so the test ends at that row and prints its dictionary.
        ASSERT_EQ(ReadCryptFilters(parsed.dictionary(), filters), c.result) << c.dictionary;
        // Refused rows carry filler methods and version 0. What the filters hold after an error is
        // not part of what is tested.
        if (c.result) continue;
        EXPECT_EQ(filters.version, c.version) << c.dictionary;
        EXPECT_EQ(filters.streams, c.streams) << c.dictionary;
        EXPECT_EQ(filters.strings, c.strings) << c.dictionary;
        EXPECT_EQ(filters.encryptMetadata, c.metadata) << c.dictionary;
    }
}

}  // namespace
