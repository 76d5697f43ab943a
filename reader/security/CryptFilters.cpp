#include "reader/security/CryptFilters.h"

#include <string>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "zampdf.h"

namespace {

// The method of the crypt filter that name (with its slash) stands for.
int32_t FilterMethod(const PdfDictionary& encrypt, int32_t version, const char* key, CryptMethod& method) {
    const PdfObject* entry = encrypt.find(key);
    std::string name = "/Identity";
    if (entry && getName(entry, name) != 0) return ZAMPDF_ERR_FORMAT;
    if (name == "/Identity") {
        method = kCryptIdentity;
        return 0;
    }
    const PdfDictionary* filters = As<PdfDictionary>(encrypt.find("/CF"));
    if (!filters) return ZAMPDF_ERR_FORMAT;
    const PdfDictionary* filter = As<PdfDictionary>(filters->find(name));
    if (!filter) return ZAMPDF_ERR_FORMAT;
    std::string cfm = "/None";
    const PdfObject* cfmEntry = filter->find("/CFM");
    if (cfmEntry && getName(cfmEntry, cfm) != 0) return ZAMPDF_ERR_FORMAT;
    if (cfm == "/None") {
        method = kCryptIdentity;
    } else if (cfm == "/V2" && version == 4) {
        method = kCryptRc4;
    } else if (cfm == "/AESV2" && version == 4) {
        method = kCryptAes128;
    } else if (cfm == "/AESV3" && version == 5) {
        method = kCryptAes256;
    } else {
        return ZAMPDF_ERR_FORMAT;
    }
    return 0;
}

}  // namespace

int32_t ReadCryptFilters(const PdfDictionary& encrypt, CryptFilters& filters) {
    filters = CryptFilters();
    int32_t version = 0;
    const PdfObject* v = encrypt.find("/V");
    if (v) {
        // One digit: the versions there are.
        const PdfValue* value = As<PdfValue>(v);
        if (!value || value->getText().size() != 1 || !ReadInteger(value->getText(), version, kDigitsOnly)) {
            return ZAMPDF_ERR_FORMAT;
        }
    }
    filters.version = version;
    if (version == 0 || version == 1 || version == 2) return 0;
    if (version != 4 && version != 5) return ZAMPDF_ERR_FORMAT;

    int32_t flag = 1;
    const PdfObject* metadata = encrypt.find("/EncryptMetadata");
    if (metadata && getBool(metadata, flag) != 0) return ZAMPDF_ERR_FORMAT;
    filters.encryptMetadata = flag != 0;

    int32_t result = FilterMethod(encrypt, version, "/StmF", filters.streams);
    if (result) return result;
    return FilterMethod(encrypt, version, "/StrF", filters.strings);
}
