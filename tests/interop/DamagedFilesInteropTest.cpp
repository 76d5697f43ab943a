// Damaged files of many producers read with recovery on, against what qpdf recovers of the same
// bytes: the page count and every page's image bytes as qpdf gives them (its raw stream data),
// or a failure with its reason where qpdf recovers nothing. Each file is damaged here: cut at
// every percent, without its last section, with startxref off by one and far beyond the end,
// with its table's offsets shifted, with a /Length short and long, with its object stream
// damaged, with an update appended and cut. With recovery off, a damaged file either opens
// without recovering anything or fails with its reason.
//
// What qpdf cannot show and two differences by design, each told apart by what qpdf reports:
// - kInlineImage: qpdf lists only image XObjects; a page whose image is inline in its content
//   (as Ghostscript writes small ones) is compared with the page the driver reads of the intact
//   file.
// - kEndOfLineKept: where qpdf recovers a stream's length it keeps the end of line before
//   "endstream" in the data; the driver leaves it out, as the end of line belongs to the
//   keyword.
// - kNoTrailerDictionary: qpdf's rebuild takes only "trailer" dictionaries and gives up without a
//   whole one ("unable to find trailer dictionary"); the driver takes, after the last trailer,
//   the last cross-reference stream's dictionary, else the last catalog object. The pages it
//   reads then are pages of the intact file, in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentProbe.h"
#include "InteropSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "zampdf.h"

namespace interop {
namespace {

// Every cut of a file, in percent of its size.
constexpr int kCutStep = 1;
// An appended update is cut at this many points across its bytes.
constexpr int kUpdateCuts = 12;

struct Recovered {
    bool opens = false;                  // qpdf found pages (exit 0 or 3)
    int pages = 0;
    std::vector<std::string> images;     // each page's first image, raw stream data
    bool lengthRecovered = false;        // qpdf read some stream to its endstream
    bool noTrailer = false;              // qpdf found no trailer dictionary
};

// What qpdf recovers: --show-npages, then each page's first image with --raw-stream-data.
Recovered QpdfRecovers(const std::string& pdf) {
    Recovered recovered;
    RunResult count = RunCommand("qpdf --show-npages " + Quote(pdf));
    recovered.noTrailer = count.err.find("unable to find trailer dictionary") != std::string::npos;
    if (count.exitCode != 0 && count.exitCode != 3) return recovered;
    recovered.opens = true;
    recovered.pages = std::stoi(count.out);
    RunResult pages = RunCommand("qpdf --show-pages --with-images " + Quote(pdf));
    std::regex pageLine("^page [0-9]+:"), imageLine("^ +/[^:]+: ([0-9]+) 0 R");
    std::istringstream lines(pages.out);
    std::string line;
    bool first = false;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, pageLine)) {
            recovered.images.emplace_back();
            first = true;
        } else if (first && std::regex_search(line, match, imageLine)) {
            RunResult data = RunCommand("qpdf --show-object=" + match[1].str() + " --raw-stream-data " + Quote(pdf));
            recovered.images.back() = data.out;
            if (data.err.find("recovered stream length") != std::string::npos) recovered.lengthRecovered = true;
            first = false;
        }
    }
    return recovered;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The value startxref gives at the end of the file, and where that value stands.
bool StartXref(const std::string& bytes, long& value, size_t& at) {
    const size_t keyword = bytes.rfind("startxref");
    if (keyword == std::string::npos) return false;
    at = bytes.find_first_of("0123456789", keyword);
    if (at == std::string::npos) return false;
    value = std::stol(bytes.substr(at));
    return true;
}

std::string WithStartXref(const std::string& bytes, long value) {
    long old = 0;
    size_t at = 0;
    if (!StartXref(bytes, old, at)) return bytes;
    std::string out = bytes;
    out.replace(at, std::to_string(old).size(), std::to_string(value));
    return out;
}

