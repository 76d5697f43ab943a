// Tokenizing and object parsing throughput over a large page content stream held in memory, and
// 100,000 small objects loaded by number from a file read through a host I/O table, with the
// reads and bytes read per object, straight through the table and with the file's read-ahead
// (as a document open and a page open read).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "pdf/PdfTokenizer.h"
#include "pdf/PdfDocument.h"
#include "zampdf.h"

namespace {

// About 8 MB of the operators a text-and-graphics page draws with: text with strings and arrays,
// paths, colours, inline dictionaries of marked content, names.
const std::string& Content() {
    static const std::string content = [] {
        std::mt19937 random(3);
        std::string text;
        char line[256];
        while (text.size() < (8u << 20)) {
            int x = static_cast<int>(random() % 600), y = static_cast<int>(random() % 800);
            std::snprintf(line, sizeof(line),
                          "q 0.5 0 0 0.5 %d %d cm BT /F%u 11.5 Tf %d %d Td [(Hello) -250 (wor(l)d) 120 <48656C6C6F>] TJ ET\n"
                          "%d %d m %d.25 %d l %d %d %d %d re f* 0.2 0.4 0.6 rg /GS1 gs\n"
                          "/Span <</MCID %u /ActualText (x)>> BDC /Im%u Do EMC Q\n",
                          x, y, static_cast<unsigned>(random() % 8), x, y, y, x, x + 10, y, x, y, x % 50, y % 50,
                          static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 20));
            text += line;
        }
        return text;
    }();
    return content;
}

// Every run reports the same counters (the CSV form needs them all): what one iteration handled,
// and, for loads by number, the reads and bytes read per object.
void SetCounters(benchmark::State& state, double count, double readsPerObject, double bytesPerObject) {
    state.counters["count"] = benchmark::Counter(count, benchmark::Counter::kAvgIterations);
    state.counters["reads_per_object"] = readsPerObject;
    state.counters["bytes_per_object"] = bytesPerObject;
}

void BM_Tokenize(benchmark::State& state) {
    const std::string& content = Content();
    size_t tokens = 0;
    for (auto _ : state) {
        PdfTokenizer parser;
        parser.setBuffer(new PdfDataBuffer(content.data(), static_cast<uint32_t>(content.size()), 0));
        while (parser.nextToken()) ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
    SetCounters(state, static_cast<double>(tokens), 0, 0);
}

void BM_ParseObjects(benchmark::State& state) {
    const std::string& content = Content();
    size_t objects = 0;
    for (auto _ : state) {
        PdfObjectsParser parser(nullptr);
        parser.setDepth(0);
        parser.setBuffer(new PdfDataBuffer(content.data(), static_cast<uint32_t>(content.size()), 0));
        for (size_t n = 1;; ++n) {
            PdfObject* object = parser.parseObject();
            if (object->getType() == kPdfTypeNull) {
                if (parser.getBuffer()->getPosition() + 16 < static_cast<int32_t>(content.size())) {
                    state.SkipWithError("parsing stopped before the end of the content");
                }
                break;
            }
            ++objects;
            if (n % 4096 == 0) parser.clearStore();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
    SetCounters(state, static_cast<double>(objects), 0, 0);
}

// A file in memory behind the I/O table, counting reads and bytes.
std::string g_file;
int64_t g_position = 0;
int64_t g_reads = 0, g_bytesRead = 0;

int32_t Read(int32_t, void* buffer, int32_t count) {
    ++g_reads;
    int64_t available = static_cast<int64_t>(g_file.size()) - g_position;
    int32_t n = available <= 0 ? 0 : static_cast<int32_t>(available < count ? available : count);
    if (n) std::memcpy(buffer, g_file.data() + g_position, static_cast<size_t>(n));
    g_position += n;
    g_bytesRead += n;
    return n;
}

int32_t Seek(int32_t, int32_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? g_position : static_cast<int64_t>(g_file.size());
    g_position = base + offset;
    return static_cast<int32_t>(g_position);
}

constexpr int32_t kObjects = 100000;

void ResolveByNumber(benchmark::State& state, bool readAhead) {
    IOFuncs table{};
    table.Version = ZAMPDF_IO_VERSION;
    table.Read = Read;
    table.Seek = Seek;
    PdfDocument document(&table);
    document.file().setHandle(1);
    // Page objects and image dictionaries as a writer lays them out, one after the other.
    g_file = "%PDF-1.4\n";
    char text[256];
    for (int32_t n = 1; n <= kObjects; ++n) {
        document.xref().entry(n) = static_cast<int32_t>(g_file.size());
        if (n % 2) {
            std::snprintf(text, sizeof(text),
                          "%d 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject "
                          "<< /Im0 %d 0 R >> >> /Contents %d 0 R >>\nendobj\n",
                          n, n + 1, n + 2);
        } else {
            std::snprintf(text, sizeof(text),
                          "%d 0 obj\n<< /Type /XObject /Subtype /Image /Width 2550 /Height 3300 /BitsPerComponent 1 "
                          "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 2550 >> "
                          "/Length %d >>\nendobj\n",
                          n, 1000 + n);
        }
        g_file += text;
    }
    g_reads = g_bytesRead = 0;
    int64_t resolved = 0;
    for (auto _ : state) {
        if (readAhead && document.file().beginReadAhead() != 0) state.SkipWithError("no read-ahead");
        PdfObjectsParser parser(&document);
        parser.setDepth(0);
        for (int32_t n = 1; n <= kObjects; ++n) {
            PdfObject* object = parser.resolve(n);
            if (object->getType() != kPdfTypeDictionary) state.SkipWithError("object not read");
            if (n % 4096 == 0) parser.clearStore();
        }
        if (readAhead) document.file().endReadAhead();
        resolved += kObjects;
    }
    state.SetItemsProcessed(resolved);
    SetCounters(state, static_cast<double>(resolved), static_cast<double>(g_reads) / static_cast<double>(resolved),
                static_cast<double>(g_bytesRead) / static_cast<double>(resolved));
}

void BM_ResolveByNumber(benchmark::State& state) { ResolveByNumber(state, false); }
void BM_ResolveReadingAhead(benchmark::State& state) { ResolveByNumber(state, true); }

BENCHMARK(BM_Tokenize)->Name("parse/tokens")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseObjects)->Name("parse/objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveByNumber)->Name("parse/resolve")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveReadingAhead)->Name("parse/resolve_read_ahead")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
