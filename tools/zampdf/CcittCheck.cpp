#include "CcittCheck.h"

#include <cstring>
#include <utility>

namespace zampdf {
namespace {

// ---- Code tables ------------------------------------------------------------------------------
// Each table is indexed by the next bits of the data (12 for white runs, 13 for black runs, 7 for
// the modes of two-dimensional coding); an entry gives the length of the code word found there
// and what it means. A code shorter than the index fills every entry it is a prefix of.

enum Kind : uint8_t {
    kNoCode = 0,
    kTerminating,  // a run of 0 to 63, which ends the run
    kMakeUp,       // a run of a multiple of 64, which a terminating code follows
    kEol,          // eleven or more zeros: EOL, or EOFB in Group 4
    kPass,
    kHorizontal,
    kVertical,   // value: a1 - b1, from -3 to 3
    kExtension,  // 0000001xxx: uncompressed mode and other extensions
};

struct Entry {
    uint8_t bits = 0;
    uint8_t kind = kNoCode;
    int16_t value = 0;
};

struct Code {
    const char* bits;
    int16_t value;
};

// T.4 Table 2: terminating codes, white and black, runs 0 to 63.
const Code kWhiteTerminating[] = {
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
const Code kBlackTerminating[] = {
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
const Code kWhiteMakeUp[] = {
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},
    {"00110111", 384},   {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},
    {"011001100", 704},  {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},
    {"011010101", 1024}, {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600},
    {"011000", 1664},    {"010011011", 1728},
};
const Code kBlackMakeUp[] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};
// T.4 Table 3b: make-up codes shared by white and black, runs 1792 to 2560.
const Code kSharedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};
// T.4 Table 4: the codes of two-dimensional coding.
const Code kModes[] = {
    {"0001", 0}, {"001", 0}, {"1", 0}, {"011", 1}, {"000011", 2}, {"0000011", 3},
    {"010", -1}, {"000010", -2}, {"0000010", -3}, {"0000001", 0}, {"0000000", 0},
};
const Kind kModeKinds[] = {kPass,     kHorizontal, kVertical, kVertical, kVertical,  kVertical,
                           kVertical, kVertical,   kVertical, kExtension, kEol};

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;

struct Tables {
    Entry white[1 << kWhiteBits];
    Entry black[1 << kBlackBits];
    Entry mode[1 << kModeBits];
};

void Add(Entry* table, int indexBits, const char* bits, Kind kind, int16_t value) {
    int length = 0;
    uint32_t code = 0;
    for (; bits[length]; ++length) code = code << 1 | static_cast<uint32_t>(bits[length] - '0');
    const int free = indexBits - length;
    for (uint32_t rest = 0; rest < (1u << free); ++rest) {
        Entry& entry = table[code << free | rest];
        entry.bits = static_cast<uint8_t>(length);
        entry.kind = kind;
        entry.value = value;
    }
}

template <size_t N>
void AddAll(Entry* table, int indexBits, const Code (&codes)[N], Kind kind) {
    for (const Code& code : codes) Add(table, indexBits, code.bits, kind, code.value);
}

const Tables& CodeTables() {
    static const Tables* tables = [] {
        auto* t = new Tables();
        AddAll(t->white, kWhiteBits, kWhiteTerminating, kTerminating);
        AddAll(t->white, kWhiteBits, kWhiteMakeUp, kMakeUp);
        AddAll(t->white, kWhiteBits, kSharedMakeUp, kMakeUp);
        Add(t->white, kWhiteBits, "00000000000", kEol, 0);
        AddAll(t->black, kBlackBits, kBlackTerminating, kTerminating);
        AddAll(t->black, kBlackBits, kBlackMakeUp, kMakeUp);
        AddAll(t->black, kBlackBits, kSharedMakeUp, kMakeUp);
        Add(t->black, kBlackBits, "00000000000", kEol, 0);
        for (size_t i = 0; i < sizeof(kModes) / sizeof(kModes[0]); ++i)
            Add(t->mode, kModeBits, kModes[i].bits, kModeKinds[i], kModes[i].value);
        return t;
    }();
    return *tables;
}

// Changing elements stay after a line's own: enough copies of the width that b1 and b2 are
// always found, at the width when the line has no more changes.
constexpr size_t kSentinels = 4;

// ---- The walk over one strip's bits -----------------------------------------------------------
class CodeWalk {
public:
    CodeWalk(const uint8_t* data, size_t size, int64_t width)
        : tables_(CodeTables()), data_(data), size_(size), end_(static_cast<uint64_t>(size) * 8), width_(width) {}

