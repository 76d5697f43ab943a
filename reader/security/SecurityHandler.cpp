#include "reader/security/SecurityHandler.h"

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfStringValue.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfDocument.h"
#include "reader/security/CryptFilters.h"
#include "reader/security/StandardSecurity.h"
#include "zampdf.h"

namespace {

// The first element of /ID as bytes, whatever form the string has; empty without one. Nothing
// else depends on /ID, so an unusual array is no error.
std::string DocumentId(const PdfDictionary& trailer) {
    const PdfArray* array = As<PdfArray>(trailer.find("/ID"));
    const PdfString* first = array && array->getSize() > 0 ? As<PdfString>(array->getAt(0)) : nullptr;
    return first ? StringBytes(*first) : std::string();
}

bool StringValue(const PdfDictionary& dictionary, const char* key, std::string& out) {
    const PdfString* value = As<PdfString>(dictionary.find(key));
    if (!value) return false;
    out = StringBytes(*value);
    return true;
}

// /P as the 32 bits that enter the key: writers give it signed (-4) or unsigned (4294967292).
bool Permissions(const PdfDictionary& dictionary, int32_t& out) {
    uint32_t bits = 0;
    if (!ReadIntegerBits(dictionary.find("/P"), bits)) return false;
    out = static_cast<int32_t>(bits);
    return true;
}

// The password every document is opened with: the empty user password.
const std::string kUserPassword;

// The file key of password marks the document encrypted with it: 0, or ZAMPDF_ERR_ENCRYPTED
// when the password does not open the document.
int32_t OpenWithPassword(PdfEncrypt& encrypt, StandardSecurityValues& values, const std::string& password) {
    uint8_t key[kAes256KeyLength];
    size_t keyLength = 0;
    int32_t result = ComputeUserFileKey(values, password, key, keyLength);
    if (result != 0) return result;
    values.keyLength = static_cast<int32_t>(keyLength);
    encrypt.setEncrypted(values, key, keyLength);
    return 0;
}

// /V 4 (revision 4: RC4 or AES-128 with a 128-bit key derived as in revision 3) and /V 5
// (revisions 5 and 6: AES-256 with the key in /UE), each with the crypt filters of /CF.
int32_t LoadCryptFilterSecurity(PdfEncrypt& encrypt, const PdfDictionary& dictionary, int32_t version,
                                StandardSecurityValues& values) {
    CryptFilters filters;
    if (ReadCryptFilters(dictionary, filters) != 0) return ZAMPDF_ERR_ENCRYPTED;
    values.encryptMetadata = filters.encryptMetadata;
    if (!StringValue(dictionary, "/O", values.ownerEntry)) return ZAMPDF_ERR_FORMAT;
    if (!StringValue(dictionary, "/U", values.userEntry)) return ZAMPDF_ERR_FORMAT;
    if (!Permissions(dictionary, values.permissions)) return ZAMPDF_ERR_FORMAT;

    if (version == 4) {
        if (values.revision != 4) return ZAMPDF_ERR_ENCRYPTED;
        values.keyLength = static_cast<int32_t>(kMaxFileKeyLength);
        if (values.ownerEntry.size() > 32) values.ownerEntry.resize(32);
    } else {
        if (values.revision != 5 && values.revision != 6) return ZAMPDF_ERR_ENCRYPTED;
        if (!StringValue(dictionary, "/UE", values.userKeyEntry)) return ZAMPDF_ERR_FORMAT;
        if (!StringValue(dictionary, "/Perms", values.permsEntry)) return ZAMPDF_ERR_FORMAT;
    }
    int32_t result = OpenWithPassword(encrypt, values, kUserPassword);
    if (result == 0) encrypt.setMethods(filters.streams, filters.strings);
    return result;
}

}  // namespace

int32_t LoadSecurity(PdfObjectsParser& parser, const PdfDictionary& trailer) {
    PdfEncrypt& encrypt = parser.pdfDoc().encrypt();
    encrypt.clear();
    StandardSecurityValues values;
    values.documentId = DocumentId(trailer);
    encrypt.setDocumentId(values.documentId);

    PdfObject* entry = trailer.find("/Encrypt");
    if (!entry || entry->getType() == kPdfTypeNull) return 0;
    // From here on the file is encrypted: nothing of it may be delivered unless the key is found.
    int32_t result = FollowReferences(parser, entry);
    if (result != 0) return result;
    PdfDictionary* dictionary = AsDictionary(entry);
    if (!dictionary) return ZAMPDF_ERR_FORMAT;

    std::string filter;
    if (dictionary->getName("/Filter", filter) != 0 || filter != "/Standard") return ZAMPDF_ERR_ENCRYPTED;
    int32_t version = 0;
    if (dictionary->find("/V") && dictionary->getInt("/V", version) != 0) return ZAMPDF_ERR_FORMAT;
    // /V 1 is 40-bit RC4, /V 2 RC4 with /Length; /V 4 and 5 bring crypt filters and AES.
    if (version != 0 && version != 1 && version != 2 && version != 4 && version != 5) return ZAMPDF_ERR_ENCRYPTED;
    if (dictionary->getInt("/R", values.revision) != 0) return ZAMPDF_ERR_FORMAT;
    if (version >= 4) return LoadCryptFilterSecurity(encrypt, *dictionary, version, values);
    if (values.revision != 2 && values.revision != 3) return ZAMPDF_ERR_ENCRYPTED;
    int32_t bits = 40;
    if (version == 2 && dictionary->find("/Length") && dictionary->getInt("/Length", bits) != 0)
        return ZAMPDF_ERR_FORMAT;
    if (bits < 40 || bits > 128 || bits % 8 != 0) return ZAMPDF_ERR_ENCRYPTED;
    values.keyLength = values.revision == 2 ? 5 : bits / 8;

    if (!StringValue(*dictionary, "/O", values.ownerEntry)) return ZAMPDF_ERR_FORMAT;
    if (!StringValue(*dictionary, "/U", values.userEntry)) return ZAMPDF_ERR_FORMAT;
    if (!Permissions(*dictionary, values.permissions)) return ZAMPDF_ERR_FORMAT;
    // The key hashes the 32 bytes of /O the handler defines.
    if (values.ownerEntry.size() > 32) values.ownerEntry.resize(32);

    return OpenWithPassword(encrypt, values, kUserPassword);
}
