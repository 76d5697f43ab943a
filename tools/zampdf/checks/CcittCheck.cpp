#include "CcittCheck.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zampdf {
namespace {

// ---- Code tables ------------------------------------------------------------------------------
// Each table is indexed by the next bits of the data (12 for white runs, 13 for black runs, 7 for
// the modes of two-dimensional coding). A code shorter than the index fills every entry it is a
// prefix of, so one look-up finds the code word that starts at the current bit, whatever its
// length. The tables are made while compiling.

struct Code {
    const char* bits;
    int16_t value;
};

// T.4 Table 2: terminating codes, white and black, runs 0 to 63.
constexpr Code kWhiteTerminating[] = {
    {"00110101", 0},  {"000111", 1},    {"0111", 2},      {"1000", 3},      {"1011", 4},      {"1100", 5},
    {"1110", 6},      {"1111", 7},      {"10011", 8},     {"10100", 9},     {"00111", 10},    {"01000", 11},
    {"001000", 12},   {"000011", 13},   {"110100", 14},   {"110101", 15},   {"101010", 16},   {"101011", 17},
    {"0100111", 18},  {"0001100", 19},  {"0001000", 20},  {"0010111", 21},  {"0000011", 22},  {"0000100", 23},
    {"0101000", 24},  {"0101011", 25},  {"0010011", 26},  {"0100100", 27},  {"0011000", 28},  {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34}, {"00010100", 35},
    {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39}, {"00101001", 40}, {"00101010", 41},
    {"00101011", 42}, {"00101100", 43}, {"00101101", 44}, {"00000100", 45}, {"00000101", 46}, {"00001010", 47},
    {"00001011", 48}, {"01010010", 49}, {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53},
    {"00100101", 54}, {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
};
constexpr Code kBlackTerminating[] = {
    {"0000110111", 0},   {"010", 1},          {"11", 2},           {"10", 3},           {"011", 4},
    {"0011", 5},         {"0010", 6},         {"00011", 7},        {"000101", 8},       {"000100", 9},
    {"0000100", 10},     {"0000101", 11},     {"0000111", 12},     {"00000100", 13},    {"00000111", 14},
    {"000011000", 15},   {"0000010111", 16},  {"0000011000", 17},  {"0000001000", 18},  {"00001100111", 19},
    {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22}, {"00000101000", 23}, {"00000010111", 24},
    {"00000011000", 25}, {"000011001010", 26}, {"000011001011", 27}, {"000011001100", 28}, {"000011001101", 29},
    {"000001101000", 30}, {"000001101001", 31}, {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34},
    {"000011010011", 35}, {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43}, {"000001010100", 44},
    {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47}, {"000001100100", 48}, {"000001100101", 49},
    {"000001010010", 50}, {"000001010011", 51}, {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54},
    {"000000100111", 55}, {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
};
// T.4 Table 3a: make-up codes, runs 64 to 1728.
constexpr Code kWhiteMakeUp[] = {
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},
    {"00110111", 384},   {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},
    {"011001100", 704},  {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},
    {"011010101", 1024}, {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600},
    {"011000", 1664},    {"010011011", 1728},
};
constexpr Code kBlackMakeUp[] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};
// T.4 Table 3b: make-up codes shared by white and black, runs 1792 to 2560.
constexpr Code kSharedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;

// A run-table entry: the code word's length in the low 4 bits (0: no code word starts here), its
// run in the high 12: 0 to 63 ends the run (a terminating code), 64 to 2560 is a make-up code
// that a terminating code follows. kEolRun with length 0 marks eleven zeros: EOL, or EOFB in
// Group 4, where a run must start.
constexpr uint32_t kEolRun = 4095;

// A mode-table entry: the code word's length in the low 3 bits, its kind above them. Kinds 0 to 6
// are the vertical modes, a1 - b1 being the kind less 3.
enum ModeKind : uint8_t {
    kVerticalZero = 3,
    kLastVertical = 6,
    kPass = 7,
    kHorizontal = 8,
    kExtension = 9,  // 0000001xxx: uncompressed mode and other extensions
    kModeEol = 10,   // seven zeros: the start of EOL or EOFB
};

// T.4 Table 4: the codes of two-dimensional coding.
struct ModeCode {
    const char* bits;
    uint8_t kind;
};
constexpr ModeCode kModes[] = {
    {"0001", kPass},         {"001", kHorizontal},    {"1", kVerticalZero},    {"011", kVerticalZero + 1},
    {"000011", kVerticalZero + 2}, {"0000011", kVerticalZero + 3}, {"010", kVerticalZero - 1},
    {"000010", kVerticalZero - 2}, {"0000010", kVerticalZero - 3}, {"0000001", kExtension},
    {"0000000", kModeEol},
};

struct CodeTables {
    uint16_t white[1 << kWhiteBits] = {};
    uint16_t black[1 << kBlackBits] = {};
    uint8_t mode[1 << kModeBits] = {};
};

constexpr int CodeLength(const char* bits) {
    int length = 0;
    while (bits[length]) ++length;
    return length;
}

constexpr uint32_t CodeBits(const char* bits) {
    uint32_t code = 0;
    for (int i = 0; bits[i]; ++i) code = code << 1 | static_cast<uint32_t>(bits[i] - '0');
    return code;
}

// Every entry that starts with the code gets its entry value.
template <typename Entry>
constexpr void Fill(Entry* table, int indexBits, const char* bits, uint32_t entry) {
    const int free = indexBits - CodeLength(bits);
    const uint32_t first = CodeBits(bits) << free;
    for (uint32_t rest = 0; rest < (1u << free); ++rest) table[first | rest] = static_cast<Entry>(entry);
}

template <size_t N>
constexpr void FillRuns(uint16_t* table, int indexBits, const Code (&codes)[N]) {
    for (const Code& code : codes)
        Fill(table, indexBits, code.bits,
             static_cast<uint32_t>(code.value) << 4 | static_cast<uint32_t>(CodeLength(code.bits)));
}

constexpr CodeTables MakeCodeTables() {
    CodeTables t;
    FillRuns(t.white, kWhiteBits, kWhiteTerminating);
    FillRuns(t.white, kWhiteBits, kWhiteMakeUp);
    FillRuns(t.white, kWhiteBits, kSharedMakeUp);
    Fill(t.white, kWhiteBits, "00000000000", kEolRun << 4);
    FillRuns(t.black, kBlackBits, kBlackTerminating);
    FillRuns(t.black, kBlackBits, kBlackMakeUp);
    FillRuns(t.black, kBlackBits, kSharedMakeUp);
    Fill(t.black, kBlackBits, "00000000000", kEolRun << 4);
    for (const ModeCode& mode : kModes)
        Fill(t.mode, kModeBits, mode.bits, static_cast<uint32_t>(mode.kind) << 3 | static_cast<uint32_t>(CodeLength(mode.bits)));
    return t;
}

constexpr CodeTables kTables = MakeCodeTables();

// A white run of one terminating code and the black run of one terminating code after it, told
// by the next twelve bits at once, for one-dimensional rows (most runs of text are short): the
// white entry as in the white table, and above it (from bit 16) the black entry when the black
// code lies wholly in the twelve bits too, else 0.
struct RunPairs {
    uint32_t entry[1 << kWhiteBits] = {};
};

constexpr RunPairs MakeRunPairs() {
    RunPairs p;
    for (uint32_t index = 0; index < (1u << kWhiteBits); ++index) {
        const uint32_t white = kTables.white[index];
        p.entry[index] = white;
        const int whiteLength = static_cast<int>(white & 15);
        if (whiteLength == 0 || (white >> 4) >= 64) continue;
        const int rest = kWhiteBits - whiteLength;
        const uint32_t following = index & ((1u << rest) - 1);
        const uint32_t black = kTables.black[following << (kBlackBits - rest)];
        const int blackLength = static_cast<int>(black & 15);
        if (blackLength == 0 || blackLength > rest || (black >> 4) >= 64) continue;
        p.entry[index] = white | black << 16;
    }
    return p;
}

constexpr RunPairs kRunPairs = MakeRunPairs();

// Runs of the three shortest codes (vertical-zero 1, VR1 011, VL1 010), which most rows of text
// are made of, told by the next ten bits at once: how many such codes lie wholly in them (at
// most eight), the bits they take, their offsets from b1 and which of them are vertical-zero or
// VR1. Ten ones are left to the walk's run of vertical-zero codes, which takes up to 63.
constexpr int kGroupBits = 10;
constexpr uint32_t kGroupEntries = 1u << kGroupBits;

struct VerticalGroups {
    int8_t offset[kGroupEntries][8] = {};
    uint8_t count[kGroupEntries] = {};
    uint8_t bits[kGroupEntries] = {};
    uint8_t zeroLanes[kGroupEntries] = {};
    uint8_t rightLanes[kGroupEntries] = {};
};

constexpr VerticalGroups MakeVerticalGroups() {
    VerticalGroups g;
    for (uint32_t index = 0; index + 1 < kGroupEntries; ++index) {
        int at = 0;  // bits taken, from the top
        int count = 0;
        while (count < 8) {
            auto bit = [&](int i) { return (index >> (kGroupBits - 1 - i)) & 1u; };
            if (at < kGroupBits && bit(at)) {
                g.zeroLanes[index] |= static_cast<uint8_t>(1u << count);
                g.offset[index][count++] = 0;
                at += 1;
            } else if (at + 3 <= kGroupBits && !bit(at) && bit(at + 1)) {
                const bool right = bit(at + 2) != 0;
                if (right) g.rightLanes[index] |= static_cast<uint8_t>(1u << count);
                g.offset[index][count++] = static_cast<int8_t>(right ? 1 : -1);
                at += 3;
            } else {
                break;
            }
        }
        g.count[index] = static_cast<uint8_t>(count);
        g.bits[index] = static_cast<uint8_t>(at);
    }
    return g;
}

constexpr VerticalGroups kGroups = MakeVerticalGroups();

// Changing elements stay after a line's own: enough copies of the width that b1 and b2 are
// always found, at the width when the line has no more changes.
constexpr size_t kSentinels = 4;

// ---- The bit buffer ---------------------------------------------------------------------------
// The next bits of the data lie at the top of a 64-bit window, `held` of them counted. The
// window is topped up eight bytes at once while the current piece has them, byte by byte (and
// across pieces) near a piece's end when fewer than 32 bits are held. After a top-up the window
// holds at least 32 bits, or every bit the data has left and zeros after them: a code word whose
// length passes `held` does not lie wholly inside the data.

struct Feed {
    CcittSource& source;
    const uint8_t* start = nullptr;  // the current piece
    uint64_t before = 0;             // the bytes of the pieces before it
    bool exhausted = false;          // no more pieces
};

struct Bits {
    uint64_t window;
    int held;
    const uint8_t* next;  // the first byte not counted in the window
    const uint8_t* end;   // the end of the current piece
};

// The careful top-up at the end of a piece: bytes one at a time, the next piece when this one
// is used up, until more than 55 bits are held. Bits of the window below the counted ones are
// the data's next bits or zeros, so putting a byte in place again changes nothing.
__attribute__((noinline)) Bits RefillSlowly(Feed& feed, Bits bits) {
    while (bits.held < 56) {
        if (bits.next == bits.end) {
            const uint8_t* data = nullptr;
            size_t size = 0;
            if (feed.exhausted || !feed.source.next(&data, &size)) {
                feed.exhausted = true;
                break;
            }
            feed.before += static_cast<uint64_t>(bits.end - feed.start);
            feed.start = data;
            bits.next = data;
            bits.end = data + size;
            continue;
        }
        bits.window |= static_cast<uint64_t>(*bits.next++) << (56 - bits.held);
        bits.held += 8;
    }
    return bits;
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t value = 0;
    std::memcpy(&value, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// The bit buffer lives in local variables of Walk (window, held, next, end) so that it stays in
// registers; these name its operations. While the piece has eight bytes left the window is
// topped up at every NEEDBITS, whether or not it needs it: a test of `held` would be a branch
// that the processor cannot foresee, and it costs more than the load. At most 63 bits are held,
// so the shifts stay within the window.
#define NEEDBITS()                                                                   \
    do {                                                                             \
        if (end - next >= 8) {                                                       \
            window |= LoadBigEndian64(next) >> held;                                 \
            const int taken = (63 - held) >> 3;                                      \
            next += taken;                                                           \
            held += taken * 8;                                                       \
        } else if (held < 32) {                                                      \
            const Bits refilled = RefillSlowly(feed, Bits{window, held, next, end}); \
            window = refilled.window;                                                \
            held = refilled.held;                                                    \
            next = refilled.next;                                                    \
            end = refilled.end;                                                      \
        }                                                                            \
    } while (0)
#define BITS(n) static_cast<uint32_t>(window >> (64 - (n)))
#define DROPBITS(n)    \
    do {               \
        window <<= (n); \
        held -= (n);    \
    } while (0)
#define FAIL(what)                  \
    do {                            \
        fault = CcittFault::what;   \
        goto failed;                \
    } while (0)

// One run: make-up codes, then a terminating code, of the colour whose table is given, from `at`
// on; `at` ends at the run's end.
#define RUN(table, shift, at)                                                  \
    do {                                                                       \
        for (;;) {                                                             \
            NEEDBITS();                                                        \
            if (held == 0) FAIL(kEndOfData);                                    \
            const uint32_t entry = (table)[window >> (shift)];                 \
            const int length = static_cast<int>(entry & 15);                   \
            const uint32_t run = entry >> 4;                                   \
            if (length == 0) {                                                 \
                if (run == kEolRun) FAIL(kRowTooShort);                         \
                FAIL(kBadCode);                                                 \
            }                                                                  \
            if (length > held) FAIL(kEndOfData);                                \
            DROPBITS(length);                                                  \
            (at) += static_cast<Pos>(run);                                     \
            if ((at) > width) FAIL(kRowTooLong);                                \
            if (run < 64) break;                                               \
        }                                                                      \
    } while (0)

// RUN without a top-up first for the common run of one terminating code: a code that lies wholly
// in the bits held is the code the data holds there (no code is the prefix of another), so it is
// taken as RUN would take it. Anything else (make-up codes, bad codes, too few bits held) goes the
// way of RUN, from the same bits. Shortly after a top-up, at least 13 bits (the longest code) are
// held, or every bit the data has left, so the first way is the common one.
#define RUN_AFTER_TOPUP(table, shift, at)                                      \
    do {                                                                       \
        const uint32_t entry = (table)[window >> (shift)];                     \
        const int length = static_cast<int>(entry & 15);                       \
        const uint32_t run = entry >> 4;                                       \
        if (length != 0 && length <= held && run < 64) {                       \
            DROPBITS(length);                                                  \
            (at) += static_cast<Pos>(run);                                     \
            if ((at) > width) FAIL(kRowTooLong);                                \
        } else {                                                               \
            RUN(table, shift, at);                                             \
        }                                                                      \
    } while (0)

// The most changes one step of a row adds: a run of vertical-zero codes (at most 63 of them),
// copied eight at a time, so up to seven more places are written (and read in the reference).
constexpr size_t kMostChangesAStep = 64 + 8;

// The coding line twice as long; the sentinels follow its last change.
#define GROW()                                                            \
    do {                                                                  \
        lines[current].resize(lines[current].size() * 2);                 \
        changes = lines[current].data();                                  \
        room = lines[current].size() - kSentinels - kMostChangesAStep;    \
    } while (0)

// ---- The walk over the rows -------------------------------------------------------------------
// Positions are of type Pos: 32 bits for every width that leaves room above it for a make-up
// run, 64 bits beyond. Without kFast the walk takes one code word a step: the fast ways (groups
// of the shortest vertical codes, runs of vertical-zero codes, pairs of one-dimensional runs)
// must end every walk where it ends, with the same outcome.
template <typename Pos, bool kFast>
CcittCheckResult Walk(CcittSource& source, const Pos width, const uint32_t height, const CcittCoding coding,
                      std::vector<Pos>* lines) {
    constexpr int kWhiteShift = 64 - kWhiteBits;
    constexpr int kBlackShift = 64 - kBlackBits;
    constexpr int kModeShift = 64 - kModeBits;
    const uint16_t* const white = kTables.white;
    const uint16_t* const black = kTables.black;
    const uint8_t* const modes = kTables.mode;

    Feed feed{source};
    uint64_t window = 0;
    int held = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;

    // The coding line is lines[current], the reference line the other. A line with room for fewer
    // changes than a step adds, and the sentinels, grows first. Rows hold at most a change a pixel
    // (and the width) unless they repeat changes, so a line starts with room for the width, or
    // for 64K changes on wider images: more is made only as the data's own code words ask for it.
    int current = 0;
    const size_t start =
        static_cast<size_t>(width < Pos(65536) ? width : Pos(65536)) + 2 * kSentinels + kMostChangesAStep;
    for (std::vector<Pos>& line : {std::ref(lines[0]), std::ref(lines[1])})
        if (line.size() < start) line.resize(start);
    Pos* reference = lines[1].data();
    for (size_t i = 0; i < kSentinels; ++i) reference[i] = width;
    Pos* changes = lines[0].data();
    size_t room = lines[0].size() - kSentinels - kMostChangesAStep;
    // Where the reference line's changes reach the width, and whether a change may repeat the one
    // before it (zero-length runs): without repeats the changes before that place rise strictly.
    size_t referenceEnd = 0;
    bool referenceRepeats = false;
    bool codingRepeats = false;

    CcittCheckResult result;
    CcittFault fault = CcittFault::kNone;
    uint32_t row = 0;
    for (; row < height; ++row) {
        bool oneD = coding == CcittCoding::kGroup3OneD;
        if (coding != CcittCoding::kGroup4) {
            // Fill bits (zeros), then EOL: at least eleven zeros and a one.
            uint64_t zeros = 0;
            for (;;) {
                NEEDBITS();
                if (held == 0) FAIL(kEndOfData);
                const int leading = window == 0 ? 64 : __builtin_clzll(window);
                if (leading < held) {
                    zeros += static_cast<uint64_t>(leading);
                    DROPBITS(leading);
                    break;
                }
                zeros += static_cast<uint64_t>(held);
                window = 0;
                held = 0;
            }
            if (zeros < 11) FAIL(kNoEol);
            DROPBITS(1);
            if (coding == CcittCoding::kGroup3TwoD) {
                // The tag bit: 1 for a one-dimensional row.
                NEEDBITS();
                if (held == 0) FAIL(kEndOfData);
                oneD = BITS(1) != 0;
                DROPBITS(1);
            }
        }
        size_t count = 0;  // the coding line's changes so far
        if (oneD) {
            // Runs of white and black from the left edge to the width.
            Pos a0 = 0;
            for (;;) {
                if (count > room) GROW();
                NEEDBITS();
                if constexpr (kFast) {
                    // A white and a black run of one code each, both wholly in the bits held.
                    const uint32_t pair = kRunPairs.entry[window >> kWhiteShift];
                    const int whiteLength = static_cast<int>(pair & 15);
                    const int blackLength = static_cast<int>((pair >> 16) & 15);
                    if (blackLength != 0 && whiteLength + blackLength <= held) {
                        DROPBITS(whiteLength);
                        const Pos whiteRun = static_cast<Pos>((pair >> 4) & 0xFFF);
                        a0 += whiteRun;
                        if (a0 > width) FAIL(kRowTooLong);
                        codingRepeats |= whiteRun == 0;
                        if (a0 == width) break;
                        changes[count++] = a0;
                        DROPBITS(blackLength);
                        const Pos blackRun = static_cast<Pos>(pair >> 20);
                        a0 += blackRun;
                        if (a0 > width) FAIL(kRowTooLong);
                        codingRepeats |= blackRun == 0;
                        if (a0 == width) break;
                        changes[count++] = a0;
                        continue;
                    }
                }
                // Else run by run: at most 12 bits of white codes go by before the black.
                Pos from = a0;
                RUN_AFTER_TOPUP(white, kWhiteShift, a0);
                codingRepeats |= a0 == from;
                if (a0 == width) break;
                changes[count++] = a0;
                from = a0;
                RUN_AFTER_TOPUP(black, kBlackShift, a0);
                codingRepeats |= a0 == from;
                if (a0 == width) break;
                changes[count++] = a0;
            }
        } else {
            // Pass, horizontal and vertical modes against the reference line's changes. b is the
            // place of b1, the first change to the right of a0 to the colour opposite a0's:
            // changes at even places turn the line black, at odd places white, so b's parity is
            // a0's colour. At the row's start a0 stands on an imaginary white element before the
            // first pixel, and b1 is the reference line's first change.
            Pos a0 = 0;
            size_t colour = 0;  // 0 white, 1 black
            size_t b = 0;
            while (a0 < width) {
                if (count > room) GROW();
                NEEDBITS();
                if (held == 0) FAIL(kEndOfData);
#if defined(__SSE2__)
                if constexpr (kFast && sizeof(Pos) == 4) {
                    // A group of the shortest vertical codes against a reference line whose
                    // changes rise strictly from b1 on, every code's b1 below referenceEnd: each
                    // a1 is the reference's change plus the offset, and the next b1 the change
                    // after it (left of b1 the one before lies left of a1 too), unless a VR1
                    // lands on the change after its b1. A code left of the one before it needs
                    // such a VR1 before it, or is the first code, left of a0; the row can end in
                    // the group only with such a VR1, at the width. Groups with one of these, and
                    // bits that are no group, go the one-code way below.
                    const uint32_t index = static_cast<uint32_t>(window >> (64 - kGroupBits));
                    const size_t n = kGroups.count[index];
                    if (n != 0 && !referenceRepeats && static_cast<int>(kGroups.bits[index]) <= held &&
                        b + n <= referenceEnd) {
                        __m128i offsets = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGroups.offset[index]));
                        offsets = _mm_unpacklo_epi8(offsets, offsets);
                        const __m128i offsetsLow = _mm_srai_epi32(_mm_unpacklo_epi16(offsets, offsets), 24);
                        const __m128i offsetsHigh = _mm_srai_epi32(_mm_unpackhi_epi16(offsets, offsets), 24);
                        const Pos* r = reference + b;
                        const __m128i low = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)), offsetsLow);
                        const __m128i high = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4)), offsetsHigh);
                        const __m128i afterLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 1));
                        const __m128i afterHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 5));
                        auto lanes = [](__m128i lowMask, __m128i highMask) {
                            return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(lowMask))) |
                                   static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(highMask))) << 4;
                        };
                        const uint32_t clear = lanes(_mm_cmpgt_epi32(afterLow, low), _mm_cmpgt_epi32(afterHigh, high));
                        const uint32_t odd = (kGroups.rightLanes[index] & ~clear) |
                                             static_cast<uint32_t>(_mm_cvtsi128_si32(low) < static_cast<int>(a0));
                        if (odd == 0) {
                            // Each code's a0: the a1 before it.
                            const __m128i beforeLow =
                                _mm_or_si128(_mm_slli_si128(low, 4), _mm_cvtsi32_si128(static_cast<int>(a0)));
                            const __m128i beforeHigh = _mm_or_si128(_mm_slli_si128(high, 4), _mm_srli_si128(low, 12));
                            const uint32_t same = lanes(_mm_cmpeq_epi32(low, beforeLow), _mm_cmpeq_epi32(high, beforeHigh));
                            const uint32_t inGroup = (1u << n) - 1;
                            codingRepeats |= (same & inGroup & ~static_cast<uint32_t>(kGroups.zeroLanes[index])) != 0;
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(changes + count), low);
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(changes + count + 4), high);
                            count += n;
                            b += n;
                            colour ^= n & 1;
                            a0 = changes[count - 1];
                            DROPBITS(static_cast<int>(kGroups.bits[index]));
                            continue;
                        }
                    }
                }
