// Cross-reference and object streams that qpdf writes: the newest cross-reference stream of a
// file read with our predictor decoder and entry decoder (its data inflated by zlib) against
// the entries `qpdf --show-xref` lists, and the header of each object stream it names against
// the objects qpdf places there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "InteropSupport.h"
#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjectStreamHeader.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "filters/Predictor.h"
#include "pdf/PdfXrefStream.h"

namespace {

using interop::Quote;
using interop::RunCommand;
using Bytes = std::vector<uint8_t>;

Bytes Inflate(const std::string& data) {
    z_stream z{};
    inflateInit(&z);
    Bytes out;
    uint8_t chunk[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    EXPECT_EQ(result, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// A stream object at offset of the file, with its data.
struct StreamAt {
    std::string file;
    PdfObjectsParser parser{nullptr};
    PdfStream* stream = nullptr;

    StreamAt(const std::string& contents, size_t offset) : file(contents) {
        size_t body = file.find("obj", offset) + 3;
        parser.setDepth(0);
        parser.setBuffer(new PdfDataBuffer(file.data() + body, static_cast<uint32_t>(file.size() - body),
                                           static_cast<int32_t>(body)));
        PdfObject* object = parser.parseObject();
        if (object->getType() == kPdfTypeStream) stream = static_cast<PdfStream*>(object);
    }
    std::string data() const { return file.substr(stream->getDataOffset(), stream->getLength()); }
};

// The data of a Flate stream with its predictor undone.
Bytes Decoded(const PdfStream& stream, const std::string& data) {
    std::string filter;
    Bytes inflated = stream.getName("/Filter", filter) == 0 ? Inflate(data) : Bytes(data.begin(), data.end());
    if (!filter.empty()) {
        EXPECT_EQ(filter, "/FlateDecode");
    }
    int32_t predictor = 1, colors = 1, bits = 8, columns = 1;
    if (auto* parms = stream.find("/DecodeParms")) {
        EXPECT_EQ(parms->getType(), kPdfTypeDictionary);
        auto* p = static_cast<const PdfDictionary*>(parms);
        p->getInt("/Predictor", predictor);
        p->getInt("/Colors", colors);
        p->getInt("/BitsPerComponent", bits);
        p->getInt("/Columns", columns);
    }
    Predictor decoder;
    EXPECT_EQ(decoder.init(predictor, colors, bits, columns), 0);
    Bytes out(inflated.size());
    const uint8_t* input = inflated.data();
    size_t inputLeft = inflated.size();
    uint8_t* output = out.data();
    size_t outputLeft = out.size();
    EXPECT_EQ(decoder.decode(input, inputLeft, output, outputLeft), 0);
    EXPECT_FALSE(decoder.pending());
    out.resize(out.size() - outputLeft);
    return out;
}

int32_t Collect(void* context, const XrefStreamEntry& entry) {
    static_cast<std::vector<XrefStreamEntry>*>(context)->push_back(entry);
    return 0;
}

class XrefStreamInterop : public ::testing::Test {
protected:
    interop::ScratchDir scratch;

    // A document of several pages with information, written by img2pdf, then rewritten by qpdf
    // with the options.
    std::string make(const std::string& name, const std::string& options) {
        std::string pictures;
        for (int page = 0; page < 4; ++page) {
            interop::Raster picture = interop::Pattern(40 + page * 8, 30, page % 2 ? 3 : 1, page);
            std::string path = scratch.file("page" + std::to_string(page) + (page % 2 ? ".ppm" : ".pgm"));
            interop::WritePnm(path, picture);
            std::string png = scratch.file("page" + std::to_string(page) + ".png");
            EXPECT_EQ(RunCommand("convert " + Quote(path) + " " + Quote(png)).exitCode, 0);
            pictures += " " + Quote(png);
        }
        std::string plain = scratch.file(name + "-plain.pdf");
        EXPECT_EQ(RunCommand("img2pdf --title 'Streams' -o " + Quote(plain) + pictures).exitCode, 0);
        std::string out = scratch.file(name + ".pdf");
        RunResult result = RunCommand("qpdf " + options + " " + Quote(plain) + " " + Quote(out));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return out;
    }
    using RunResult = interop::RunResult;
};

TEST_F(XrefStreamInterop, EntriesAndObjectStreamsAsQpdfListsThem) {
    REQUIRE_TOOLS("qpdf", "img2pdf", "convert");
    for (const std::string options :
         {"--object-streams=generate", "--object-streams=generate --compress-streams=y --recompress-flate",
          "--object-streams=generate --qdf"}) {
        SCOPED_TRACE(options);
        std::string pdf = make("generated", options);
        Bytes bytes = interop::ReadBytes(pdf);
        std::string file(bytes.begin(), bytes.end());

        // What qpdf lists: "n/g: uncompressed; offset = o" and "n/g: compressed; stream = s, index = i".
        RunResult listing = RunCommand("qpdf --show-xref " + Quote(pdf));
        ASSERT_EQ(listing.exitCode, 0) << listing.err;
        std::map<int32_t, std::string> expected;
        std::regex inUse(R"((\d+)/(\d+): uncompressed; offset = (\d+))");
        std::regex compressed(R"((\d+)/0: compressed; stream = (\d+), index = (\d+))");
        std::smatch m;
        std::string text = listing.out;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), inUse); it != std::sregex_iterator(); ++it) {
            expected[std::stoi((*it)[1])] = "at " + (*it)[3].str() + " gen " + (*it)[2].str();
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), compressed); it != std::sregex_iterator();
             ++it) {
            expected[std::stoi((*it)[1])] = "in " + (*it)[2].str() + " #" + (*it)[3].str();
        }
        ASSERT_GT(expected.size(), 5u) << text;

