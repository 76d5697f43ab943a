// The metadata of a PDF/A document: the information values in the form both copies can carry,
// the dates in their PDF and ISO 8601 forms, and the XMP packet that repeats the information
// dictionary (ISO 19005-1, 6.7.3: every entry of the dictionary has its XMP property of the same
// value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of an information value that both the dictionary (PDFDocEncoding) and the XMP
// packet (XML 1.0 text) can hold: the bytes PDFDocEncoding leaves undefined or XML cannot carry
// (controls but tab, line feed and carriage return; 0x7F, 0x9F, 0xAD) are dropped.
std::string ArchivalText(const std::string& bytes);

// PDFDocEncoding bytes as UTF-8 (ISO 32000-1, Annex D): 0x18 to 0x1F and 0x80 to 0xA0 are the
// encoding's own characters, the rest of 0xA1 to 0xFF Latin-1. Bytes ArchivalText drops have no
// character and are left out.
std::string PdfDocToUtf8(const std::string& bytes);

// The ISO 8601 form ("2002-01-07T09:05:03+01:00") of a PDF date of the form the writer makes
// ("D:20020107090503+01'00'", or with "Z"): false, out untouched, for any other text.
bool IsoDateOf(const std::string& pdfDate, std::string& out);
// The PDF date of an ISO 8601 date with seconds and an offset or "Z" (fractions of a second
// dropped): false for any other text.
bool PdfDateOf(const std::string& isoDate, std::string& out);

struct ArchivalInformation {
    int32_t level;  // ZAMPDF_PDFA_1B or ZAMPDF_PDFA_2B
    // As the information dictionary holds them (ArchivalText bytes); empty ones are absent from
    // both copies.
    std::string title, author, subject, keywords, creator, producer;
    // ISO 8601, of the same instants as the dictionary's /CreationDate and /ModDate.
    std::string createDate, modifyDate;
    uint8_t documentId[16];  // both halves of the trailer /ID, as xmpMM's uuids
    uint8_t instanceId[16];
};

// The XMP packet: pdfaid (part, conformance B), dc (title, creator, description), xmp (dates,
// creator tool), pdf (producer, keywords) and xmpMM (document and instance ids), in UTF-8 with a
// byte-order mark in the packet header, followed by padding and a writable packet trailer.
std::string XmpPacket(const ArchivalInformation& information);