    // Fill bits (zeros), then EOL: at least eleven zeros and a one.
    CcittFault Eol() {
        uint64_t zeros = 0;
        while (pos_ < end_) {
            if (pos_ + 8 <= end_ && Peek(8) == 0) {
                Skip(8);
                zeros += 8;
                continue;
            }
            if (Peek(1)) break;
            Skip(1);
            ++zeros;
        }
        if (pos_ >= end_) return CcittFault::EndOfData;
        if (zeros < 11) return CcittFault::NoEol;
        Skip(1);
        return CcittFault::None;
    }

    // The tag bit after EOL in two-dimensional T.4: true for a one-dimensional row.
    CcittFault TagBit(bool* oneD) {
        if (pos_ >= end_) return CcittFault::EndOfData;
        *oneD = Peek(1) != 0;
        Skip(1);
        return CcittFault::None;
    }

    // Runs of white and black from the left edge to the width.
    CcittFault OneDimensionalRow(std::vector<int64_t>* coding) {
        coding->clear();
        int64_t a0 = 0;
        bool black = false;
        for (;;) {
            int64_t a1 = 0;
            const CcittFault fault = Run(black, a0, &a1);
            if (fault != CcittFault::None) return fault;
            if (a1 == width_) return CcittFault::None;
            coding->push_back(a1);
            a0 = a1;
            black = !black;
        }
    }

    // Pass, horizontal and vertical modes against the reference line's changes.
    CcittFault TwoDimensionalRow(const std::vector<int64_t>& reference, std::vector<int64_t>* coding) {
        coding->clear();
        int64_t a0 = 0;
        bool start = true;  // a0 stands on the imaginary element before the first pixel
        size_t colour = 0;  // 0 white, 1 black: also the parity of b1 among the reference changes
        size_t b = 0;
        while (a0 < width_) {
            // b1: the first change to the right of a0 to the colour opposite a0's. Changes at even
            // places turn the line black, at odd places white; a0 never moves left, so the search
            // goes on from one place before the last b1.
            if (b > 0) --b;
            if ((b & 1) != colour) ++b;
            const int64_t after = start ? -1 : a0;
            while (reference[b] <= after) b += 2;
            if (pos_ >= end_) return CcittFault::EndOfData;
            const Entry& mode = tables_.mode[Peek(kModeBits)];
            if (pos_ + mode.bits > end_) return CcittFault::EndOfData;
            switch (mode.kind) {
            case kPass:
                Skip(mode.bits);
                a0 = reference[b + 1];
                break;
            case kHorizontal: {
                Skip(mode.bits);
                int64_t a1 = 0, a2 = 0;
                CcittFault fault = Run(colour != 0, a0, &a1);
                if (fault == CcittFault::None) fault = Run(colour == 0, a1, &a2);
                if (fault != CcittFault::None) return fault;
                coding->push_back(a1);
                coding->push_back(a2);
                a0 = a2;
                break;
            }
            case kVertical: {
                Skip(mode.bits);
                const int64_t a1 = reference[b] + mode.value;
                if (a1 < a0) return CcittFault::LeftOfA0;
                if (a1 > width_) return CcittFault::RowTooLong;
                coding->push_back(a1);
                a0 = a1;
                colour ^= 1;
                break;
            }
            case kExtension: return CcittFault::Uncompressed;
            default:  // seven zeros: EOL or EOFB when four more follow
                return Peek(11) == 0 ? CcittFault::RowTooShort : CcittFault::BadCode;
            }
            start = false;
        }
        return CcittFault::None;
    }

    uint64_t position() const { return pos_; }

private:
    // The next n bits (n at most 13) as a number, zeros past the end of the data: a code word
    // found there is taken only when it ends inside the data.
    uint32_t Peek(int n) {
        if (held_ < 32) Refill();
        return static_cast<uint32_t>(window_ >> (64 - n));
    }

