#include "support/PasswordText.h"

#include <openssl/crypto.h>
#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

void WipeUnits(std::vector<UChar>& units) {
    if (!units.empty()) OPENSSL_cleanse(units.data(), units.size() * sizeof(UChar));
}

}  // namespace

void WipeText(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

bool SaslPrepPassword(const std::string& utf8, std::string& prepared) {
    WipeText(prepared);
    if (utf8.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes.
    std::vector<UChar> input(utf8.size() + 1);
    int32_t inputLength = 0;
    u_strFromUTF8(input.data(), static_cast<int32_t>(input.size()), &inputLength, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        WipeUnits(input);
        return false;
    }
    UStringPrepProfile* profile = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
    if (U_FAILURE(status)) {
        WipeUnits(input);
        return false;
    }
    // NFKC may lengthen the text (a ligature becomes its letters): the first call gives the size.
    std::vector<UChar> output(static_cast<size_t>(inputLength) * 4 + 16);
    int32_t outputLength = usprep_prepare(profile, input.data(), inputLength, output.data(),
                                          static_cast<int32_t>(output.size()), USPREP_ALLOW_UNASSIGNED, nullptr,
                                          &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        WipeUnits(output);
        output.assign(static_cast<size_t>(outputLength) + 1, 0);
        outputLength = usprep_prepare(profile, input.data(), inputLength, output.data(),
                                      static_cast<int32_t>(output.size()), USPREP_ALLOW_UNASSIGNED, nullptr, &status);
    }
    usprep_close(profile);
    WipeUnits(input);
    bool ok = U_SUCCESS(status);
    if (ok) {
        int32_t bytes = 0;
        UErrorCode sizing = U_ZERO_ERROR;
        u_strToUTF8(nullptr, 0, &bytes, output.data(), outputLength, &sizing);
        prepared.assign(static_cast<size_t>(bytes) + 1, '\0');
        status = U_ZERO_ERROR;
        u_strToUTF8(&prepared[0], bytes + 1, &bytes, output.data(), outputLength, &status);
        ok = U_SUCCESS(status);
        if (ok) prepared.resize(static_cast<size_t>(bytes));
        else WipeText(prepared);
    }
    WipeUnits(output);
    return ok;
}

bool LatinPasswordToPdfDoc(const std::string& utf8, std::string& bytes) {
    WipeText(bytes);
    bool converted = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            continue;
        }
        // Two-byte sequences C2 A1 to C3 BF are U+00A1 to U+00FF.
        const unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        const unsigned codePoint = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
        if ((lead != 0xC2 && lead != 0xC3) || (next & 0xC0) != 0x80 || codePoint < 0xA1 || codePoint == 0xAD) {
            WipeText(bytes);
            return false;
        }
        bytes.push_back(static_cast<char>(codePoint));
        converted = true;
        ++i;
    }
    if (!converted) WipeText(bytes);
    return converted;
}
