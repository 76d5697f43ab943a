// Files of the PDF 1.5 era read by the driver: cross-reference and object streams that qpdf
// writes, AES-128 and AES-256 files of qpdf and mutool with the empty user password, a hybrid
// file and a page tree whose nodes hold the pages' resources, both made by hand. Page counts and
// information strings equal what pdfinfo shows; the bytes of each page equal the image's stream
// data as qpdf gives it.
#include <gtest/gtest.h>

#include <map>
#include <random>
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

class LaterFilesInterop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("img2pdf", "qpdf", "mutool", "pdfinfo", "convert");
        std::string pictures;
        for (int page = 0; page < 3; ++page) {
            std::string pnm = m_dir.file("page" + std::to_string(page) + (page == 1 ? ".ppm" : ".pgm"));
            WritePnm(pnm, Pattern(40 + 8 * page, 24, page == 1 ? 3 : 1, page));
            std::string png = m_dir.file("page" + std::to_string(page) + ".png");
            ASSERT_EQ(RunCommand("convert " + Quote(pnm) + " " + Quote(png)).exitCode, 0);
            pictures += " " + Quote(png);
        }
        m_base = m_dir.file("base.pdf");
        ASSERT_EQ(RunCommand("img2pdf --title 'Later (files)' --author Somebody --subject Streams -o " + Quote(m_base) +
                             pictures + " --keywords k1 k2")
                      .exitCode,
                  0);
    }

    std::string make(const std::string& name, const std::string& command) {
        const std::string out = m_dir.file(name);
        std::string line = command;
        line.replace(line.find("IN"), 2, Quote(m_base));
        line.replace(line.find("OUT"), 3, Quote(out));
        RunResult run = RunCommand(line);
        EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.err;
        return out;
    }

    // Pages and strings as pdfinfo shows them; with pages, each page's bytes as qpdf gives them.
    Opened expectAsTools(const std::string& pdf, bool pages) {
        Opened expected = PdfInfo(pdf);
        EXPECT_EQ(expected.result, 0) << pdf;
        Opened opened = OpenWithDriver(pdf, pages);
        EXPECT_EQ(opened.result, 0) << pdf;
        EXPECT_EQ(opened.pages, expected.pages) << pdf;
        EXPECT_EQ(opened.info, expected.info) << pdf;
        if (pages) {
            std::vector<std::string> data = QpdfImageData(pdf);
            EXPECT_EQ(opened.pageResults, std::vector<int32_t>(data.size(), 0)) << pdf;
            EXPECT_EQ(opened.pageData, data) << pdf;
        }
        return opened;
    }

    ScratchDir m_dir;
    std::string m_base;
};

TEST_F(LaterFilesInterop, CrossReferenceAndObjectStreamsOfQpdf) {
    for (const char* command :
         {"qpdf --object-streams=generate IN OUT", "qpdf --object-streams=generate --compress-streams=y IN OUT",
          "qpdf --object-streams=generate --qdf IN OUT", "qpdf --object-streams=generate --linearize IN OUT"}) {
        SCOPED_TRACE(command);
        std::string pdf = make("objstm.pdf", command);
        ASSERT_NE(ReadBytes(pdf).size(), 0u);
        Opened opened = expectAsTools(pdf, true);
        EXPECT_EQ(opened.info["Title"], "Later (files)");
    }
}

TEST_F(LaterFilesInterop, AesFilesWithTheEmptyUserPassword) {
    const struct {
        const char* name;
        const char* command;
        int32_t revision, bits, method;
    } files[] = {
        {"aes128.pdf", "qpdf --encrypt '' owner 128 --use-aes=y -- IN OUT", 4, 128, 2},
        {"aes128-clear-metadata.pdf", "qpdf --encrypt '' owner 128 --use-aes=y --cleartext-metadata -- IN OUT", 4,
         128, 2},
        {"aes256.pdf", "qpdf --encrypt '' owner 256 -- IN OUT", 6, 256, 3},
        {"aes256-r5.pdf", "qpdf --encrypt '' owner 256 --force-R5 -- IN OUT", 5, 256, 3},
        {"aes256-objstm.pdf", "qpdf --object-streams=generate --encrypt '' owner 256 -- IN OUT", 6, 256, 3},
        {"aes128-objstm.pdf", "qpdf --object-streams=generate --encrypt '' owner 128 --use-aes=y -- IN OUT", 4, 128,
         2},
        {"rc4-128-v4.pdf", "qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n --force-V4 -- IN OUT", 4, 128,
         1},
        {"mutool-aes128.pdf", "mutool clean -E aes-128 -O owner IN OUT", 4, 128, 2},
        {"mutool-aes256.pdf", "mutool clean -E aes-256 -O owner IN OUT", 6, 256, 3},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        std::string pdf = make(file.name, file.command);
        // RC4 and AES page data decrypt as they are read: the bytes qpdf gives.
        Opened opened = expectAsTools(pdf, true);
        EXPECT_EQ(opened.info["Title"], "Later (files)");
        EXPECT_EQ(opened.encryption[0], file.revision);
        EXPECT_EQ(opened.encryption[1], file.bits);
        EXPECT_EQ(opened.encryption[2], file.method);
        EXPECT_EQ(opened.pageResults, std::vector<int32_t>(3, 0));
        // zampdf info names the method.
        const char* names[] = {"", "RC4", "AES-128", "AES-256"};
        RunResult info = RunCommand(Zampdf() + " info --json " + Quote(pdf));
        EXPECT_NE(info.out.find(std::string("\"method\": \"") + names[file.method] + "\", \"revision\": " +
                                std::to_string(file.revision) + ", \"keyBits\": " + std::to_string(file.bits)),
                  std::string::npos)
            << info.out.substr(0, 600);
    }
}