// Every in-use entry of every classic table moved by delta; the bytes unchanged without one.
std::string ShiftedTables(const std::string& bytes, long delta) {
    std::string out = bytes;
    const std::regex entry("(^|[\r\n])([0-9]{10}) ([0-9]{5}) n");
    std::string result;
    auto begin = std::sregex_iterator(out.begin(), out.end(), entry);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        result.append(out, last, static_cast<size_t>(m.position(2)) - last);
        char offset[16];
        std::snprintf(offset, sizeof(offset), "%010ld", std::stol(m[2].str()) + delta);
        result += offset;
        last = static_cast<size_t>(m.position(2) + m.length(2));
    }
    result.append(out, last, std::string::npos);
    return result;
}

// The largest stream given a direct /Length, that length changed by delta.
std::string LengthChanged(const std::string& bytes, long delta) {
    const std::regex length("/Length ([0-9]+)([^0-9 ]| [^0-9])");
    long best = -1;
    size_t at = 0, size = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), length); it != std::sregex_iterator(); ++it) {
        const long value = std::stol((*it)[1].str());
        if (value > best) {
            best = value;
            at = static_cast<size_t>(it->position(1));
            size = static_cast<size_t>(it->length(1));
        }
    }
    if (best < 0) return bytes;
    std::string out = bytes;
    out.replace(at, size, std::to_string(best + delta));
    return out;
}

// The middle of the first object stream's data overwritten: its compressed objects are lost.
std::string ObjectStreamDamaged(const std::string& bytes) {
    const size_t type = bytes.find("/ObjStm");
    if (type == std::string::npos) return bytes;
    const size_t data = bytes.find("stream", type);
    const size_t end = bytes.find("endstream", data);
    if (data == std::string::npos || end == std::string::npos) return bytes;
    std::string out = bytes;
    const size_t middle = data + (end - data) / 2;
    for (size_t i = middle; i < middle + 8 && i < end; ++i) out[i] = 'x';
    return out;
}

// An update as an edit appends it: a new information dictionary, a section naming it, /Prev to
// the last one.
std::string Update(const std::string& bytes) {
    long previous = 0;
    size_t at = 0;
    if (!StartXref(bytes, previous, at)) return "";
    const std::regex rootEntry("/Root ([0-9]+ [0-9]+ R)");
    std::string rootRef;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), rootEntry); it != std::sregex_iterator(); ++it)
        rootRef = (*it)[1].str();
    if (rootRef.empty()) return "";
    const int number = 9000;
    pdffile::PdfFileBuilder file(bytes);
    file.after(static_cast<size_t>(previous))
        .raw("\n")
        .object(number, "<< /Title (Updated) >>")
        .section("/Root " + rootRef + " /Info " + std::to_string(number) + " 0 R");
    return file.bytes().substr(bytes.size());
}

struct Damaged {
    std::string name;
    std::string bytes;
};

std::vector<Damaged> Damages(const std::string& whole) {
    std::vector<Damaged> damaged;
    for (int percent = kCutStep; percent < 100; percent += kCutStep)
        damaged.push_back({"cut at " + std::to_string(percent) + "%", whole.substr(0, whole.size() * percent / 100)});
    long startxref = 0;
    size_t at = 0;
    if (StartXref(whole, startxref, at)) {
        damaged.push_back({"without its last section", whole.substr(0, static_cast<size_t>(startxref))});
        damaged.push_back({"startxref wrong by one", WithStartXref(whole, startxref + 1)});
        damaged.push_back({"startxref wrong by far", WithStartXref(whole, startxref + 5000000)});
    }
    const auto add = [&](const std::string& name, const std::string& bytes) {
        if (bytes != whole) damaged.push_back({name, bytes});
    };
    add("table offsets shifted by 7", ShiftedTables(whole, 7));
    add("table offsets shifted by -3", ShiftedTables(whole, -3));
    add("/Length 3 bytes short", LengthChanged(whole, -3));
    add("/Length 3 bytes long", LengthChanged(whole, 3));
    add("object stream damaged", ObjectStreamDamaged(whole));
    const std::string update = Update(whole);
    if (!update.empty()) {
        for (int cut = 1; cut < kUpdateCuts; ++cut) {
            const size_t keep = update.size() * static_cast<size_t>(cut) / kUpdateCuts;
            damaged.push_back({"an update cut after " + std::to_string(keep) + " bytes", whole + update.substr(0, keep)});
        }
    }
    return damaged;
}

