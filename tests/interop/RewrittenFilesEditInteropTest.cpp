// Files zampdf made, rewritten by another program that keeps the producer string (qpdf with
// object streams, linearized, in QDF form and plain; mutool clean; pikepdf) or writes its own
// (Ghostscript's pdfwrite, also with our producer put back in as many bytes), then edited by
// zampdf append, delete and move. Each edit either edits the file correctly (qpdf --check clean,
// the pages expected in their order, every page's pixels as pdfimages reads them, the old bytes
// kept) or refuses it as not written by zampdf, with the driver's code, and leaves every byte
// (SHA-256 before and after). The table says which each rewrite gets from these tools: object
// streams and linearization are refused, and so is another producer's file; the rewrites in
// classic tables that keep each page's image in its own object are edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "InteropSupport.h"

namespace interop {
namespace {

// The file's SHA-256 as sha256sum prints it.
std::string Sha256Of(const std::string& path) {
    RunResult run = RunCommand("sha256sum " + Quote(path));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, run.out.find(' '));
}

// The producer string of the file's information dictionary replaced by one that begins with our
// mark, in as many bytes, so that nothing moves: the structure alone tells the file apart.
bool PutOurProducerBack(const std::string& pdf) {
    std::vector<uint8_t> bytes = ReadBytes(pdf);
    std::string text(bytes.begin(), bytes.end());
    const size_t key = text.rfind("/Producer");
    if (key == std::string::npos) return false;
    const size_t open = text.find('(', key);
    const size_t close = text.find(')', open);
    if (open == std::string::npos || close == std::string::npos) return false;
    // Balanced parentheses need no escape in a literal string.
    std::string mark = "Corvale (ZAMPDF)";
    if (mark.size() > close - open - 1) return false;
    mark.resize(close - open - 1, ' ');
    text.replace(open + 1, mark.size(), mark);
    WriteBytes(pdf, std::vector<uint8_t>(text.begin(), text.end()));
    return true;
}

enum class Outcome { kEdited, kRefused };

struct Rewrite {
    const char* name;
    std::string command;  // IN and OUT stand for the file zampdf made and the rewritten one
    Outcome expected;
    bool ourProducer = false;  // our producer string put back after the rewrite
};

std::string Substituted(std::string command, const std::string& in, const std::string& out) {
    command.replace(command.find("IN"), 2, Quote(in));
    command.replace(command.find("OUT"), 3, Quote(out));
    return command;
}

class RewrittenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("qpdf", "mutool", "gs", "pdfimages", "sha256sum", "python3:pikepdf");
        m_made = m_dir.file("made.pdf");
        std::string inputs;
        for (int width : {100, 110, 120}) inputs += " " + Quote(page(width));
        RunResult made = RunCommand(Zampdf() + " create -q --dpi 72 --title Rewritten " + Quote(m_made) + inputs);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    // A gray page of its own width: the image list tells the pages apart, its pixels the bytes.
    std::string page(int width) {
        const std::string path = m_dir.file("w" + std::to_string(width) + ".pgm");
        m_pictures[width] = Pattern(width, 60, 1, width);
        WritePnm(path, m_pictures[width]);
        return path;
    }

    // Every page's image as pdfimages decodes it, its pixels those of the page of that width.
    void expectPixels(const std::string& pdf, const std::vector<int>& widths, const std::string& what) {
        const std::string root = m_dir.file("image");
        RunCommand("rm -f " + Quote(root) + "-*");
        RunResult run = RunCommand("pdfimages " + Quote(pdf) + " " + Quote(root));
        ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
        for (size_t i = 0; i < widths.size(); ++i) {
            std::string number = std::to_string(i);
            number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
            // pdfimages writes gray pictures as PGM or, as some versions do, as PPM.
            Raster read = ReadPnm(root + "-" + number + ".pgm");
            if (read.pixels.empty()) read = ReadPnm(root + "-" + number + ".ppm");
            const Raster& expected = m_pictures.at(widths[i]);
            const Difference difference = Compare(read, read.channels == 3 ? ToRgb(expected) : expected);
            EXPECT_TRUE(difference.sameSize) << what << ", page " << i + 1;
            EXPECT_EQ(difference.largest, 0) << what << ", page " << i + 1;
        }
    }

    ScratchDir m_dir;
    std::string m_made;
    std::map<int, Raster> m_pictures;
};

