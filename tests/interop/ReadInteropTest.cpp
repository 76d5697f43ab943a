// Files of other producers opened by the driver: page count and information strings equal what
// pdfinfo shows; RC4 files that qpdf encrypted decrypt as pdfinfo decrypts them, and those the
// driver cannot open are refused with the encryption error.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DocumentProbe.h"
#include "InteropSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "zampdf.h"

namespace interop {
namespace {

class ReadInterop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("img2pdf", "tiff2pdf", "gs", "mutool", "qpdf", "pdfinfo", "convert");
        m_png = m_dir.file("a.png");
        m_jpg = m_dir.file("b.jpg");
        m_tif = m_dir.file("c.tif");
        ASSERT_EQ(RunCommand("convert -size 40x20 gradient: -depth 8 " + Quote(m_png)).exitCode, 0);
        ASSERT_EQ(RunCommand("convert -size 30x50 plasma:fractal -seed 3 " + Quote(m_jpg)).exitCode, 0);
        ASSERT_EQ(RunCommand("convert -size 64x64 pattern:checkerboard -monochrome -compress Group4 " + Quote(m_tif))
                      .exitCode,
                  0);
        m_base = m_dir.file("base.pdf");
        // --keywords takes every argument after it.
        ASSERT_EQ(RunCommand("img2pdf --title 'A (title)' --author Somebody --subject Things " + Quote(m_png) + " " +
                             Quote(m_jpg) + " " + Quote(m_png) + " -o " + Quote(m_base) + " --keywords k1 k2")
                      .exitCode,
                  0);
    }

    void expectAsPdfInfo(const std::string& pdf) {
        Opened expected = PdfInfo(pdf);
        ASSERT_EQ(expected.result, 0) << pdf;
        Opened opened = OpenWithDriver(pdf);
        ASSERT_EQ(opened.result, 0) << pdf;
        EXPECT_EQ(opened.pages, expected.pages) << pdf;
        EXPECT_EQ(opened.info, expected.info) << pdf;
        RunResult qpdf = RunCommand("qpdf --show-npages " + Quote(pdf));
        EXPECT_EQ(qpdf.out, std::to_string(opened.pages) + "\n") << pdf;
    }

    ScratchDir m_dir;
    std::string m_png, m_jpg, m_tif, m_base;
};

TEST_F(ReadInterop, FilesOfOtherProducers) {
    const std::string b = Quote(m_base);
    const std::vector<std::pair<std::string, std::string>> made = {
        {"img2pdf.pdf", "cp " + b + " OUT"},
        {"tiff2pdf.pdf", "tiff2pdf -o OUT " + Quote(m_tif)},
        {"ps2pdf.pdf", "gs -q -sDEVICE=ps2write -o " + Quote(m_dir.file("x.ps")) + " " + b + " && ps2pdf " +
                           Quote(m_dir.file("x.ps")) + " OUT"},
        {"pdfwrite.pdf", "gs -q -sDEVICE=pdfwrite -o OUT " + b},
        // An image drawn by Ghostscript itself (viewjpeg.ps of its library).
        {"pdfwrite-image.pdf", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o OUT --permit-file-read=" +
                                   Quote(m_dir.path() + "/") + " viewjpeg.ps -c " + Quote("(" + m_jpg + ") viewJPEG showpage")},
        {"mutool.pdf", "mutool convert -o OUT " + b},
        {"mutool-clean.pdf", "mutool clean -gg " + b + " OUT"},
        {"qdf.pdf", "qpdf --qdf " + b + " OUT"},
        {"linearized.pdf", "qpdf --linearize " + b + " OUT"},
        {"qpdf-pages.pdf", "qpdf --empty --pages " + b + " 3,1 " + b + " -- OUT"},
    };
    for (const auto& m : made) {
        const std::string out = m_dir.file(m.first);
        std::string command = m.second;
        command.replace(command.find("OUT"), 3, Quote(out));
        ASSERT_EQ(RunCommand(command).exitCode, 0) << command;
        expectAsPdfInfo(out);
    }
}

