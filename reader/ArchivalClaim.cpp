/*
 * Finds out which PDF/A part an existing document claims and records what is needed to keep the
 * claim. ReadArchivalClaim goes from the catalog to its metadata stream, has ReadPacket decrypt
 * and decode it, and hands the text to ParseArchivalClaim, which searches it as plain text without
 * an XML parser. When a part is claimed, the metadata's number, date, document id and output
 * intent go into document->archival. PublishLevel then sets the tag in either case, so a document
 * without a claim gets 0.
 */
#include "reader/ArchivalClaim.h"

#include <cstring>
#include <memory>

#include "pdf/PdfDocument.h"
#include "pdf/PdfEncrypt.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/StreamData.h"
#include "reader/security/ObjectKeys.h"

namespace {

// A packet larger than this is not read for its claim.
constexpr size_t kMaxPacket = size_t(4) << 20;

// The value of an XMP simple property in either serialisation: prefix:name="value" or
// <prefix:name>value</prefix:name>. The prefix is the one the PDF/A and XMP documents use.
std::string PropertyValue(const std::string& packet, const std::string& name) {
    // The attribute form is tried first, then the element form. A property that is missing and one
    // that is empty both give "".
    const std::string attribute = name + "=";
    for (size_t at = packet.find(attribute); at != std::string::npos; at = packet.find(attribute, at + 1)) {
        const size_t quote = at + attribute.size();
        if (quote >= packet.size() || (packet[quote] != '"' && packet[quote] != '\'')) continue;
        // White space must stand before the name, so that the tail of a longer name is not taken
        // for it.
        if (at > 0 && packet[at - 1] != ' ' && packet[at - 1] != '\n' && packet[at - 1] != '\t' &&
            packet[at - 1] != '\r')
            continue;
        // The value ends at the same kind of quote that opened it, so the other kind may occur
        // inside. Without a closing quote the search goes on behind this hit.
        const size_t end = packet.find(packet[quote], quote + 1);
        if (end != std::string::npos) return packet.substr(quote + 1, end - quote - 1);
    }
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    // The opening tag must match exactly; one that carries attributes is not found.
    const size_t start = packet.find(open);
    if (start == std::string::npos) return std::string();
    const size_t end = packet.find(close, start + open.size());
    if (end == std::string::npos) return std::string();
    return packet.substr(start + open.size(), end - start - open.size());
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Once a character that is not white space exists, the search from the end must find one too,
    // so the length below cannot wrap.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 16 bytes of a "uuid:" id of 32 hex digits (hyphens between them ignored).
bool UuidBytes(const std::string& text, uint8_t id[16]) {
    if (text.compare(0, 5, "uuid:") != 0) return false;
    int digits = 0;
    for (size_t i = 5; i < text.size(); ++i) {
        if (text[i] == '-') continue;
        const int value = HexValue(text[i]);
        // A 33rd digit is refused before it could be written behind the 16 bytes of id.
        if (value < 0 || digits >= 32) return false;
        // The first digit of a pair is stored alone and the second shifts it up: "3f" stores 3,
        // then 3 * 16 + 15 = 63.
        id[digits / 2] = static_cast<uint8_t>(digits % 2 ? (id[digits / 2] << 4) | value : value);
        ++digits;
    }
    // A failure may leave id partly written, so its bytes count only when the result is true.
    return digits == 32;
}

// An existing tag is reused. A new one belongs to this function until the list has accepted it,
// hence the TagDestroy when adding fails.
int32_t PublishLevel(ZamPdfDoc* document, int32_t level) {
    ZamTag* tag = TagListFind(document->tags, ZAMPDF_TAG_PDFA);
    if (!tag) {
        tag = TagCreate(ZAMPDF_TAG_PDFA, ZAM_LONG, 0);
        if (!tag) return ZAMPDF_ERR_MEMORY;
        const int32_t result = TagListAdd(document->tags, tag);
        if (result < 0) {
            TagDestroy(tag);
            return result;
        }
    }
    const int32_t result = TagSetValue(tag, level);
    return result < 0 ? result : 0;
}

// The packet of the metadata stream numbered `number`, or "".
std::string ReadPacket(PdfDocument& pdf, int32_t number) {
    PdfObjectsParser parser(&pdf);
    parser.setDepth(1);  // an indirect /Length becomes its number
    const PdfStream* stream = As<PdfStream>(ResolveObject(parser, number));
    // A packet that cannot be had is returned as "", in which ParseArchivalClaim finds no part.
    if (!stream) return std::string();
    const ObjectCipher cipher = CipherOf(pdf.encrypt(), number, CipherTarget::kStream);
    std::string packet;
    if (ReadStreamData(pdf.file(), *stream, stream->getLength(), cipher, kMaxPacket, packet) != 0)
        return std::string();
    return packet;
}

// The first output intent of subtype GTS_PDFA1: its number when it is an indirect object, and
// its profile's /N.
void ReadOutputIntent(PdfObjectsParser& parser, const PdfDictionary& catalog, ArchivalState& state) {
    const PdfArray* intents = As<PdfArray>(ResolveOnce(parser, catalog.find("/OutputIntents")));
    if (!intents) return;
    for (size_t i = 0; i < intents->getSize(); ++i) {
        PdfObject* entry = intents->getAt(i);
        // The reference is taken before the entry is resolved, because the resolved dictionary
        // does not tell its object number.
        const PdfReference* reference = As<PdfReference>(entry);
        const PdfDictionary* intent = AsDictionary(ResolveOnce(parser, entry));
        std::string subtype;
        if (!intent || intent->getName("/S", subtype) != 0 || subtype != "/GTS_PDFA1") continue;
        // A direct intent has no number and is recorded as 0.
        state.outputIntentObject = reference ? reference->getReferencedNumber() : 0;
        const PdfDictionary* profile = AsDictionary(ResolveOnce(parser, intent->find("/DestOutputProfile")));
        int32_t components = 0;
        if (profile && profile->getInt("/N", components) == 0) state.profileComponents = components;
        return;
    }
}

}  // namespace

// Both texts are filled even when the result is 0.
int32_t ParseArchivalClaim(const std::string& packet, std::string* createDate, std::string* documentId) {
    *createDate = Trimmed(PropertyValue(packet, "xmp:CreateDate"));
    *documentId = Trimmed(PropertyValue(packet, "xmpMM:DocumentID"));
    const std::string part = Trimmed(PropertyValue(packet, "pdfaid:part"));
    const std::string conformance = Trimmed(PropertyValue(packet, "pdfaid:conformance"));
    // Exactly one digit from 1 to 9 is accepted: " 2 " is trimmed and gives 2, while "12" gives 0.
    if (part.size() != 1 || part[0] < '1' || part[0] > '9') return 0;
    if (conformance != "A" && conformance != "B" && conformance != "U" && conformance != "a" && conformance != "b" &&
        conformance != "u")
        return 0;
    return part[0] - '0';
}

int32_t ReadArchivalClaim(ZamPdfDoc* document) {
    ArchivalState& state = document->archival;
    // Clearing first keeps values of an earlier read from surviving when this one finds no claim.
    state = ArchivalState{};
    int32_t claimed = 0;
    if (document->rootObject > 0) {
        PdfDocument& pdf = *document->pdfDocument;
        PdfObjectsParser parser(&pdf);
        parser.setDepth(0);
        const PdfDictionary* catalog = AsDictionary(ResolveObject(parser, document->rootObject));
        // The metadata must be a reference, as its number selects the object key and is kept in
        // the state; a direct value counts as no claim.
        const PdfReference* metadata = catalog ? As<PdfReference>(catalog->find("/Metadata")) : nullptr;
        if (metadata) {
            std::string createDate, documentId;
            claimed = ParseArchivalClaim(ReadPacket(pdf, metadata->getReferencedNumber()), &createDate, &documentId);
            if (claimed != 0) {
                state.metadataObject = metadata->getReferencedNumber();
                // A date that does not fit with its NUL is left out rather than cut.
                if (createDate.size() < sizeof(state.createDate))
                    std::memcpy(state.createDate, createDate.c_str(), createDate.size() + 1);
                state.documentIdKnown = UuidBytes(documentId, state.documentId);
                ReadOutputIntent(parser, *catalog, state);
            }
        }
    }
    // The writer keeps the parts whose rules it knows; a file of another part is only read.
    if (claimed == ZAMPDF_PDFA_1B || claimed == ZAMPDF_PDFA_2B) state.level = claimed;
    // The tag receives the part as claimed, even one that state.level does not take.
    return PublishLevel(document, claimed);
}
