/*
 * Builds the XMP packet of a PDF/A document and converts the text and dates that go with it. Text
 * comes in as PDFDocEncoding bytes, and CharacterOf decides for both ArchivalText and PdfDocToUtf8
 * which of them stand for a character. XmpPacket appends its elements to one string in a fixed
 * order, escaping text through XmlText and leaving out empty properties. IsoDateOf and PdfDateOf
 * translate dates in opposite directions and leave their output alone when they return false.
 */
#include "writer/ArchivalMetadata.h"

#include <cstdio>
#include <cstring>

#include "zampdf.h"

namespace {

// PDFDocEncoding's characters of 0x18 to 0x1F and 0x80 to 0xA0 (0 where it has none).
const uint16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by the byte less 0x80, so 0xA0 takes the last entry, 0x20AC, and 0x9F meets the zero
// before it.
const uint16_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
                            0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
                            0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

// The character of a PDFDocEncoding byte, 0 for none.
uint32_t CharacterOf(uint8_t byte) {
    if (byte == '\t' || byte == '\n' || byte == '\r') return byte;
    if (byte < 0x18) return 0;
    if (byte < 0x20) return kLow[byte - 0x18];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return 0;
    if (byte <= 0xA0) return kHigh[byte - 0x80];
    // From 0xA1 up a byte equals its Unicode code point, except 0xAD, which the encoding leaves
    // undefined.
    return byte == 0xAD ? 0 : byte;
}

// Three bytes are enough because the tables hold 16-bit values. 0x20AC becomes E2 82 AC.
void AppendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Text as XML element content. A carriage return is a character reference: a parser turns a
// literal one into a line feed, and the value would no longer be the dictionary's.
std::string XmlText(const std::string& pdfDocBytes) {
    // Escaping byte by byte after the conversion is sound, since every byte of a longer UTF-8
    // sequence is 0x80 or above and cannot match a markup character.
    std::string utf8 = PdfDocToUtf8(pdfDocBytes), out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// False when the range runs past the end, so callers may probe any position without testing the
// length first.
bool DigitsAt(const std::string& text, size_t at, size_t count) {
    if (at + count > text.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string Uuid(const uint8_t id[16]) {
    // 32 hex digits, 4 hyphens and the terminator take 37 of the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0],
                  id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14],
                  id[15]);
    return std::string("uuid:") + text;
}

// One property in element form, left out when its value is empty.
void AddProperty(std::string& out, const char* name, const std::string& value) {
    // The value goes in unescaped, so text must pass through XmlText first. AddLanguageAlternative
    // escapes for itself, and text escaped beforehand would be escaped twice there.
    if (value.empty()) return;
    out += std::string("   <") + name + ">" + value + "</" + name + ">\n";
}

void AddLanguageAlternative(std::string& out, const char* name, const std::string& value) {
    if (value.empty()) return;
    out += std::string("   <") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(value) +
           "</rdf:li></rdf:Alt></" + name + ">\n";
}

// Room for an edit in place of the packet by a tool that keeps its length (XMP part 1, 7.3.2).
constexpr size_t kPaddingLines = 20;

}  // namespace

// Keeps the surviving bytes in PDFDocEncoding, so the result converts to the same UTF-8 as the
// full string.
std::string ArchivalText(const std::string& bytes) {
    std::string out;
    for (char c : bytes)
        if (CharacterOf(static_cast<uint8_t>(c)) != 0) out += c;
    return out;
}

std::string PdfDocToUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        const uint32_t character = CharacterOf(static_cast<uint8_t>(c));
        if (character != 0) AppendUtf8(character, out);
    }
    return out;
}

bool IsoDateOf(const std::string& pdfDate, std::string& out) {
    // D:YYYYMMDDHHmmSS then Z or +HH'mm' / -HH'mm'
    if (pdfDate.compare(0, 2, "D:") != 0 || !DigitsAt(pdfDate, 2, 14)) return false;
    // Without the prefix the zone begins at index 14: "D:20240131120000+01'00'" becomes
    // "2024-01-31T12:00:00+01:00". The closing apostrophe is required, which makes that form 21
    // characters long.
    const std::string d = pdfDate.substr(2);
    std::string zone;
    if (d.size() == 15 && d[14] == 'Z') {
        zone = "Z";
    } else if (d.size() == 21 && (d[14] == '+' || d[14] == '-') && DigitsAt(d, 15, 2) && d[17] == '\'' &&
               DigitsAt(d, 18, 2) && d[20] == '\'') {
        zone = d.substr(14, 3) + ":" + d.substr(18, 2);
    } else {
        return false;
    }
    out = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(8, 2) + ":" + d.substr(10, 2) +
          ":" + d.substr(12, 2) + zone;
    return true;
}

