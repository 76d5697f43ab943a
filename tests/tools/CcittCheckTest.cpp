// The CCITT code scanner that checks fax strips before they pass through: real strips made by
// libtiff's encoder are accepted, damaged ones refused, and over many damaged variants it refuses
// whatever libtiff's decoder refuses.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/zampdf/checks/CcittCheck.h"
#include "tools/zampdf/inputs/Tiff.h"
#include "tools/zampdf/inputs/TiffSupport.h"

namespace zampdf {
namespace {

enum class Look { kNoise, kText, kWhite, kBlack, kStripes };

struct StripPlan {
    const char* name;
    CcittCoding coding;
    bool fillBits;  // T4Options bit 2: EOL ends on a byte boundary
    uint32_t width;
    uint32_t height;
    Look look;
};

uint16_t Compression(CcittCoding coding) {
    return coding == CcittCoding::kGroup4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3;
}

uint32_t Group3Options(CcittCoding coding, bool fillBits) {
    return (coding == CcittCoding::kGroup3TwoD ? GROUP3OPT_2DENCODING : 0u) | (fillBits ? GROUP3OPT_FILLBITS : 0u);
}

// Rows of packed pixels, 1 black (min-is-white).
std::vector<uint8_t> Pixels(uint32_t width, uint32_t height, Look look) {
    const size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            bool black = false;
            switch (look) {
            case Look::kNoise: black = ((x * 2654435761u) ^ (y * 40503u)) >> 29 == 0 || ((x + y * 7) % 13 == 0); break;
            case Look::kText: black = (y % 24 < 14) && (x % 40 < 28) && ((x / 3 + y / 2) % 5 != 0); break;
            case Look::kWhite: black = false; break;
            case Look::kBlack: black = true; break;
            case Look::kStripes: black = ((x + y) / (1 + y % 5)) % 2 == 0; break;
            }
            if (black) pixels[rowBytes * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return pixels;
}

// One CCITT strip written by libtiff from rows, or raw bytes written as the strip.
bool WriteFaxTiff(const std::string& path, CcittCoding coding, bool fillBits, uint32_t width, uint32_t height,
                  const std::vector<uint8_t>* pixels, const std::vector<uint8_t>* raw) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, Compression(coding)) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height) && TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (ok && coding != CcittCoding::kGroup4) ok = TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, Group3Options(coding, fillBits));
    if (ok && pixels) {
        const size_t rowBytes = (width + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t y = 0; ok && y < height; ++y) {
            std::copy(pixels->begin() + rowBytes * y, pixels->begin() + rowBytes * (y + 1), row.begin());
            ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
        }
    }
    if (ok && raw) ok = TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(raw->data()), static_cast<tmsize_t>(raw->size())) >= 0;
    TIFFClose(tiff);
    return ok;
}