#endif
                if (kFast && static_cast<int64_t>(window) < 0 && !referenceRepeats) {
                    // A run of vertical-zero codes (1 each): every a1 is b1 and the next b1 the
                    // change after it, so the coding line takes the reference line's changes from
                    // b on, the row ending with the first of them at the width. Rising strictly,
                    // each lies right of a0 and within the width.
                    const uint64_t inverted = ~window;
                    size_t take = static_cast<size_t>(inverted == 0 ? 64 : __builtin_clzll(inverted));
                    take = std::min(take, std::min<size_t>(static_cast<size_t>(held), 63));
                    take = std::min(take, (b < referenceEnd ? referenceEnd - b : 0) + 1);
                    // Eight at a time: both lines have room past their sentinels for a step.
                    for (size_t i = 0; i < take; i += 8)
                        for (size_t k = 0; k < 8; ++k) changes[count + i + k] = reference[b + i + k];
                    count += take;
                    b += take;
                    colour ^= take & 1;
                    a0 = changes[count - 1];
                    DROPBITS(static_cast<int>(take));
                    continue;
                }
                const uint32_t mode = modes[window >> kModeShift];
                const int length = static_cast<int>(mode & 7);
                if (length > held) FAIL(kEndOfData);
                const uint32_t kind = mode >> 3;
                if (kind <= kLastVertical) {
                    DROPBITS(length);
                    const Pos a1 = reference[b] + static_cast<Pos>(kind) - static_cast<Pos>(kVerticalZero);
                    if (a1 < a0) FAIL(kLeftOfA0);
                    if (a1 > width) FAIL(kRowTooLong);
                    changes[count++] = a1;
                    codingRepeats |= a1 == a0;
                    a0 = a1;
                    colour ^= 1;
                    // The next b1 has the other parity. Left of b1 (VL) it may be the change just
                    // before b1; at or right of b1 every change up to b1 is behind a0.
                    b = kind < kVerticalZero && b > 0 ? b - 1 : b + 1;
                } else if (kind == kHorizontal) {
                    DROPBITS(length);
                    const uint16_t* first = colour ? black : white;
                    const uint16_t* second = colour ? white : black;
                    const int firstShift = colour ? kBlackShift : kWhiteShift;
                    const int secondShift = colour ? kWhiteShift : kBlackShift;
                    // The mode's three bits and the first run's codes (at most 13 bits) go by
                    // after this step's top-up: the second run is seldom short of bits.
                    Pos from = a0;
                    RUN_AFTER_TOPUP(first, firstShift, a0);
                    changes[count++] = a0;
                    codingRepeats |= a0 == from;
                    from = a0;
                    RUN_AFTER_TOPUP(second, secondShift, a0);
                    changes[count++] = a0;
                    codingRepeats |= a0 == from;
                } else if (kind == kPass) {
                    // a0 moves to b2, below b1's successor of the same parity.
                    DROPBITS(length);
                    a0 = reference[b + 1];
                    b += 2;
                } else if (kind == kExtension) {
                    FAIL(kUncompressed);
                } else {
                    // Seven zeros: EOL or EOFB when four more follow.
                    if (BITS(11) == 0) FAIL(kRowTooShort);
                    FAIL(kBadCode);
                }
                // Changes of b's parity up to a0 are behind it; the sentinels stop the search
                // while a0 is left of the width.
                if (a0 >= width) break;
                while (reference[b] <= a0) b += 2;
            }
        }
        for (size_t i = 0; i < kSentinels; ++i) changes[count + i] = width;
        referenceEnd = count;
        while (referenceEnd > 0 && changes[referenceEnd - 1] >= width) --referenceEnd;
        referenceRepeats = codingRepeats;
        codingRepeats = false;
        current ^= 1;
        reference = changes;
        changes = lines[current].data();
        room = lines[current].size() - kSentinels - kMostChangesAStep;
    }
    result.bits = (feed.before + static_cast<uint64_t>(next - feed.start)) * 8 - static_cast<uint64_t>(held);
    return result;