        size_t startxref = file.rfind("startxref");
        ASSERT_NE(startxref, std::string::npos);
        size_t offset = std::stoul(file.substr(startxref + 9));
        StreamAt xref(file, offset);
        ASSERT_NE(xref.stream, nullptr);
        std::string type;
        ASSERT_EQ(xref.stream->getName("/Type", type), 0);
        EXPECT_EQ(type, "/XRef");

        int32_t widths[3];
        std::vector<XrefSubsection> subsections;
        ASSERT_EQ(ReadXrefStreamLayout(*xref.stream, widths, subsections), 0);
        Bytes rows = Decoded(*xref.stream, xref.data());
        PdfXrefStreamDecoder decoder;
        ASSERT_EQ(decoder.init(widths, subsections), 0);
        std::vector<XrefStreamEntry> entries;
        ASSERT_EQ(decoder.feed(rows.data(), rows.size(), Collect, &entries), 0);
        ASSERT_EQ(decoder.finish(), 0);

        std::map<int32_t, std::string> got;
        std::map<int32_t, std::map<int32_t, int32_t>> streams;  // stream -> index -> object
        for (const XrefStreamEntry& e : entries) {
            if (e.type == kXrefEntryInUse) {
                got[e.objectNumber] = "at " + std::to_string(e.offset) + " gen " + std::to_string(e.generation);
            } else if (e.type == kXrefEntryCompressed) {
                got[e.objectNumber] = "in " + std::to_string(e.streamNumber) + " #" + std::to_string(e.streamIndex);
                streams[e.streamNumber][e.streamIndex] = e.objectNumber;
            }
        }
        EXPECT_EQ(got, expected);
        ASSERT_FALSE(streams.empty());

        // Each object stream's header names the objects the entries place in it, in index order.
        for (const auto& [number, members] : streams) {
            const std::string& where = got[number];
            ASSERT_EQ(where.rfind("at ", 0), 0u) << where;
            StreamAt objstm(file, std::stoul(where.substr(3)));
            ASSERT_NE(objstm.stream, nullptr);
            ASSERT_EQ(objstm.stream->getName("/Type", type), 0);
            EXPECT_EQ(type, "/ObjStm");
            int32_t count = 0, first = 0;
            ASSERT_EQ(ReadObjectStreamLayout(*objstm.stream, count, first), 0);
            Bytes data = Decoded(*objstm.stream, objstm.data());
            std::vector<ObjectStreamMember> header;
            ASSERT_EQ(ParseObjectStreamHeader(data.data(), data.size(), count, first, header), 0);
            ASSERT_EQ(header.size(), members.size());
            for (const auto& [index, object] : members) {
                ASSERT_LT(size_t(index), header.size());
                EXPECT_EQ(header[index].objectNumber, object);
                EXPECT_GE(header[index].offset, first);
            }
        }
    }
}

}  // namespace