// An update appended to an uncompressed copy of the file: the new information dictionary sits
// in an object stream that only a cross-reference stream lists; the update's classic table
// lists the two streams and its trailer names the cross-reference stream in /XRefStm.
TEST_F(LaterFilesInterop, HybridFileMadeByHand) {
    const std::string pdf = m_dir.file("hybrid.pdf");
    ASSERT_EQ(RunCommand("qpdf --qdf --object-streams=disable " + Quote(m_base) + " " + Quote(pdf)).exitCode, 0);
    std::vector<uint8_t> bytes = ReadBytes(pdf);
    std::string text(bytes.begin(), bytes.end());
    long previous = std::stol(text.substr(text.rfind("startxref") + 9));
    RunResult trailer = RunCommand("qpdf --show-object=trailer " + Quote(pdf));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(trailer.out, match, std::regex("/Root ([0-9]+) 0 R")));
    const std::string root = match[1];
    ASSERT_TRUE(std::regex_search(trailer.out, match, std::regex("/Size ([0-9]+)")));
    const int n = std::stoi(match[1]);

    // Object n: the object stream holding object n + 1; object n + 2: the cross-reference stream.
    const std::string info = "<< /Title (Hybrid) /Producer (by hand) >>";
    const std::string header = std::to_string(n + 1) + " 0 ";
    pdffile::PdfFileBuilder file(text);
    file.after(static_cast<size_t>(previous))
        .raw("\n")
        .stream(n, "/Type /ObjStm /N 1 /First " + std::to_string(header.size()), header + info);
    // /W [1 4 2], rows for objects n and n + 1, stored uncompressed.
    const std::string rows =
        pdffile::XrefRows({{1, static_cast<uint32_t>(file.offsetOf(n)), 0}, {2, static_cast<uint32_t>(n), 0}});
    file.raw("\n").stream(n + 2, "/Type /XRef /W [1 4 2] /Index [" + std::to_string(n) + " 2] /Size " +
                                     std::to_string(n + 3), rows);
    file.section("/Root " + root + " 0 R /Info " + std::to_string(n + 1) + " 0 R /XRefStm " +
                 std::to_string(file.offsetOf(n + 2)));
    WriteBytes(pdf, std::vector<uint8_t>(file.bytes().begin(), file.bytes().end()));

    Opened opened = expectAsTools(pdf, true);
    EXPECT_EQ(opened.info["Title"], "Hybrid");
    EXPECT_EQ(opened.pages, 3);
}

// Pages without their own /Resources, /MediaBox and /Rotate under nodes that hold them.
TEST_F(LaterFilesInterop, PageTreeNodesHoldingTheResources) {
    const std::string gray(24 * 16, '\x80');
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 3 /MediaBox [0 0 240 160] /Rotate 90 "
                   "/Resources << /XObject << /Im0 5 0 R >> >> >>");
    file.object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 9 0 R] /Count 2 >>");
    file.object(4, "<< /Type /Page /Parent 3 0 R /Contents 6 0 R >>");
    file.stream(5, "/Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
                gray);
    const std::string content = "q 240 0 0 160 0 0 cm /Im0 Do Q";
    file.stream(6, "", content);
    file.object(7, "<< /Title (Inherited) >>");
    // Page 8 has resources of its own: another image.
    const std::string other(8 * 8, '\x20');
    file.object(8, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /MediaBox [0 0 80 80] /Rotate 0 "
                   "/Resources << /XObject << /Im0 10 0 R >> >> >>");
    file.object(9, "<< /Type /Page /Parent 3 0 R /Contents 6 0 R >>");
    file.stream(10, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
                other);
    const std::string& body = file.section("/Root 1 0 R /Info 7 0 R").bytes();
    const std::string pdf = m_dir.file("inherited.pdf");
    WriteBytes(pdf, std::vector<uint8_t>(body.begin(), body.end()));
    RunResult check = RunCommand("qpdf --check " + Quote(pdf));
    ASSERT_EQ(check.exitCode, 0) << check.out << check.err;

    // As the file stands, and as qpdf --qdf rewrites it (the nodes keep their entries).
    const std::string qdf = m_dir.file("inherited-qdf.pdf");
    ASSERT_EQ(RunCommand("qpdf --qdf " + Quote(pdf) + " " + Quote(qdf)).exitCode, 0);
    for (const std::string& file : {pdf, qdf}) {
        Opened opened = expectAsTools(file, true);
        EXPECT_EQ(opened.info["Title"], "Inherited");
        // Pages in tree order: 4 and 9 under node 3, then 8.
        EXPECT_EQ(opened.pageData, (std::vector<std::string>{gray, gray, other})) << file;
    }
}

}  // namespace
}  // namespace interop
