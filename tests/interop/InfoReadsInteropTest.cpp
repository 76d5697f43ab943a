// zampdf info without reading image data: where the driver tells a page's data size at the
// open, info gives that count and reads none of the data (strace's record of the bytes the
// program reads is a small part of the image's), unless --digest asks for the data's digest;
// where only decoding tells (a text encoding pikepdf put in front of the Flate data), info reads
// the data to count it. The count is the same in every case: the stored stream data's length
// that qpdf gives, or the decoded length for the encoded copy.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "InteropSupport.h"
#include "zampdf.h"

namespace interop {
namespace {

// The bytes a zampdf run reads (read and pread64 results summed), as strace records them, and
// its standard output.
struct TracedRun {
    long long bytesRead = 0;
    std::string out;
};

TracedRun TracedInfo(const ScratchDir& dir, const std::string& arguments) {
    const std::string record = dir.file("reads.txt");
    RunResult run = RunCommand("strace -f -qq -e trace=read,pread64 -e signal=none -o " + Quote(record) + " " +
                               Zampdf() + " info --json " + arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
    TracedRun traced;
    traced.out = run.out;
    std::ifstream in(record);
    static const std::regex call(R"(^\d+ +(?:read|pread64)\(.*\) += (\d+))");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, call)) traced.bytesRead += std::stoll(match[1]);
    }
    return traced;
}

// The "bytes" of each image info lists.
std::vector<long long> ListedBytes(const std::string& json) {
    std::vector<long long> bytes;
    static const std::regex key("\"bytes\": (\\d+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), key); it != std::sregex_iterator(); ++it)
        bytes.push_back(std::stoll((*it)[1]));
    return bytes;
}

// pikepdf: the first page's image stored again behind ASCIIHex in front of its Flate filter.
const char* const kHexScript = R"(
import binascii, sys
import pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    image = list(pdf.pages[0].images.values())[0]
    raw = image.read_raw_bytes()
    image.write(binascii.hexlify(raw) + b">", filter=[pikepdf.Name.ASCIIHexDecode, pikepdf.Name.FlateDecode],
                decode_parms=[pikepdf.Dictionary(), pikepdf.Dictionary()])
    pdf.save(sys.argv[2])
)";

TEST(InfoReadsInterop, DataIsReadOnlyWhereItsSizeIsNotToldOrItIsDigested) {
    REQUIRE_TOOLS("strace", "qpdf");
    ScratchDir dir;
    // Seeded noise that Flate cannot shrink: 8 MB of image data in the file.
    const std::string pgm = dir.file("noise.pgm");
    {
        std::mt19937 bytes(25);
        std::string samples(2000 * 4000, '\0');
        for (char& c : samples) c = static_cast<char>(bytes());
        std::ofstream(pgm, std::ios::binary) << "P5\n2000 4000\n255\n" << samples;
    }
    const std::string stored = dir.file("stored.pdf"), hex = dir.file("hex.pdf");
    ASSERT_EQ(RunCommand(Zampdf() + " create -q --no-verify " + Quote(stored) + " " + Quote(pgm)).exitCode, 0);
    RunResult made = RunCommand("/usr/bin/python3 -c " + Quote(kHexScript) + " " + Quote(stored) + " " + Quote(hex));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The stored data's length as qpdf gives it: image 4 0 of the page's resources.
    RunResult pages = RunCommand("qpdf --show-pages --with-images " + Quote(stored));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(pages.out, match, std::regex(R"(/\w+: (\d+) 0 R)"))) << pages.out;
    const std::string streamData = RunCommand("qpdf --show-object=" + std::string(match[1]) + " --raw-stream-data " +
                                              Quote(stored)).out;
    const long long size = static_cast<long long>(streamData.size());
    ASSERT_GT(size, 7900000);

    const struct {
        const char* what;
        std::string arguments;
        bool readsData;
    } cases[] = {
        {"stored data", Quote(stored), false},
        {"stored data, digested", "--digest " + Quote(stored), true},
        {"ASCIIHex in front of Flate", Quote(hex), true},
        {"ASCIIHex in front of Flate, digested", "--digest " + Quote(hex), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TracedRun run = TracedInfo(dir, c.arguments);
        EXPECT_EQ(ListedBytes(run.out), std::vector<long long>{size});
        if (c.readsData) {
            EXPECT_GE(run.bytesRead, size);
        } else {
            EXPECT_LT(run.bytesRead, size / 16) << "bytes read";
        }
    }
}

}  // namespace
}  // namespace interop
