// Decode throughput (output bytes per second) of our inflate decoder, zlib's inflate and
// libdeflate on the same zlib streams: random bytes, text, a scanned page's raster and long runs,
// each compressed by zlib at its default level. Our decoder never reads the Adler-32 checksum, so
// zlib and libdeflate decode the same deflate blocks without the zlib wrapper: the figures compare
// decoding alone.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/Inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t size) {
    std::mt19937 random(1);
    Bytes data(size);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    return data;
}

// Words of a made-up vocabulary with Zipf frequencies, punctuation and line breaks.
Bytes Text(size_t size) {
    std::mt19937 random(2);
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) {
        std::string word;
        int length = 1 + static_cast<int>(random() % 10);
        for (int k = 0; k < length; ++k) word += "etaoinshrdlucmfwypvbgkqjxz"[random() % 26 % (5 + k * 3)];
        words.push_back(word);
    }
    std::vector<double> weights;
    for (int i = 0; i < 5000; ++i) weights.push_back(1.0 / (i + 1));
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

// A letter-size bilevel scan at 300 dpi, 1 = white: lines of glyphs from a small font, and specks.
Bytes ScannedPage() {
    std::mt19937 random(3);
    const int width = 2550, rows = 3300, rowBytes = (width + 7) / 8;
    std::vector<std::vector<uint32_t>> font(70, std::vector<uint32_t>(28));
    for (auto& glyph : font)
        for (uint32_t& line : glyph) line = static_cast<uint32_t>(random()) & static_cast<uint32_t>(random()) & 0xFFFFF;
    Bytes data(static_cast<size_t>(rowBytes) * rows, 0xFF);
    auto setBlack = [&](int x, int y) {
        data[static_cast<size_t>(y) * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    };
    for (int top = 150; top + 28 < rows - 150; top += 50) {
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

Bytes LongRuns(size_t size) {
    std::mt19937 random(4);
    Bytes data;
    while (data.size() < size) {
        size_t run = 1 + random() % (random() % 4 == 0 ? 3000 : 60);
        data.insert(data.end(), run, static_cast<uint8_t>(random() % 5 == 0 ? random() : random() % 4));
    }
    data.resize(size);
    return data;
}

Bytes Compress(const Bytes& data) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

struct DataSet {
    std::string name;
    Bytes original;
    Bytes stream;
};

const std::vector<DataSet>& DataSets() {
    static const std::vector<DataSet> sets = [] {
        std::vector<DataSet> made;
        for (auto& [name, data] : std::vector<std::pair<std::string, Bytes>>{
                 {"random", RandomBytes(1 << 20)},
                 {"text", Text(3 << 20)},
                 {"scan", ScannedPage()},
                 {"runs", LongRuns(3 << 20)}})
            made.push_back({name, data, Compress(data)});
        return made;
    }();
    return sets;
}

void Check(bool ok, const char* what, benchmark::State& state) {
    if (!ok) state.SkipWithError(what);
}

void Ours(benchmark::State& state, const DataSet* set) {
    Bytes out(set->original.size() + 1);
    for (auto _ : state) {
        InflateStream z{};
        if (InflateCreate(&z) != 0) std::abort();
        InflateSetOutput(&z, out.data(), static_cast<int32_t>(out.size()));
        InflateSetInput(&z, set->stream.data(), static_cast<int32_t>(set->stream.size()));
        int32_t result = InflateRun(&z);
        size_t produced = static_cast<size_t>(z.outputPosition - z.outputStart);
        InflateFree(&z);
        Check(result == 3 && produced == set->original.size(), "our decode failed", state);
        benchmark::DoNotOptimize(out.data());
    }
    Check(std::equal(set->original.begin(), set->original.end(), out.begin()), "our output differs", state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->original.size()));
}

void Zlib(benchmark::State& state, const DataSet* set) {
    Bytes out(set->original.size() + 1);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(set->stream.data() + 2);
        z.avail_in = static_cast<uInt>(set->stream.size() - 6);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        int result = inflate(&z, Z_FINISH);
        Check(result == Z_STREAM_END && z.total_out == set->original.size(), "zlib decode failed", state);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->original.size()));
}

void Libdeflate(benchmark::State& state, const DataSet* set) {
    Bytes out(set->original.size() + 1);
    for (auto _ : state) {
        libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
        size_t produced = 0;
        libdeflate_result result =
            libdeflate_deflate_decompress(decompressor, set->stream.data() + 2, set->stream.size() - 6, out.data(),
                                          out.size(), &produced);
        libdeflate_free_decompressor(decompressor);
        Check(result == LIBDEFLATE_SUCCESS && produced == set->original.size(), "libdeflate decode failed", state);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->original.size()));
}

}  // namespace

int main(int argc, char** argv) {
    for (const DataSet& set : DataSets()) {
        benchmark::RegisterBenchmark(("inflate/ours/" + set.name).c_str(), Ours, &set);
        benchmark::RegisterBenchmark(("inflate/zlib/" + set.name).c_str(), Zlib, &set);
        benchmark::RegisterBenchmark(("inflate/libdeflate/" + set.name).c_str(), Libdeflate, &set);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