failed:
    result.fault = fault;
    result.row = row;
    return result;
}

#undef NEEDBITS
#undef BITS
#undef DROPBITS
#undef FAIL
#undef RUN
#undef RUN_AFTER_TOPUP
#undef GROW

// The whole data as one piece.
class MemorySource : public CcittSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool next(const uint8_t** data, size_t* size) override {
        if (m_given || m_size == 0) return false;
        m_given = true;
        *data = m_data;
        *size = m_size;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_given = false;
};

}  // namespace

const char* CcittFaultText(CcittFault fault) {
    switch (fault) {
    case CcittFault::kNone: return "no fault";
    case CcittFault::kBadCode: return "a bad code word";
    case CcittFault::kUncompressed: return "an uncompressed-mode code, which is not carried";
    case CcittFault::kLeftOfA0: return "a vertical code left of the last change";
    case CcittFault::kRowTooLong: return "a row longer than the image";
    case CcittFault::kRowTooShort: return "a row shorter than the image";
    case CcittFault::kNoEol: return "a row that does not begin with EOL";
    case CcittFault::kEndOfData: return "data that ends before the image's rows do";
    }
    return "an unknown fault";
}

CcittCheckResult CcittChecker::check(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                     CcittCoding coding) {
    MemorySource source(data, size);
    return check(source, width, height, coding);
}

CcittCheckResult CcittChecker::check(CcittSource& source, uint32_t width, uint32_t height, CcittCoding coding) {
    return walked(source, width, height, coding, true);
}

CcittCheckResult CcittChecker::checkCodeByCode(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                               CcittCoding coding) {
    MemorySource source(data, size);
    return walked(source, width, height, coding, false);
}

CcittCheckResult CcittChecker::walked(CcittSource& source, uint32_t width, uint32_t height, CcittCoding coding,
                                      bool fast) {
    if (width == 0) {
        CcittCheckResult result;
        result.fault = CcittFault::kRowTooLong;
        return result;
    }
    // A run adds at most 2560 to a position at or below the width before it is compared.
    if (width <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) - 4096)
        return fast ? Walk<int32_t, true>(source, static_cast<int32_t>(width), height, coding, m_lines)
                    : Walk<int32_t, false>(source, static_cast<int32_t>(width), height, coding, m_lines);
    return fast ? Walk<int64_t, true>(source, static_cast<int64_t>(width), height, coding, m_wideLines)
                : Walk<int64_t, false>(source, static_cast<int64_t>(width), height, coding, m_wideLines);
}

}  // namespace zampdf
