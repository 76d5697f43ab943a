// Data sets for the inflate tests and benchmark: random bytes, text, a scanned page's raster and
// long runs, each made the same way on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sampledata {

using Bytes = std::vector<uint8_t>;

// The states of a linear congruential sequence from a seed, the same on every run: the one
// source of seeded noise of the tests (bytes, bits, sizes and offsets).
class SeededSequence {
public:
    explicit SeededSequence(uint32_t seed) : m_state(seed) {}

    // The next state.
    uint32_t next() {
        m_state = m_state * 1103515245u + 12345u;
        return m_state;
    }

private:
    uint32_t m_state;
};

// Bytes of the sequence from `seed`, each its state's top byte: as incompressible as noise (data
// standing for compressed images).
inline std::string SeededString(size_t size, uint32_t seed) {
    SeededSequence sequence(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(sequence.next() >> 24);
    return bytes;
}

// The same bytes as SeededString, as bytes.
inline Bytes SeededBytes(size_t size, uint32_t seed) {
    const std::string bytes = SeededString(size, seed);
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes RandomBytes(size_t size) {
    std::mt19937 random(1);
    Bytes data(size);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    return data;
}

// Words of a made-up vocabulary with Zipf frequencies, punctuation and line breaks.
inline Bytes Text(size_t size, int vocabulary = 2000, int longestWord = 9) {
    std::mt19937 random(2);
    std::vector<std::string> words;
    for (int i = 0; i < vocabulary; ++i) {
        std::string word;
        int length = 1 + static_cast<int>(random() % longestWord);
        for (int k = 0; k < length; ++k) word += "etaoinshrdlucmfwypvbgkqjxz"[random() % 26 % (5 + k * 3)];
        words.push_back(word);
    }
    std::vector<double> weights;
    for (int i = 0; i < vocabulary; ++i) weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    Bytes data;
    int column = 0;
    while (data.size() < size) {
        const std::string& word = words[pick(random)];
        data.insert(data.end(), word.begin(), word.end());
        column += static_cast<int>(word.size()) + 1;
        if (random() % 12 == 0) data.push_back(random() % 2 ? ',' : '.');
        if (column > 70) {
            data.push_back('\n');
            column = 0;
        } else {
            data.push_back(' ');
        }
    }
    data.resize(size);
    return data;
}

// A bilevel scan at 300 dpi, 2550 samples wide, 1 = white: lines of glyphs drawn from a small
// font, ending bottomMargin rows above the end, and specks.
inline Bytes ScannedPage(int rows, int bottomMargin = 0) {
    std::mt19937 random(3);
    const int width = 2550, rowBytes = (width + 7) / 8;
    std::vector<std::vector<uint32_t>> font(70, std::vector<uint32_t>(28));
    for (auto& glyph : font)
        for (uint32_t& line : glyph) line = static_cast<uint32_t>(random()) & static_cast<uint32_t>(random()) & 0xFFFFF;
    Bytes data(static_cast<size_t>(rowBytes) * rows, 0xFF);
    auto setBlack = [&](int x, int y) {
        data[static_cast<size_t>(y) * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    };
    for (int top = 150; top + 28 < rows - bottomMargin; top += 50) {
        for (int x = 200; x + 20 < width - 200;) {
            if (random() % 7 == 0) {
                x += 24;
                continue;
            }
            const auto& glyph = font[random() % font.size()];
            for (int y = 0; y < 28; ++y)
                for (int k = 0; k < 20; ++k)
                    if (glyph[y] >> k & 1) setBlack(x + k, top + y);
            x += 22;
        }
    }
    for (int i = 0; i < rows * 2; ++i) setBlack(static_cast<int>(random() % width), static_cast<int>(random() % rows));
    return data;
}

inline Bytes LongRuns(size_t size) {
    std::mt19937 random(4);
    Bytes data;
    while (data.size() < size) {
        size_t run = 1 + random() % (random() % 4 == 0 ? 3000 : 60);
        data.insert(data.end(), run, static_cast<uint8_t>(random() % 5 == 0 ? random() : random() % 4));
    }
    data.resize(size);
    return data;
}

}  // namespace sampledata
