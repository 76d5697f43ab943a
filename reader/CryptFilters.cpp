#include "reader/CryptFilters.h"

#include <string>

#include "pdf/PdfObjects.h"
#include "zampdf.h"

namespace {

// The method of the crypt filter that name (with its slash) stands for.
int32_t FilterMethod(const PdfDictionary& encrypt, int32_t version, const char* key, CryptMethod& method) {
    const PdfObject* entry = encrypt.find(key);
    std::string name = "/Identity";
    if (entry && getName(entry, name) != 0) return ZAMPDF_ERR_FORMAT;
    if (name == "/Identity") {
        method = CryptIdentity;
        return 0;
    }
    const PdfObject* filters = encrypt.find("/CF");
    if (!filters || filters->getType() != PdfTypeDictionary) return ZAMPDF_ERR_FORMAT;
    const PdfObject* filter = static_cast<const PdfDictionary*>(filters)->find(name);
    if (!filter || filter->getType() != PdfTypeDictionary) return ZAMPDF_ERR_FORMAT;
    std::string cfm = "/None";
    const PdfObject* cfmEntry = static_cast<const PdfDictionary*>(filter)->find("/CFM");
    if (cfmEntry && getName(cfmEntry, cfm) != 0) return ZAMPDF_ERR_FORMAT;
    if (cfm == "/None") {
        method = CryptIdentity;
    } else if (cfm == "/V2" && version == 4) {
        method = CryptRc4;
    } else if (cfm == "/AESV2" && version == 4) {
        method = CryptAes128;
    } else if (cfm == "/AESV3" && version == 5) {
        method = CryptAes256;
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
        if (v->getType() != PdfTypeValue) return ZAMPDF_ERR_FORMAT;
        const std::string& text = static_cast<const PdfValue*>(v)->getText();
        if (text.size() != 1 || text[0] < '0' || text[0] > '9') return ZAMPDF_ERR_FORMAT;
        version = text[0] - '0';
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