// The driver's page reads against qpdf's images: equal, or qpdf's with the end of line it keeps
// where it recovered a stream's length; a page of an inline image as the intact file's page.
void ExpectPagesAsQpdf(const Opened& opened, const Recovered& qpdf, const Opened& intact) {
    ASSERT_EQ(opened.pageData.size(), qpdf.images.size());
    for (size_t page = 0; page < qpdf.images.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const std::string& ours = opened.pageData[page];
        const std::string& theirs = qpdf.images[page];
        EXPECT_EQ(opened.pageResults[page], 0);
        if (theirs.empty()) {
            // kInlineImage.
            ASSERT_LT(page, intact.pageData.size());
            EXPECT_EQ(ours, intact.pageData[page]);
            continue;
        }
        if (ours == theirs) continue;
        // kEndOfLineKept.
        const bool endOfLineKept = qpdf.lengthRecovered &&
                                   (theirs == ours + "\n" || theirs == ours + "\r\n" || theirs == ours + "\r");
        EXPECT_TRUE(endOfLineKept) << ours.size() << " bytes delivered, qpdf gives " << theirs.size();
    }
}

// The pages read are pages of the intact file, in its order; some may be lost, or have lost
// their image with a cut (a page then opens as one that draws no image).
void ExpectPagesOfIntactFile(const Opened& opened, const Opened& intact) {
    size_t next = 0;
    for (size_t page = 0; page < opened.pageData.size(); ++page) {
        if (opened.pageResults[page] != 0 || opened.pageData[page].empty()) continue;
        while (next < intact.pageData.size() && intact.pageData[next] != opened.pageData[page]) ++next;
        EXPECT_LT(next, intact.pageData.size()) << "page " << page + 1 << " is no page of the intact file";
        ++next;
    }
}

struct Producer {
    const char* name;
    const char* command;   // PICTURES, TIFF: the pictures, SCRATCH: a file between, OUT: the file
    bool damagedAsMade;    // the reading rules refuse the file as the producer writes it
};

void PrintTo(const Producer& producer, std::ostream* out) { *out << producer.name; }

class DamagedFilesInterop : public ::testing::TestWithParam<Producer> {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("img2pdf", "tiff2pdf", "gs", "qpdf", "convert");
        const std::string png = m_dir.file("a.png"), jpg = m_dir.file("b.jpg"), tif = m_dir.file("c.tif");
        ASSERT_EQ(RunCommand("convert -size 40x20 gradient: -depth 8 " + Quote(png)).exitCode, 0);
        ASSERT_EQ(RunCommand("convert -size 30x50 plasma:fractal -seed 3 " + Quote(jpg)).exitCode, 0);
        ASSERT_EQ(RunCommand("convert -size 64x48 plasma:fractal -seed 5 -compress JPEG " + Quote(tif)).exitCode, 0);
        m_pictures = Quote(png) + " " + Quote(jpg) + " " + Quote(png);
        tiff_ = Quote(tif);
    }

    std::string make() {
        const std::string out = m_dir.file("whole.pdf");
        std::string line = GetParam().command;
        for (size_t at; (at = line.find("PICTURES")) != std::string::npos;) line.replace(at, 8, m_pictures);
        for (size_t at; (at = line.find("TIFF")) != std::string::npos;) line.replace(at, 4, tiff_);
        for (size_t at; (at = line.find("DATES")) != std::string::npos;)
            line.replace(at, 5, "--creationdate 2001-09-09T01:46:40 --moddate 2001-09-09T01:46:40");
        for (size_t at; (at = line.find("SCRATCH")) != std::string::npos;) line.replace(at, 7, Quote(m_dir.file("x.pdf")));
        for (size_t at; (at = line.find("ZAMPDF")) != std::string::npos;) line.replace(at, 6, Zampdf());
        line.replace(line.find("OUT"), 3, Quote(out));
        RunResult run = RunCommand(line);
        EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.err;
        return out;
    }

    ScratchDir m_dir;
    std::string m_pictures, tiff_;
};