std::vector<uint8_t> ReadRawStrip(const std::string& path) {
    std::vector<uint8_t> bytes;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return bytes;
    bytes.resize(static_cast<size_t>(TIFFGetStrileByteCount(tiff, 0)));
    if (TIFFReadRawStrip(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0) bytes.clear();
    TIFFClose(tiff);
    return bytes;
}

// The decision of libtiff's decoder: every row read without an error.
bool LibtiffAccepts(const std::string& path) {
    InstallTiffHandlers();
    TiffReading reading;
    if (!reading.open(std::make_shared<InputFile>(path))) return false;
    TIFF* tiff = reading.tiff();
    TakeTiffError("");
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
    bool ok = true;
    for (uint32_t y = 0; ok && y < height; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        if (!TakeTiffError("").empty()) ok = false;
    }
    return ok;
}

class CcittStrips : public ::testing::Test {
protected:
    // The strip libtiff makes for a plan.
    std::vector<uint8_t> encode(const StripPlan& plan) {
        const std::string path = m_dir.file(std::string(plan.name) + ".tif");
        const std::vector<uint8_t> pixels = Pixels(plan.width, plan.height, plan.look);
        EXPECT_TRUE(WriteFaxTiff(path, plan.coding, plan.fillBits, plan.width, plan.height, &pixels, nullptr)) << plan.name;
        return ReadRawStrip(path);
    }

    bool libtiffAcceptsStrip(const StripPlan& plan, const std::vector<uint8_t>& strip) {
        const std::string path = m_dir.file("variant.tif");
        if (!WriteFaxTiff(path, plan.coding, plan.fillBits, plan.width, plan.height, nullptr, &strip)) return false;
        return LibtiffAccepts(path);
    }

    CcittCheckResult check(const StripPlan& plan, const std::vector<uint8_t>& strip, uint32_t width = 0,
                           uint32_t height = 0) {
        return m_checker.check(strip.data(), strip.size(), width ? width : plan.width, height ? height : plan.height,
                              plan.coding);
    }

    testing::TempDir m_dir;
    CcittChecker m_checker;
};

// A strip with seeded damage of one of four kinds: bytes overwritten, a bit flipped, cut short,
// a byte put in.
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& strip, std::mt19937& random, int kind) {
    std::vector<uint8_t> damaged = strip;
    switch (kind) {
    case 0:
        for (uint32_t n = 1 + random() % 3; n > 0; --n) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        break;
    case 1: damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
    case 2: damaged.resize(1 + random() % (damaged.size() - 1)); break;
    default: {
        const size_t at = random() % damaged.size();
        damaged.insert(damaged.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
        break;
    }
    }
    return damaged;
}

const StripPlan kPlans[] = {
    {"g3_1728_text", CcittCoding::kGroup3OneD, false, 1728, 120, Look::kText},
    {"g3_1728_noise", CcittCoding::kGroup3OneD, false, 1728, 60, Look::kNoise},
    {"g3_fill_1728_noise", CcittCoding::kGroup3OneD, true, 1728, 60, Look::kNoise},
    {"g3_2550_stripes", CcittCoding::kGroup3OneD, false, 2550, 40, Look::kStripes},
    {"g3_odd_13_noise", CcittCoding::kGroup3OneD, false, 13, 50, Look::kNoise},
    {"g3_1_row", CcittCoding::kGroup3OneD, false, 1728, 1, Look::kText},
    {"g3_1_pixel_black", CcittCoding::kGroup3OneD, true, 1, 9, Look::kBlack},
    {"g3_white_5000", CcittCoding::kGroup3OneD, false, 5000, 3, Look::kWhite},
    {"g32d_1728_text", CcittCoding::kGroup3TwoD, false, 1728, 120, Look::kText},
    {"g32d_fill_1728_noise", CcittCoding::kGroup3TwoD, true, 1728, 60, Look::kNoise},
    {"g32d_2550_stripes", CcittCoding::kGroup3TwoD, false, 2550, 40, Look::kStripes},
    {"g32d_odd_333_noise", CcittCoding::kGroup3TwoD, true, 333, 45, Look::kNoise},
    {"g32d_1_row", CcittCoding::kGroup3TwoD, false, 77, 1, Look::kNoise},
    {"g4_1728_text", CcittCoding::kGroup4, false, 1728, 120, Look::kText},
    {"g4_1728_noise", CcittCoding::kGroup4, false, 1728, 60, Look::kNoise},
    {"g4_2550_stripes", CcittCoding::kGroup4, false, 2550, 40, Look::kStripes},
    {"g4_odd_7_noise", CcittCoding::kGroup4, false, 7, 64, Look::kNoise},
    {"g4_odd_2551_text", CcittCoding::kGroup4, false, 2551, 30, Look::kText},
    {"g4_1_row", CcittCoding::kGroup4, false, 2550, 1, Look::kNoise},
    {"g4_black", CcittCoding::kGroup4, false, 1728, 20, Look::kBlack},
    {"g4_white_1_pixel", CcittCoding::kGroup4, false, 1, 5, Look::kWhite},
};

TEST_F(CcittStrips, StripsLibtiffMakesAreAcceptedWithWhatFollowsTheirRows) {
    for (const StripPlan& plan : kPlans) {
        const std::vector<uint8_t> strip = encode(plan);
        ASSERT_FALSE(strip.empty()) << plan.name;
        ASSERT_TRUE(libtiffAcceptsStrip(plan, strip)) << plan.name;
        const CcittCheckResult whole = check(plan, strip);
        EXPECT_TRUE(whole.ok()) << plan.name << ": row " << whole.row << ": " << CcittFaultText(whole.fault);
        EXPECT_GT(whole.bits, 0u) << plan.name;
        EXPECT_LE(whole.bits, strip.size() * 8) << plan.name;
        // Fewer rows than the strip holds: the rest is data after the image.
        if (plan.height > 1) {
            EXPECT_TRUE(check(plan, strip, 0, plan.height - 1).ok()) << plan.name;
        }
        // Trailing bytes, and (for Group 4) no EOFB: the rows are all there.
        std::vector<uint8_t> longer = strip;
        longer.insert(longer.end(), {0xFF, 0x13, 0x00, 0x7E});
        EXPECT_TRUE(check(plan, longer).ok()) << plan.name;
        std::vector<uint8_t> rowsOnly(strip.begin(), strip.begin() + static_cast<long>((whole.bits + 7) / 8));
        EXPECT_TRUE(check(plan, rowsOnly).ok()) << plan.name;
        EXPECT_EQ(libtiffAcceptsStrip(plan, rowsOnly), true) << plan.name;
    }
}

TEST_F(CcittStrips, StripsCutShortOrOfOtherSizesAreRefused) {
    for (const StripPlan& plan : kPlans) {
        const std::vector<uint8_t> strip = encode(plan);
        const CcittCheckResult whole = check(plan, strip);
        ASSERT_TRUE(whole.ok()) << plan.name;
        const size_t rowBytes = static_cast<size_t>((whole.bits + 7) / 8);
        // Cut anywhere inside the rows: the last code words are missing.
        for (size_t keep : {size_t(0), rowBytes / 4, rowBytes / 2, rowBytes - 1}) {
            if (keep >= rowBytes) continue;
            const std::vector<uint8_t> cut(strip.begin(), strip.begin() + static_cast<long>(keep));
            const CcittCheckResult result = check(plan, cut);
            EXPECT_FALSE(result.ok()) << plan.name << " cut to " << keep << " of " << strip.size();
        }
        // One row more than the strip holds.
        const CcittCheckResult taller = check(plan, strip, 0, plan.height + 1);
        EXPECT_FALSE(taller.ok()) << plan.name;
        if (!taller.ok()) {
            EXPECT_EQ(taller.row, plan.height) << plan.name;
        }
        // Rows one pixel longer or shorter than the image's width. One-dimensional rows code every
        // run; a two-dimensional row may end with a vertical code to b1, which stands at the
        // width whatever it is, so only a row whose last run is coded shows another width.
        const bool runsToTheEdge = plan.coding != CcittCoding::kGroup4 || plan.look == Look::kBlack;
        if (runsToTheEdge && plan.width > 1) {
            EXPECT_FALSE(check(plan, strip, plan.width - 1).ok()) << plan.name << " width - 1";
        }
        if (runsToTheEdge) {
            EXPECT_FALSE(check(plan, strip, plan.width + 1).ok()) << plan.name << " width + 1";
        }
    }
}

TEST_F(CcittStrips, RowsOfTheWrongWidthAreNamedAsSuch) {
    struct Case {
        const char* name;
        CcittCoding coding;
        int delta;
        CcittFault fault;
    };
    // One-dimensional rows end at their last run, so the fault shows in the first row.
    const Case cases[] = {
        {"g3 one pixel wider", CcittCoding::kGroup3OneD, 1, CcittFault::kRowTooShort},
        {"g3 one pixel narrower", CcittCoding::kGroup3OneD, -1, CcittFault::kRowTooLong},
        {"g3 2d one pixel wider", CcittCoding::kGroup3TwoD, 1, CcittFault::kRowTooShort},
        {"g3 2d one pixel narrower", CcittCoding::kGroup3TwoD, -1, CcittFault::kRowTooLong},
    };
    for (const Case& c : cases) {
        const StripPlan plan{"width", c.coding, false, 1728, 8, Look::kText};
        const std::vector<uint8_t> strip = encode(plan);
        const CcittCheckResult result = check(plan, strip, static_cast<uint32_t>(1728 + c.delta));
        EXPECT_EQ(result.fault, c.fault) << c.name << ": " << CcittFaultText(result.fault);
        EXPECT_EQ(result.row, 0u) << c.name;
    }
}

TEST_F(CcittStrips, StripsWithRandomBytesOverwrittenAreRefused) {
    std::mt19937 random(20261223);
    for (const StripPlan& plan : kPlans) {
        std::vector<uint8_t> strip = encode(plan);
        // Too small for 200 bytes of damage to be sure to show, or a single row, which ends where
        // its codes reach the width, whatever follows.
        if (strip.size() < 400 || plan.height == 1) continue;
        for (int i = 0; i < 200; ++i) strip[random() % (strip.size() / 2)] = static_cast<uint8_t>(random());
        EXPECT_FALSE(check(plan, strip).ok()) << plan.name;
        EXPECT_FALSE(libtiffAcceptsStrip(plan, strip)) << plan.name;
    }
}

// The data handed over in pieces of the sizes given in turn (the last size repeats), each piece
// a copy that lives only until the next: as the tool reads a strip from its file.
class PieceSource : public CcittSource {
public:
    PieceSource(const std::vector<uint8_t>& data, std::vector<size_t> sizes) : m_data(data), m_sizes(std::move(sizes)) {}
    bool next(const uint8_t** data, size_t* size) override {
        if (m_at >= m_data.size()) return false;
        const size_t want = std::min(m_sizes[std::min(m_turn++, m_sizes.size() - 1)], m_data.size() - m_at);
        m_piece.assign(m_data.begin() + static_cast<long>(m_at), m_data.begin() + static_cast<long>(m_at + want));
        m_at += want;
        *data = m_piece.data();
        *size = m_piece.size();
        return true;
    }

private:
    const std::vector<uint8_t>& m_data;
    std::vector<size_t> m_sizes;
    size_t m_turn = 0;
    size_t m_at = 0;
    std::vector<uint8_t> m_piece;
};

// Whole strips and damaged ones, given in pieces of every size from a byte up: the outcome (the
// fault, its row, the bits the rows take) is that of the data in one piece.
TEST_F(CcittStrips, DataInPiecesGivesTheOutcomeOfTheWholeData) {
    std::mt19937 random(99);
    const std::vector<std::vector<size_t>> splits = {{1}, {2}, {3}, {7}, {8}, {9}, {64}, {5, 1, 13, 2, 4096}};
    for (const StripPlan& plan : kPlans) {
        const std::vector<uint8_t> strip = encode(plan);
        std::vector<std::vector<uint8_t>> variants = {strip};
        for (int i = 0; i < 6; ++i) {
            std::vector<uint8_t> damaged = strip;
            damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            variants.push_back(damaged);
        }
        variants.emplace_back(strip.begin(), strip.begin() + static_cast<long>(strip.size() / 2));
        for (const std::vector<uint8_t>& data : variants) {
            const CcittCheckResult whole = check(plan, data);
            for (const std::vector<size_t>& sizes : splits) {
                PieceSource pieces(data, sizes);
                const CcittCheckResult split = m_checker.check(pieces, plan.width, plan.height, plan.coding);
                EXPECT_EQ(split.fault, whole.fault) << plan.name << " in pieces of " << sizes[0];
                EXPECT_EQ(split.row, whole.row) << plan.name << " in pieces of " << sizes[0];
                EXPECT_EQ(split.bits, whole.bits) << plan.name << " in pieces of " << sizes[0];
            }
        }
    }
}

// Rows whose changes move by a pixel against a reference line with changes a pixel apart: a
// vertical code then lands on or next to the reference's next change, and rows end with changes
// at the last pixel, so the places that the walk may take for granted in text are tested where
// they do not hold. libtiff's strips of such rows are accepted, whole and in pieces.
TEST_F(CcittStrips, RowsOfOnePixelFeaturesShiftedByAPixelAreAccepted) {
    struct Plan {
        const char* name;
        CcittCoding coding;
        uint32_t width;
        uint32_t height;
    };
    const Plan plans[] = {
        {"specks_g4_97", CcittCoding::kGroup4, 97, 48},   {"specks_g4_640", CcittCoding::kGroup4, 640, 40},
        {"specks_g4_2550", CcittCoding::kGroup4, 2550, 12}, {"specks_g32d_641", CcittCoding::kGroup3TwoD, 641, 40},
        {"specks_g3_200", CcittCoding::kGroup3OneD, 200, 24},
    };
    for (const Plan& p : plans) {
        const size_t rowBytes = (p.width + 7) / 8;
        std::vector<uint8_t> pixels(rowBytes * p.height, 0);
        for (uint32_t y = 0; y < p.height; ++y) {
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t shift = (y / 2) % 5;
                // One-pixel specks and gaps, bars with a one-pixel gap, an edge at the last pixel.
                const bool speck = (x + shift) % 7 == 0 || (x + 2 * shift) % 13 == 1;
                const bool bar = (x + y) % 24 < 6 && (x + y) % 24 != 2 + y % 3;
                const bool edge = x + 1 == p.width && y % 3 != 0;
                if (speck != bar || edge) pixels[rowBytes * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        const std::string path = m_dir.file(std::string(p.name) + ".tif");
        ASSERT_TRUE(WriteFaxTiff(path, p.coding, false, p.width, p.height, &pixels, nullptr)) << p.name;
        const std::vector<uint8_t> strip = ReadRawStrip(path);
        ASSERT_TRUE(LibtiffAccepts(path)) << p.name;
        const CcittCheckResult whole = m_checker.check(strip.data(), strip.size(), p.width, p.height, p.coding);
        EXPECT_TRUE(whole.ok()) << p.name << ": row " << whole.row << ": " << CcittFaultText(whole.fault);
        PieceSource pieces(strip, {3, 1, 5});
        const CcittCheckResult split = m_checker.check(pieces, p.width, p.height, p.coding);
        EXPECT_TRUE(split.ok()) << p.name << " in pieces";
        EXPECT_EQ(split.bits, whole.bits) << p.name;
        // One-dimensional rows code every run, so another width shows (two-dimensional rows may
        // end with a code to b1, at the width whatever it is).
        if (p.coding == CcittCoding::kGroup3OneD) {
            EXPECT_FALSE(m_checker.check(strip.data(), strip.size(), p.width - 1, p.height, p.coding).ok()) << p.name;
            EXPECT_FALSE(m_checker.check(strip.data(), strip.size(), p.width + 1, p.height, p.coding).ok()) << p.name;
        }
    }
}

// The check of a passed-through strip is the scanner's: rows that libtiff decodes with no more
// than a warning (one pixel too many) are refused, naming the row and the fault.
TEST_F(CcittStrips, PassedThroughStripsWhoseRowsPassTheWidthAreRefused) {
    for (CcittCoding coding : {CcittCoding::kGroup3OneD, CcittCoding::kGroup4}) {
        const StripPlan plan{"tool", coding, false, 1728, 16, Look::kBlack};
        const std::vector<uint8_t> strip = encode(plan);
        const std::string path = m_dir.file("narrower.tif");
        ASSERT_TRUE(WriteFaxTiff(path, coding, false, 1727, 16, nullptr, &strip));
        EXPECT_TRUE(LibtiffAccepts(path));
        PageList pages;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ProbeTiff(path, &pages, &warnings).ok());
        ASSERT_EQ(pages.size(), 1u);
        const Status status = pages[0]->verify();
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("strip is damaged at row 1 of 16: a row longer than the image"), std::string::npos)
            << status.message();
    }
}

// Over seeded damaged variants (bytes overwritten, bits flipped, cuts, bytes put in) the scanner
// refuses everything libtiff's decoder refuses. Where libtiff accepts and the scanner does not,
// the fault is one libtiff only warns of or steps over on purpose: rows of the wrong width, data
// that ends before the last row (libtiff fills the rest of a Group 4 image with white), bits
// before a row's EOL (libtiff skips them to the next EOL).
TEST_F(CcittStrips, DamagedVariantsAreRefusedWheneverLibtiffRefusesThem) {
    const StripPlan plans[] = {
        {"g3_diff", CcittCoding::kGroup3OneD, false, 203, 24, Look::kText},
        {"g3_fill_diff", CcittCoding::kGroup3OneD, true, 64, 20, Look::kNoise},
        {"g32d_diff", CcittCoding::kGroup3TwoD, false, 203, 24, Look::kText},
        {"g4_diff", CcittCoding::kGroup4, false, 203, 24, Look::kText},
        {"g4_noise_diff", CcittCoding::kGroup4, false, 96, 20, Look::kNoise},
    };
    std::mt19937 random(1723);
    std::map<std::string, int> tally;
    for (const StripPlan& plan : plans) {
        const std::vector<uint8_t> strip = encode(plan);
        ASSERT_GT(strip.size(), 8u) << plan.name;
        for (int variant = 0; variant < 120; ++variant) {
            const std::vector<uint8_t> damaged = Damaged(strip, random, variant % 4);
            const bool libtiff = libtiffAcceptsStrip(plan, damaged);
            const CcittCheckResult ours = check(plan, damaged);
            if (!libtiff) {
                EXPECT_FALSE(ours.ok()) << plan.name << " variant " << variant << ": libtiff refuses it";
                ++tally[ours.ok() ? "libtiff only refuses" : "both refuse"];
            } else if (ours.ok()) {
                ++tally["both accept"];
            } else {
                const bool deliberate = ours.fault == CcittFault::kRowTooLong || ours.fault == CcittFault::kRowTooShort ||
                                        ours.fault == CcittFault::kEndOfData || ours.fault == CcittFault::kNoEol;
                EXPECT_TRUE(deliberate) << plan.name << " variant " << variant << ": " << CcittFaultText(ours.fault)
                                        << " at row " << ours.row << " where libtiff accepts";
                ++tally[std::string("only we refuse: ") + CcittFaultText(ours.fault)];
            }
        }
    }
    for (const auto& [what, count] : tally) std::printf("  %s: %d\n", what.c_str(), count);
    EXPECT_GT(tally["both refuse"], 0);
    EXPECT_GT(tally["both accept"], 0);
}

// The walk's fast ways (groups of short vertical codes, runs of vertical-zero codes, pairs of
// one-dimensional runs) against the walk of one code word a step: over every plan's strip and
// seeded damaged variants of it, checked at the image's size and a pixel or a row off, the same
// fault at the same row, and for accepted data the same bits taken.
TEST_F(CcittStrips, TheFastWalkEndsWhereTheCodeByCodeWalkEnds) {
    std::mt19937 random(20270102);
    std::map<std::string, int> tally;
    for (const StripPlan& plan : kPlans) {
        const std::vector<uint8_t> strip = encode(plan);
        ASSERT_GT(strip.size(), 1u) << plan.name;
        for (int variant = 0; variant < 150; ++variant) {
            const std::vector<uint8_t> damaged = variant == 0 ? strip : Damaged(strip, random, variant % 4);
            // Mostly the image's own size; now and then a pixel wider or narrower, a row more.
            uint32_t width = plan.width, height = plan.height;
            if (variant % 11 == 5) width += 1;
            if (variant % 11 == 7 && width > 1) width -= 1;
            if (variant % 13 == 6) height += 1;
            const CcittCheckResult fast = m_checker.check(damaged.data(), damaged.size(), width, height, plan.coding);
            CcittChecker plain;
            const CcittCheckResult reference = plain.checkCodeByCode(damaged.data(), damaged.size(), width, height, plan.coding);
            const std::string label = std::string(plan.name) + " variant " + std::to_string(variant);
            EXPECT_EQ(fast.fault, reference.fault) << label << ": " << CcittFaultText(fast.fault) << " against "
                                                   << CcittFaultText(reference.fault);
            EXPECT_EQ(fast.row, reference.row) << label;
            if (reference.ok()) {
                EXPECT_EQ(fast.bits, reference.bits) << label;
            }
            if (variant == 0) {
                EXPECT_TRUE(reference.ok()) << label << ": " << CcittFaultText(reference.fault);
            }
            ++tally[CcittFaultText(reference.fault)];
        }
    }
    for (const auto& [what, count] : tally) std::printf("  %s: %d\n", what.c_str(), count);
    EXPECT_GT(tally[CcittFaultText(CcittFault::kNone)], 100);
    EXPECT_GT(tally[CcittFaultText(CcittFault::kBadCode)], 0);
    EXPECT_GT(tally[CcittFaultText(CcittFault::kRowTooLong)], 0);
    EXPECT_GT(tally[CcittFaultText(CcittFault::kEndOfData)], 0);
}

}  // namespace
}  // namespace zampdf