bool PdfDateOf(const std::string& iso, std::string& out) {
    // YYYY-MM-DDTHH:mm:SS[.fraction](Z|+HH:mm|-HH:mm)
    if (!DigitsAt(iso, 0, 4) || iso.size() < 20 || iso[4] != '-' || !DigitsAt(iso, 5, 2) || iso[7] != '-' ||
        !DigitsAt(iso, 8, 2) || iso[10] != 'T' || !DigitsAt(iso, 11, 2) || iso[13] != ':' || !DigitsAt(iso, 14, 2) ||
        iso[16] != ':' || !DigitsAt(iso, 17, 2))
        return false;
    // The length test above asks for 20 characters, the 19 of date and time and at least one of
    // zone, and comes before the single characters are indexed.
    size_t at = 19;
    if (at < iso.size() && iso[at] == '.') {
        // A fraction needs at least one digit and is dropped, as a PDF date stops at whole
        // seconds.
        ++at;
        if (!DigitsAt(iso, at, 1)) return false;
        while (DigitsAt(iso, at, 1)) ++at;
    }
    std::string zone;
    const std::string rest = iso.substr(at);
    if (rest == "Z") {
        zone = "Z";
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && DigitsAt(rest, 1, 2) && rest[3] == ':' &&
               DigitsAt(rest, 4, 2)) {
        // The colon gives way to apostrophes: "-05:30" becomes "-05'30'".
        zone = rest.substr(0, 3) + "'" + rest.substr(4, 2) + "'";
    } else {
        return false;
    }
    out = "D:" + iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + iso.substr(11, 2) + iso.substr(14, 2) +
          iso.substr(17, 2) + zone;
    return true;
}

std::string XmpPacket(const ArchivalInformation& info) {
    // The begin attribute holds the UTF-8 byte order mark, which tells a packet scanner the
    // encoding; the id is the constant that XMP prescribes.
    std::string out = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    out += "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
    // Any level other than ZAMPDF_PDFA_2B is declared as part 1.
    AddProperty(out, "pdfaid:part", info.level == ZAMPDF_PDFA_2B ? "2" : "1");
    AddProperty(out, "pdfaid:conformance", "B");
    out += "  </rdf:Description>\n";
    out += "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    AddProperty(out, "dc:format", "application/pdf");
    AddLanguageAlternative(out, "dc:title", info.title);
    if (!info.author.empty())
        out += "   <dc:creator><rdf:Seq><rdf:li>" + XmlText(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    AddLanguageAlternative(out, "dc:description", info.subject);
    out += "  </rdf:Description>\n";
    out += "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    // The dates are not escaped or converted, so they must already be in ISO form, as IsoDateOf
    // produces; an empty one drops its element.
    AddProperty(out, "xmp:CreateDate", info.createDate);
    AddProperty(out, "xmp:ModifyDate", info.modifyDate);
    AddProperty(out, "xmp:MetadataDate", info.modifyDate);
    AddProperty(out, "xmp:CreatorTool", XmlText(info.creator));
    out += "  </rdf:Description>\n";
    out += "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    AddProperty(out, "pdf:Producer", XmlText(info.producer));
    AddProperty(out, "pdf:Keywords", XmlText(info.keywords));
    out += "  </rdf:Description>\n";
    out += "  <rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n";
    AddProperty(out, "xmpMM:DocumentID", Uuid(info.documentId));
    AddProperty(out, "xmpMM:InstanceID", Uuid(info.instanceId));
    out += "  </rdf:Description>\n";
    out += " </rdf:RDF>\n</x:xmpmeta>\n";
    // 99 spaces and a line feed make 100 bytes a line, 2000 bytes in all.
    const std::string padding(99, ' ');
    for (size_t i = 0; i < kPaddingLines; ++i) out += padding + "\n";
    // The "w" marks the packet as writable in place, which is what the padding is for.
    out += "<?xpacket end=\"w\"?>";
    return out;
}
