// The PDF/A claim of an XMP packet as the open of an existing file reads it.
#include <gtest/gtest.h>

#include <string>

#include "reader/ArchivalClaim.h"

namespace {

// A claim needs both the part and a conformance level; without either, or with a part that is not
// a number, the result is 0. Spaces around the number are allowed, and "xpdfaid:part" must not
// match by its ending.
TEST(ArchivalClaims, PartWithAConformanceLevelInEitherForm) {
    struct Case {
        const char* packet;
        int32_t part;
    } cases[] = {
        {"<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", 1},
        {"<rdf:Description pdfaid:part=\"2\" pdfaid:conformance='U'/>", 2},
        {"<pdfaid:part> 3 </pdfaid:part>\n<pdfaid:conformance>A</pdfaid:conformance>", 3},
        {"<pdfaid:part>1</pdfaid:part>", 0},
        {"<pdfaid:part>x</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", 0},
        {"<xpdfaid:part>1</xpdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        std::string date, id;
        EXPECT_EQ(ParseArchivalClaim(c.packet, &date, &id), c.part) << c.packet;
    }
    std::string date, id;
    // This packet has no part, so only the date and identifier matter: one is read from an
    // element, the other from an attribute.
    ParseArchivalClaim("<xmp:CreateDate>2002-01-07T09:05:03Z</xmp:CreateDate> xmpMM:DocumentID=\"uuid:ab\"", &date, &id);
    EXPECT_EQ(date, "2002-01-07T09:05:03Z");
    EXPECT_EQ(id, "uuid:ab");
}

}  // namespace