TEST_F(RewrittenFiles, EveryRewriteIsEitherEditedCorrectlyOrRefusedUntouched) {
    const Rewrite rewrites[] = {
        {"qpdf --object-streams=generate", "qpdf --object-streams=generate IN OUT", Outcome::kRefused},
        {"qpdf --linearize", "qpdf --linearize IN OUT", Outcome::kRefused},
        {"qpdf --qdf", "qpdf --qdf IN OUT", Outcome::kEdited},
        {"qpdf", "qpdf IN OUT", Outcome::kEdited},
        {"mutool clean", "mutool clean IN OUT", Outcome::kEdited},
        {"pikepdf", "/usr/bin/python3 -c 'import pikepdf, sys; pikepdf.Pdf.open(sys.argv[1]).save(sys.argv[2])' IN OUT",
         Outcome::kEdited},
        {"Ghostscript pdfwrite", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o OUT IN", Outcome::kRefused},
        // Its own classic table, one image XObject a page under a flat root: the structure is one
        // the edits keep whole.
        {"Ghostscript pdfwrite with our producer", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o OUT IN",
         Outcome::kEdited, true},
    };
    struct Edit {
        const char* name;
        std::string arguments;  // FILE stands for the edited file
        std::vector<int> widths;
    };
    const Edit edits[] = {
        {"append", "append FILE " + Quote(page(130)) + " --dpi 72", {100, 110, 120, 130}},
        {"append --at 1", "append FILE " + Quote(page(140)) + " --dpi 72 --at 1", {140, 100, 110, 120}},
        {"delete", "delete FILE 2", {100, 120}},
        {"move", "move FILE z --to 1", {120, 100, 110}},
    };
    for (const Rewrite& rewrite : rewrites) {
        const std::string rewritten = m_dir.file("rewritten.pdf");
        RunResult made = RunCommand(Substituted(rewrite.command, m_made, rewritten));
        ASSERT_EQ(made.exitCode, 0) << rewrite.name << ": " << made.err;
        if (rewrite.ourProducer) {
            ASSERT_TRUE(PutOurProducerBack(rewritten)) << rewrite.name;
        }
        std::string report;
        ASSERT_TRUE(QpdfAccepts(rewritten, &report)) << rewrite.name << ": " << report;
        expectPixels(rewritten, {100, 110, 120}, rewrite.name);

        for (const Edit& edit : edits) {
            const std::string what = std::string(rewrite.name) + ", " + edit.name;
            const std::string pdf = m_dir.file("edited.pdf");
            WriteBytes(pdf, ReadBytes(rewritten));
            const std::vector<uint8_t> before = ReadBytes(pdf);
            const std::string digest = Sha256Of(pdf);
            std::string arguments = edit.arguments;
            arguments.replace(arguments.find("FILE"), 4, Quote(pdf));
            RunResult run = RunCommand(Zampdf() + " " + arguments);
            const Outcome outcome = run.exitCode == 0 ? Outcome::kEdited : Outcome::kRefused;
            EXPECT_EQ(outcome == Outcome::kEdited, rewrite.expected == Outcome::kEdited)
                << what << ": exit status " << run.exitCode << ", " << run.err;
            if (outcome == Outcome::kRefused) {
                EXPECT_EQ(run.exitCode, 2) << what << ": " << run.err;
                EXPECT_NE(run.err.find(pdf + " was not written by zampdf: only files zampdf wrote can be edited"),
                          std::string::npos)
                    << what << ": " << run.err;
                EXPECT_NE(run.err.find("driver error -15305"), std::string::npos) << what << ": " << run.err;
                EXPECT_EQ(Sha256Of(pdf), digest) << what << ": a refused edit changed the file";
                continue;
            }
            const std::vector<uint8_t> after = ReadBytes(pdf);
            ASSERT_GT(after.size(), before.size()) << what;
            EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << what << ": old bytes changed";
            EXPECT_TRUE(QpdfAccepts(pdf, &report)) << what << ": " << report;
            RunResult pages = RunCommand("qpdf --show-npages " + Quote(pdf));
            EXPECT_EQ(pages.out, std::to_string(edit.widths.size()) + "\n") << what << ": " << pages.err;
            std::vector<int> widths;
            for (const ListedImage& image : PdfImagesList(pdf)) widths.push_back(image.width);
            EXPECT_EQ(widths, edit.widths) << what;
            expectPixels(pdf, edit.widths, what);
            // The driver reads its edit back as the others do.
            RunResult info = RunCommand(Zampdf() + " info --no-images " + Quote(pdf));
            EXPECT_NE(info.out.find("pages:      " + std::to_string(edit.widths.size()) + "\n"), std::string::npos)
                << what << ": " << info.out << info.err;
            EXPECT_NE(info.out.find("title:      Rewritten\n"), std::string::npos) << what << ": " << info.out;
        }
    }
}

}  // namespace
}  // namespace interop
