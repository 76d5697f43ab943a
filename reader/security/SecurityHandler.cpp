#include "reader/security/SecurityHandler.h"

#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfStringValue.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfDocument.h"
#include "reader/security/CryptFilters.h"
#include "reader/security/StandardSecurity.h"
#include "support/PasswordText.h"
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

// The words for the cipher of a file, as the error text tells it.
std::string MethodName(int32_t version, const StandardSecurityValues& values, CryptMethod streams) {
    if (version == 5) return "AES-256, revision " + std::to_string(values.revision);
    if (version == 4 && streams == kCryptAes128) return "AES-128, revision 4";
    return "RC4 " + std::to_string(values.keyLength * 8) + "-bit, revision " + std::to_string(values.revision);
}

// The forms of the host's password that a writer may have hashed. The MD5 revisions (2 to 4)
// hash bytes: the password as given, then, for UTF-8 of Latin-1 letters, the PDFDocEncoding
// bytes of those letters. The SHA-2 revisions (5 and 6) hash the UTF-8 of the SASLprep form,
// then, for writers that skip the profile, the bytes as given. None without a password.
class PasswordForms {
public:
    PasswordForms(const std::string& password, bool sha2) {
        if (password.empty()) return;
        std::string other;
        if (sha2) {
            if (SaslPrepPassword(password, other)) add(other);
            add(password);
        } else {
            add(password);
            if (LatinPasswordToPdfDoc(password, other)) add(other);
        }
        WipeText(other);
    }
    ~PasswordForms() {
        for (std::string& form : m_forms) WipeText(form);
    }
    PasswordForms(const PasswordForms&) = delete;
    PasswordForms& operator=(const PasswordForms&) = delete;
    const std::vector<std::string>& forms() const { return m_forms; }

private:
    void add(const std::string& form) {
        for (const std::string& known : m_forms)
            if (known == form) return;
        m_forms.push_back(form);
    }
    std::vector<std::string> m_forms;
};

// The file key from the host's password, taken as the user and then as the owner password in
// each of its forms, or from the empty user password when there is none or it fails: a document
// any reader opens without a password opens whatever password the host gives. 0,
// ZAMPDF_ERR_PASSWORD, or ZAMPDF_ERR_ENCRYPTED when no password was given.
int32_t FindFileKey(const StandardSecurityValues& values, const std::string& password, uint8_t key[kAes256KeyLength],
                    size_t& keyLength) {
    const PasswordForms forms(password, values.revision >= 5);
    for (const std::string& form : forms.forms()) {
        if (ComputeUserFileKey(values, form, key, keyLength) == 0) return 0;
        if (ComputeOwnerFileKey(values, form, key, keyLength) == 0) return 0;
    }
    if (ComputeUserFileKey(values, std::string(), key, keyLength) == 0) return 0;
    OPENSSL_cleanse(key, kAes256KeyLength);
    return password.empty() ? ZAMPDF_ERR_ENCRYPTED : ZAMPDF_ERR_PASSWORD;
}

int32_t Unreadable(PdfDocument& pdf, const std::string& what) {
    pdf.noteProblem(what);
    return ZAMPDF_ERR_ENCRYPTED;
}

// The file key of the host's password marks the document encrypted with it; a key not found
// notes why, naming the cipher (never the password).
int32_t OpenWithPassword(PdfDocument& pdf, StandardSecurityValues& values, const std::string& method) {
    uint8_t key[kAes256KeyLength];
    size_t keyLength = 0;
    const int32_t result = FindFileKey(values, pdf.password(), key, keyLength);
    if (result == ZAMPDF_ERR_PASSWORD) {
        pdf.noteProblem("neither the user nor the owner password of this file (" + method + ")");
        return result;
    }
    if (result != 0) {
        pdf.noteProblem("encrypted with a user password (" + method + ") and no password was given");
        return result;
    }
    values.keyLength = static_cast<int32_t>(keyLength);
    pdf.encrypt().setEncrypted(values, key, keyLength);
    OPENSSL_cleanse(key, sizeof key);
    return 0;
}