    void Skip(int n) {
        window_ <<= n;
        held_ -= n;
        pos_ += static_cast<uint64_t>(n);
    }

    // Tops the window up to at least 56 bits. Eight bytes are read at once where the data has
    // them; the bits below the ones counted are the data's next bits, read again next time.
    void Refill() {
        if (next_ + 8 <= size_) {
            uint64_t bytes = 0;
            std::memcpy(&bytes, data_ + next_, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            bytes = __builtin_bswap64(bytes);
#endif
            window_ |= bytes >> held_;
            const int taken = (63 - held_) >> 3;
            next_ += static_cast<size_t>(taken);
            held_ += taken * 8;
            return;
        }
        while (held_ <= 56) {
            const uint64_t byte = next_ < size_ ? data_[next_] : 0u;
            window_ |= byte << (56 - held_);
            ++next_;
            held_ += 8;
        }
    }

    // Make-up codes and a terminating code of one colour, from a0; the run's end in *a1.
    CcittFault Run(bool black, int64_t a0, int64_t* a1) {
        const Entry* table = black ? tables_.black : tables_.white;
        const int bits = black ? kBlackBits : kWhiteBits;
        int64_t at = a0;
        for (;;) {
            if (pos_ >= end_) return CcittFault::EndOfData;
            const Entry& code = table[Peek(bits)];
            if (code.kind == kEol) return CcittFault::RowTooShort;
            if (code.kind != kTerminating && code.kind != kMakeUp) return CcittFault::BadCode;
            if (pos_ + code.bits > end_) return CcittFault::EndOfData;
            Skip(code.bits);
            at += code.value;
            if (at > width_) return CcittFault::RowTooLong;
            if (code.kind == kTerminating) {
                *a1 = at;
                return CcittFault::None;
            }
        }
    }

    const Tables& tables_;
    const uint8_t* data_;
    size_t size_;
    uint64_t end_;
    uint64_t pos_ = 0;     // bits taken from the start of the data
    uint64_t window_ = 0;  // the next bits, first at the top
    int held_ = 0;         // how many of window_'s bits are the data's
    size_t next_ = 0;      // the byte after the window's
    int64_t width_;
};

}  // namespace

const char* CcittFaultText(CcittFault fault) {
    switch (fault) {
    case CcittFault::None: return "no fault";
    case CcittFault::BadCode: return "a bad code word";
    case CcittFault::Uncompressed: return "an uncompressed-mode code, which is not carried";
    case CcittFault::LeftOfA0: return "a vertical code left of the last change";
    case CcittFault::RowTooLong: return "a row longer than the image";
    case CcittFault::RowTooShort: return "a row shorter than the image";
    case CcittFault::NoEol: return "a row that does not begin with EOL";
    case CcittFault::EndOfData: return "data that ends before the image's rows do";
    }
    return "an unknown fault";
}

CcittCheckResult CcittChecker::Check(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                     CcittCoding coding) {
    CcittCheckResult result;
    if (width == 0) {
        result.fault = CcittFault::RowTooLong;
        return result;
    }
    const int64_t w = width;
    CodeWalk walk(data, size, w);
    reference_.assign(kSentinels, w);
    for (uint32_t row = 0; row < height; ++row) {
        CcittFault fault = CcittFault::None;
        bool oneD = coding == CcittCoding::Group3OneD;
        if (coding != CcittCoding::Group4) {
            fault = walk.Eol();
            if (fault == CcittFault::None && coding == CcittCoding::Group3TwoD) fault = walk.TagBit(&oneD);
        }
        if (fault == CcittFault::None)
            fault = oneD ? walk.OneDimensionalRow(&coding_) : walk.TwoDimensionalRow(reference_, &coding_);
        if (fault != CcittFault::None) {
            result.fault = fault;
            result.row = row;
            return result;
        }
        coding_.insert(coding_.end(), kSentinels, w);
        std::swap(reference_, coding_);
    }
    result.bits = walk.position();
    return result;
}

}  // namespace zampdf