TEST_P(DamagedFilesInterop, RecoveryReadsWhatQpdfRecovers) {
    const std::string source = make();
    const std::string whole = Text(ReadBytes(source));
    ASSERT_FALSE(whole.empty());
    const Opened intact = OpenWithDriver(source, true, Recovery::kOff);
    ASSERT_EQ(intact.result, GetParam().damagedAsMade ? ZAMPDF_ERR_FORMAT : 0) << intact.errorText;
    const Opened reference = GetParam().damagedAsMade ? OpenWithDriver(source, true, Recovery::kOn) : intact;
    ASSERT_EQ(reference.result, 0) << reference.errorText;
    const std::string pdf = m_dir.file("damaged.pdf");
    int recoveredFiles = 0, refusedFiles = 0;
    for (const Damaged& damaged : Damages(whole)) {
        SCOPED_TRACE(std::string(GetParam().name) + ", " + damaged.name);
        WriteBytes(pdf, std::vector<uint8_t>(damaged.bytes.begin(), damaged.bytes.end()));
        const Recovered qpdf = QpdfRecovers(pdf);
        const Opened opened = OpenWithDriver(pdf, true, Recovery::kOn);
        if (!qpdf.opens && qpdf.noTrailer && opened.result == 0) {
            // kNoTrailerDictionary.
            EXPECT_NE(opened.openState & ZAMPDF_OPEN_STATE_REBUILT, 0);
            ExpectPagesOfIntactFile(opened, reference);
            ++recoveredFiles;
        } else if (!qpdf.opens || qpdf.pages == 0) {
            // Nothing to recover: a failure with its reason, or a document without pages.
            if (opened.result == 0) {
                EXPECT_EQ(opened.pages, 0);
            } else {
                EXPECT_EQ(opened.result, ZAMPDF_ERR_FORMAT);
                EXPECT_FALSE(opened.errorText.empty());
            }
            ++refusedFiles;
        } else {
            ASSERT_EQ(opened.result, 0) << opened.errorText;
            EXPECT_EQ(opened.pages, qpdf.pages);
            if (opened.pages == qpdf.pages) ExpectPagesAsQpdf(opened, qpdf, reference);
            ++recoveredFiles;
        }

        // The reading rules alone never rebuild; what they cannot read fails with its reason.
        const Opened strict = OpenWithDriver(pdf, false, Recovery::kOff);
        if (strict.result == 0) {
            EXPECT_EQ(strict.openState & ZAMPDF_OPEN_STATE_REBUILT, 0);
        } else {
            EXPECT_EQ(strict.result, ZAMPDF_ERR_FORMAT);
            EXPECT_FALSE(strict.errorText.empty());
        }
    }
    // The corpus holds both kinds for every producer.
    EXPECT_GT(recoveredFiles, 0);
    EXPECT_GT(refusedFiles, 0);
}

// The producers' dates and identifiers fixed, so that the damaged bytes (an object stream holding
// the information dictionary among them) are the same on every run.
const Producer kProducers[] = {
    {"img2pdf", "img2pdf DATES -o OUT PICTURES", false},
    // Its JPEG stream's /Length is 3 bytes short of its data, and so the table's offsets behind
    // it: damaged as written, read in recovery.
    {"tiff2pdf", "tiff2pdf -o OUT TIFF", true},
    {"ImageMagick", "SOURCE_DATE_EPOCH=1000000000 convert PICTURES OUT", false},
    {"Ghostscript", "img2pdf DATES -o SCRATCH PICTURES && SOURCE_DATE_EPOCH=1000000000 gs -q -sDEVICE=pdfwrite -o OUT SCRATCH", false},
    {"qpdf", "img2pdf DATES -o SCRATCH PICTURES && qpdf --deterministic-id --object-streams=generate SCRATCH OUT", false},
    {"zampdf", "ZAMPDF -q create OUT PICTURES", false},
};

INSTANTIATE_TEST_SUITE_P(Producers, DamagedFilesInterop, ::testing::ValuesIn(kProducers),
                         [](const ::testing::TestParamInfo<Producer>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace interop