// /V 4 (revision 4: RC4 or AES-128 with a 128-bit key derived as in revision 3) and /V 5
// (revisions 5 and 6: AES-256 with the key in /UE or /OE), each with the crypt filters of /CF.
int32_t LoadCryptFilterSecurity(PdfDocument& pdf, const PdfDictionary& dictionary, int32_t version,
                                StandardSecurityValues& values) {
    CryptFilters filters;
    if (ReadCryptFilters(dictionary, filters) != 0)
        return Unreadable(pdf, "encrypted with crypt filters the driver does not read (/StmF, /StrF or their /CFM)");
    values.encryptMetadata = filters.encryptMetadata;
    if (!StringValue(dictionary, "/O", values.ownerEntry)) return ZAMPDF_ERR_FORMAT;
    if (!StringValue(dictionary, "/U", values.userEntry)) return ZAMPDF_ERR_FORMAT;
    if (!Permissions(dictionary, values.permissions)) return ZAMPDF_ERR_FORMAT;
    const std::string revision = std::to_string(values.revision);

    if (version == 4) {
        if (values.revision != 4)
            return Unreadable(pdf, "encrypted with /V 4 and revision " + revision + ", which do not go together");
        values.keyLength = static_cast<int32_t>(kMaxFileKeyLength);
        if (values.ownerEntry.size() > 32) values.ownerEntry.resize(32);
    } else {
        if (values.revision != 5 && values.revision != 6)
            return Unreadable(pdf, "encrypted with /V 5 and revision " + revision + ", which do not go together");
        if (!StringValue(dictionary, "/UE", values.userKeyEntry)) return ZAMPDF_ERR_FORMAT;
        if (!StringValue(dictionary, "/Perms", values.permsEntry)) return ZAMPDF_ERR_FORMAT;
        // /OE matters only to the owner password: a file without it still opens with the user's.
        StringValue(dictionary, "/OE", values.ownerKeyEntry);
        values.keyLength = static_cast<int32_t>(kAes256KeyLength);
    }
    int32_t result = OpenWithPassword(pdf, values, MethodName(version, values, filters.streams));
    if (result == 0) pdf.encrypt().setMethods(filters.streams, filters.strings);
    return result;
}

}  // namespace

int32_t LoadSecurity(PdfObjectsParser& parser, const PdfDictionary& trailer) {
    PdfDocument& pdf = parser.pdfDoc();
    PdfEncrypt& encrypt = pdf.encrypt();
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
    if (dictionary->getName("/Filter", filter) != 0)
        return Unreadable(pdf, "encrypted without naming its security handler (/Filter)");
    if (filter != "/Standard")
        return Unreadable(pdf, "encrypted by the security handler " + filter + ", which the driver does not know");
    int32_t version = 0;
    if (dictionary->find("/V") && dictionary->getInt("/V", version) != 0) return ZAMPDF_ERR_FORMAT;
    // /V 1 is 40-bit RC4, /V 2 RC4 with /Length; /V 4 and 5 bring crypt filters and AES.
    if (version != 0 && version != 1 && version != 2 && version != 4 && version != 5)
        return Unreadable(pdf, "encrypted with /V " + std::to_string(version) +
                                   " of the standard security handler, which the driver does not read");
    if (dictionary->getInt("/R", values.revision) != 0) return ZAMPDF_ERR_FORMAT;
    if (version >= 4) return LoadCryptFilterSecurity(pdf, *dictionary, version, values);
    if (values.revision != 2 && values.revision != 3)
        return Unreadable(pdf, "encrypted with RC4 and revision " + std::to_string(values.revision) +
                                   ", which the driver does not read");
    int32_t bits = 40;
    if (version == 2 && dictionary->find("/Length") && dictionary->getInt("/Length", bits) != 0)
        return ZAMPDF_ERR_FORMAT;
    if (bits < 40 || bits > 128 || bits % 8 != 0)
        return Unreadable(pdf, "encrypted with an RC4 key of " + std::to_string(bits) +
                                   " bits, which the driver does not read");
    values.keyLength = values.revision == 2 ? 5 : bits / 8;

    if (!StringValue(*dictionary, "/O", values.ownerEntry)) return ZAMPDF_ERR_FORMAT;
    if (!StringValue(*dictionary, "/U", values.userEntry)) return ZAMPDF_ERR_FORMAT;
    if (!Permissions(*dictionary, values.permissions)) return ZAMPDF_ERR_FORMAT;
    // The key hashes the 32 bytes of /O the handler defines.
    if (values.ownerEntry.size() > 32) values.ownerEntry.resize(32);

    return OpenWithPassword(pdf, values, MethodName(version, values, kCryptRc4));
}
