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
#include "testkit/SampleData.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size) { return sampledata::Text(size, 5000, 10); }
Bytes ScannedPage() { return sampledata::ScannedPage(3300, 150); }
using sampledata::LongRuns;
using sampledata::RandomBytes;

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