// ImageMagick writes its titles as UTF-16 without a byte order mark, which pdfinfo shows as it
// can: the page count and the producer are compared.
TEST_F(ReadInterop, FilesOfImageMagick) {
    const std::string pdf = m_dir.file("magick.pdf");
    ASSERT_EQ(RunCommand("convert " + Quote(m_png) + " " + Quote(m_jpg) + " " + Quote(pdf)).exitCode, 0)
        << "ImageMagick may not write PDF files: scripts/install-deps.sh allows it";
    Opened expected = PdfInfo(pdf);
    Opened opened = OpenWithDriver(pdf);
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened.pages, expected.pages);
    EXPECT_EQ(opened.pages, 2);
    EXPECT_EQ(opened.info["Producer"], expected.info["Producer"]);
}

// Two updates appended by hand, each with its own section and /Prev: the newest strings win.
TEST_F(ReadInterop, IncrementalUpdatesAppendedByHand) {
    const std::string pdf = m_dir.file("updated.pdf");
    ASSERT_EQ(RunCommand("qpdf --qdf --object-streams=disable " + Quote(m_base) + " " + Quote(pdf)).exitCode, 0);
    for (const char* title : {"First update", "Second update"}) {
        std::vector<uint8_t> bytes = ReadBytes(pdf);
        std::string text(bytes.begin(), bytes.end());
        size_t startxref = text.rfind("startxref");
        long previous = std::stol(text.substr(startxref + 9));
        RunResult trailer = RunCommand("qpdf --show-object=trailer " + Quote(pdf));
        size_t root = trailer.out.find("/Root ");
        std::string rootRef = trailer.out.substr(root + 6, trailer.out.find(" R", root) + 2 - root - 6);
        RunResult size = RunCommand("qpdf --show-xref " + Quote(pdf) + " | wc -l");
        int number = std::stoi(size.out) + 1;
        pdffile::PdfFileBuilder update(text);
        update.after(static_cast<size_t>(previous))
            .raw("\n")
            .object(number, std::string("<< /Title (") + title + ") /Producer (by hand) >>")
            .section("/Root " + rootRef + " /Info " + std::to_string(number) + " 0 R");
        WriteBytes(pdf, std::vector<uint8_t>(update.bytes().begin(), update.bytes().end()));
        expectAsPdfInfo(pdf);
        EXPECT_EQ(OpenWithDriver(pdf).info["Title"], title);
    }
}

TEST_F(ReadInterop, Rc4FilesOfQpdfDecryptAsPdfInfoShows) {
    const struct {
        const char* name;
        const char* options;
        int32_t revision, bits;
    } modes[] = {
        {"r2.pdf", "--allow-weak-crypto --encrypt '' owner 40 --", 2, 40},
        {"r3.pdf", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --", 3, 128},
        {"r3-print.pdf", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --print=none --modify=none --", 3, 128},
    };
    for (const auto& mode : modes) {
        const std::string out = m_dir.file(mode.name);
        ASSERT_EQ(RunCommand(std::string("qpdf ") + mode.options + " " + Quote(m_base) + " " + Quote(out)).exitCode, 0);
        expectAsPdfInfo(out);
        Opened opened = OpenWithDriver(out);
        EXPECT_EQ(opened.info["Title"], "A (title)") << mode.name;
        EXPECT_EQ(opened.encryption[0], mode.revision) << mode.name;
        EXPECT_EQ(opened.encryption[1], mode.bits) << mode.name;
    }
}

TEST_F(ReadInterop, EncryptionTheDriverCannotOpenIsRefused) {
    const std::vector<std::pair<std::string, std::string>> modes = {
        {"user-password.pdf", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --"},
        {"user-password-40.pdf", "--allow-weak-crypto --encrypt user owner 40 --"},
        {"aes128-user-password.pdf", "--encrypt user owner 128 --use-aes=y --"},
        {"aes256-user-password.pdf", "--encrypt user owner 256 --"},
    };
    for (const auto& mode : modes) {
        const std::string out = m_dir.file(mode.first);
        ASSERT_EQ(RunCommand("qpdf " + mode.second + " " + Quote(m_base) + " " + Quote(out)).exitCode, 0);
        EXPECT_EQ(OpenWithDriver(out).result, ZAMPDF_ERR_ENCRYPTED) << mode.first;
        // The tool says why.
        RunResult info = RunCommand(Zampdf() + " info " + Quote(out));
        EXPECT_EQ(info.exitCode, 2) << mode.first;
        EXPECT_NE(info.err.find("-15306 (the file is encrypted: it needs a password"), std::string::npos)
            << info.err;
    }
}

}  // namespace
}  // namespace interop
