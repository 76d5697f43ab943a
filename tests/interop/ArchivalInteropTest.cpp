// PDF/A files written by `zampdf create --pdfa` and edited by append, replace, delete and move:
// Apache PDFBox's preflight validates them as PDF/A-1b; the XMP packet, parsed by Python's XML
// parser through pikepdf, repeats the information dictionary; the output intent's profile is read
// back by Little CMS; qpdf, pdfinfo, mutool and pikepdf read them, and mutool draws their pages
// as it draws the same pages without PDF/A.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "InteropSupport.h"

namespace interop {
namespace {

// The adjacent literals join into one class path, so each piece but the last has to end with a
// colon.
const char kPreflightJars[] =
    "/usr/share/java/preflight.jar:/usr/share/java/pdfbox2.jar:/usr/share/java/fontbox2.jar:"
    "/usr/share/java/xmpbox.jar:/usr/share/java/commons-logging.jar:/usr/share/java/javax.activation.jar:"
    "/usr/share/java/jaxb-api.jar";

// Stands first in each test, before any input is made, and names the programs, jars and Python
// modules that the checks below rely on.
#define REQUIRE_ARCHIVAL_TOOLS()                                                                                   \
    REQUIRE_TOOLS("java", "/usr/share/java/preflight.jar", "/usr/share/java/javax.activation.jar",                \
                  "/usr/share/java/jaxb-api.jar", "qpdf", "pdfinfo", "pdfimages", "mutool", "convert", "python3:pikepdf", \
                  "python3:pypdf")

// This is a macro so that the ASSERT inside returns from the test itself; in a helper function it
// would only leave the helper. The do-while makes it one statement, and the block keeps m_run
// local, so it can be used several times in a test.
#define RUN_OK(command)                                                   \
    do {                                                                  \
        RunResult m_run = RunCommand(command);                             \
        ASSERT_EQ(m_run.exitCode, 0) << (command) << "\n" << m_run.err << m_run.out; \
    } while (0)

// The metadata checked against the information dictionary, entry by entry (ISO 19005-1, 6.7.3),
// the claim, the header, the trailer /ID, the output intent; the profile written to argv[3].
const char kMetadataCheck[] = R"PY(
import re, sys, pikepdf, xml.etree.ElementTree as ET
pdf = pikepdf.open(sys.argv[1])
part = sys.argv[2]
errors = []
ns = {'rdf': 'http://www.w3.org/1999/02/22-rdf-syntax-ns#', 'dc': 'http://purl.org/dc/elements/1.1/',
      'xmp': 'http://ns.adobe.com/xap/1.0/', 'pdf': 'http://ns.adobe.com/pdf/1.3/',
      'pdfaid': 'http://www.aiim.org/pdfa/ns/id/'}
meta = pdf.Root.Metadata
if '/Filter' in meta: errors.append('the metadata stream is filtered')
root = ET.fromstring(meta.read_raw_bytes().decode('utf-8'))
def xmp(path):
    found = root.find(path, ns)
    return None if found is None else (found.text or '')
info = pdf.trailer.Info
def entry(key):
    return str(info[key]) if key in info else None
def iso(date):
    m = re.fullmatch(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(?:([+-])(\d\d)'(\d\d)'|Z)", date or '')
    if not m: return 'bad date ' + repr(date)
    zone = 'Z' if m.group(7) is None else m.group(7) + m.group(8) + ':' + m.group(9)
    return '%s-%s-%sT%s:%s:%s' % m.groups()[:6] + zone
for key, path in [('/Title', './/dc:title/rdf:Alt/rdf:li'), ('/Author', './/dc:creator/rdf:Seq/rdf:li'),
                  ('/Subject', './/dc:description/rdf:Alt/rdf:li'), ('/Keywords', './/pdf:Keywords'),
                  ('/Producer', './/pdf:Producer'), ('/Creator', './/xmp:CreatorTool')]:
    if entry(key) != xmp(path): errors.append('%s %r but XMP %r' % (key, entry(key), xmp(path)))
for key, path in [('/CreationDate', './/xmp:CreateDate'), ('/ModDate', './/xmp:ModifyDate')]:
    if entry(key) is None or iso(entry(key)) != xmp(path):
        errors.append('%s %r but XMP %r' % (key, entry(key), xmp(path)))
if xmp('.//xmp:MetadataDate') != xmp('.//xmp:ModifyDate'): errors.append('metadata date')
if xmp('.//pdfaid:part') != part or xmp('.//pdfaid:conformance') != 'B': errors.append('claim')
if pdf.pdf_version != {'1': '1.4', '2': '1.7'}[part]: errors.append('version ' + pdf.pdf_version)
if '/ID' not in pdf.trailer or len(pdf.trailer.ID) != 2: errors.append('no /ID')
if pdf.is_encrypted: errors.append('encrypted')
intents = pdf.Root.OutputIntents
if len(intents) != 1 or intents[0].S != '/GTS_PDFA1': errors.append('output intents')
profile = intents[0].DestOutputProfile
open(sys.argv[3], 'wb').write(profile.read_bytes())
for number, page in enumerate(pdf.pages, 1):
    for name, image in page.images.items():
        if '/Interpolate' in image and bool(image.Interpolate): errors.append('interpolated image %d' % number)
        if str(image.get('/Filter')) == '/LZWDecode': errors.append('LZW on page %d' % number)
        if '/SMask' in image: errors.append('soft mask on page %d' % number)
print('\n'.join(errors) if errors else 'N=%d' % int(profile.N))
sys.exit(1 if errors else 0)
)PY";

// Returns the validator's text and drops its exit status. Callers judge by the wording, and a Java
// failure shows up in the same text through the redirected stderr.
std::string Validate(const std::string& pdf) {
    return RunCommand(std::string("java -cp ") + kPreflightJars + " org.apache.pdfbox.preflight.Validator_A1b " +
                      Quote(pdf) + " 2>&1")
        .out;
}

// PDF/A-1b by preflight: valid. PDF/A-2b: nothing found but the part, which is not 1.
void ExpectValid(const std::string& pdf, int part) {
    // The validator knows only PDF/A-1b, so a part 2 file can never be called valid. It has to be
    // rejected for exactly one reason, the part number in its metadata.
    const std::string report = Validate(pdf);
    if (part == 1) {
        EXPECT_NE(report.find("is a valid PDF/A-1b file"), std::string::npos) << pdf << "\n" << report;
        return;
    }
    std::istringstream lines(report);
    std::string line;
    int errors = 0;
    while (std::getline(lines, line)) {
        // Blank lines and the verdict are not findings; any other line counts as one and has to be
        // the expected one.
        if (line.empty() || line.find("is not a valid PDF/A-1b file") != std::string::npos) continue;
        ++errors;
        EXPECT_EQ(line, "7.11.2 : Error on MetaData, part must be 1") << pdf;
    }
    // Without this count an empty report, with no finding at all, would pass for part 2.
    EXPECT_EQ(errors, 1) << report;
}

// The metadata check, the profile's colour space as Little CMS reads it, and the other readers.
void ExpectReadable(const std::string& pdf, int part, int pages, bool colour, const ScratchDir& dir) {
    const std::string script = dir.file("check.py"), profile = dir.file("profile.icc");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << kMetadataCheck;
    RunResult checked =
        RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(pdf) + " " + std::to_string(part) + " " + Quote(profile));
    // The script exits with 1 when it has collected errors and prints them one to a line, so its
    // output goes into the message.
    EXPECT_EQ(checked.exitCode, 0) << pdf << "\n" << checked.out << checked.err;
    // N is the number of components the output intent's profile declares in the PDF: three for
    // RGB, one for gray.
    EXPECT_EQ(checked.out, colour ? "N=3\n" : "N=1\n") << pdf;
    // The script above wrote this file from the PDF's output intent, so it has to run first. The
    // ASSERT leaves only this function; the calling test goes on.
    cmsHPROFILE icc = cmsOpenProfileFromFile(profile.c_str(), "r");
    ASSERT_NE(icc, nullptr) << pdf;
    // The profile's own header is asked here, so a gray profile declared with N=3, or the reverse,
    // is caught.
    EXPECT_EQ(cmsGetColorSpace(icc), colour ? cmsSigRgbData : cmsSigGrayData) << pdf;
    EXPECT_EQ(cmsGetDeviceClass(icc), cmsSigDisplayClass);
    cmsCloseProfile(icc);
    std::string report;
    EXPECT_TRUE(QpdfAccepts(pdf, &report)) << report;
    EXPECT_TRUE(PythonReadersAccept(pdf, pages, &report)) << report;
    EXPECT_EQ(RunCommand("pdfinfo " + Quote(pdf) + " >/dev/null 2>&1").exitCode, 0) << pdf;
    RunResult shown = RunCommand("mutool show " + Quote(pdf) + " trailer 2>&1");
    EXPECT_EQ(shown.exitCode, 0) << pdf;
    EXPECT_NE(shown.out.find("/ID"), std::string::npos) << shown.out;
}

// Every page drawn by mutool as it draws the page of the file without PDF/A.
void ExpectSamePixels(const std::string& pdf, const std::string& plain, int pages, const ScratchDir& dir) {
    // Both files must have been made from the same inputs in the same order, because pages are
    // paired by number.
    for (int page = 1; page <= pages; ++page) {
        int uneven = 0;
        Raster archival = Render(pdf, page, 50, Renderer::kMuPdf, dir.path(), &uneven);
        Raster reference = Render(plain, page, 50, Renderer::kMuPdf, dir.path(), &uneven);
        // Two drawings that both failed would be equal and empty, so the reference must hold
        // pixels before the comparison means anything.
        ASSERT_FALSE(reference.pixels.empty()) << page;
        EXPECT_EQ(archival.pixels, reference.pixels) << "page " << page;
    }
}

// Makes input images with ImageMagick and PDF files with the program under test, all in one
// scratch folder. Googletest builds a new fixture for each test, so file names may repeat between
// tests without clashing.
class ArchivalInterop : public ::testing::Test {
protected:
    // One input of each page kind the writer makes, and the eight orientations.
    std::vector<std::string> makeInputs(bool colour) {
        const std::string d = dir.path() + "/";
        // Order matters: the edit test picks files by index, with 0 the Group 4 scan, 3 the gray
        // PNG and 4 the first colour image. New kinds are better added behind those. The list has
        // 12 files in gray and 15 with colour.
        std::vector<std::pair<std::string, std::string>> made = {
            {"g4.tif", "-size 240x160 pattern:checkerboard -monochrome -compress Group4"},
            {"g3.tif", "-size 240x160 pattern:hexagons -monochrome -compress Fax"},
            {"gray.jpg", "-size 240x160 gradient: -colorspace Gray -quality 90"},
            {"gray.png", "-size 240x160 gradient: -colorspace Gray -depth 8"},
        };
        if (colour) {
            made.push_back({"rgb.jpg", "-size 240x160 gradient:red-blue -quality 90"});
            made.push_back({"rgb.png", "-size 240x160 gradient:yellow-navy -depth 8"});
            made.push_back({"palette.png", "-size 240x160 plasma:fractal -seed 7 -colors 16 -depth 8 PNG8:"});
        }
        // The names follow the numbering of the TIFF orientation tag, so o1.tif is TopLeft and
        // o8.tif is LeftBottom.
        const char* orientations[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                      "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
        // The image is wider than high and its pattern is not symmetrical, so a page turned or
        // mirrored wrongly looks different.
        for (int i = 0; i < 8; ++i)
            made.push_back({"o" + std::to_string(i + 1) + ".tif",
                            std::string("-size 200x120 pattern:leftshingle -monochrome -orient ") + orientations[i] +
                                " -compress Group4"});
        std::vector<std::string> files;
        for (const auto& input : made) {
            std::string options = input.second, prefix;
            // ImageMagick takes an output format as a prefix of the file name, not as an option.
            // The marker at the end of the options is cut off and put before the name: "-depth 8
            // PNG8:" ends up as -depth 8 PNG8:'.../palette.png'.
            if (options.size() > 5 && options.compare(options.size() - 5, 5, "PNG8:") == 0) {
                prefix = "PNG8:";
                options.resize(options.size() - 5);
            }
            const std::string file = d + input.first;
            // A failed conversion is reported but its name is still added, which keeps the indexes
            // of the later files unchanged.
            EXPECT_EQ(RunCommand("convert " + options + " " + prefix + Quote(file)).exitCode, 0) << input.first;
            files.push_back(file);
        }
        return files;
    }
    // Input paths are quoted here, but options go into the command as they are, so a caller must
    // quote values with spaces itself. The path is returned even when the program fails; the
    // failure is only recorded.
    std::string create(const std::string& name, const std::vector<std::string>& inputs, const std::string& options) {
        std::string command = Zampdf() + " create -q " + Quote(dir.file(name));
        for (const std::string& input : inputs) command += " " + Quote(input);
        RunResult run = RunCommand(command + " " + options);
        EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
        return dir.file(name);
    }
    ScratchDir dir;
};

TEST_F(ArchivalInterop, EveryPageKindOfEitherLevelIsValidAndDrawnAsWithout) {
    REQUIRE_ARCHIVAL_TOOLS();
    // The gray round must yield a gray output intent; the second round adds colour pages, which
    // call for an RGB one.
    for (bool colour : {false, true}) {
        const std::vector<std::string> inputs = makeInputs(colour);
        const int pages = static_cast<int>(inputs.size());
        // Both parts are compared with this one file. The name is used again in the colour round,
        // so create has to replace the file that is there.
        const std::string plain = create("plain.pdf", inputs, "");
        for (int part : {1, 2}) {
            SCOPED_TRACE(std::string(colour ? "colour" : "gray") + " part " + std::to_string(part));
            // The values are chosen to need escaping: parentheses delimit strings in PDF, "<" and
            // "&" are markup in XML, and the bytes C3 BC are a letter outside ASCII in UTF-8. The
            // metadata check then compares the decoded values of both places.
            const std::string pdf = create("a.pdf", inputs,
                                           "--pdfa " + std::to_string(part) + "b --title 'Scans (1)' --author "
                                           "'J\xC3\xBCrgen' --subject 'a < b & c' --keywords 'x, y'");
            ExpectValid(pdf, part);
            ExpectReadable(pdf, part, pages, colour, dir);
            ExpectSamePixels(pdf, plain, pages, dir);
            RunResult info = RunCommand(Zampdf() + " info --json --no-images " + Quote(pdf));
            // The comma belongs to the pattern, so a longer number that starts with the same digit
            // does not match.
            EXPECT_NE(info.out.find("\"pdfa\": " + std::to_string(part) + ","), std::string::npos) << info.out;
        }
    }
}

TEST_F(ArchivalInterop, OnePageAndThreeHundredPages) {
    REQUIRE_ARCHIVAL_TOOLS();
    const std::string tif = dir.file("page.tif");
    RUN_OK("convert -size 240x160 pattern:checkerboard -monochrome -compress Group4 " + Quote(tif));
    for (int pages : {1, 300}) {
        SCOPED_TRACE(pages);
        // This constructor repeats one path, so the large file is the same scan 300 times. The
        // pages are black and white, hence the gray profile expected below.
        const std::string pdf = create("many.pdf", std::vector<std::string>(static_cast<size_t>(pages), tif), "--pdfa 1b");
        ExpectValid(pdf, 1);
        ExpectReadable(pdf, 1, pages, false, dir);
    }
}

TEST_F(ArchivalInterop, EditsKeepTheFileValid) {
    REQUIRE_ARCHIVAL_TOOLS();
    // Colour inputs are required here: without them index 4 would be the first orientation file
    // and not the RGB image.
    const std::vector<std::string> inputs = makeInputs(true);
    const std::string g4 = inputs[0], rgb = inputs[4];
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        // Starts with three pages that are all gray, so the profile's change to RGB can be seen
        // when the colour page arrives.
        const std::string pdf = create("edited.pdf", {g4, inputs[1], inputs[2]}, "--pdfa " + std::to_string(part) + "b");
        // Pages and colour describe the file after the step. The count goes from 3 to 4, 5, 5, 3
        // and 3. Colour stays true after the delete, since the output intent is not expected to
        // return to gray.
        struct Step {
            std::string arguments;
            int pages;
            bool colour;
        } steps[] = {
            {"append " + Quote(pdf) + " " + Quote(g4), 4, false},
            // A colour page joins gray ones: the output intent becomes sRGB.
            {"append " + Quote(pdf) + " " + Quote(rgb) + " --at 2 --pdfa " + std::to_string(part) + "b", 5, true},
            {"replace " + Quote(pdf) + " 1 " + Quote(inputs[3]), 5, true},
            {"delete " + Quote(pdf) + " 2-3", 3, true},
            {"move " + Quote(pdf) + " 3 --to 1", 3, true},
        };
        // Each command edits the same file in place, so the steps build on each other and their
        // order cannot change without new expected values.
        for (const Step& step : steps) {
            SCOPED_TRACE(step.arguments);
            // A failed edit ends the test, because the expected values of later steps would no
            // longer fit the file.
            RUN_OK(Zampdf() + " " + step.arguments);
            ExpectValid(pdf, part);
            ExpectReadable(pdf, part, step.pages, step.colour, dir);
        }
    }
}

TEST_F(ArchivalInterop, LzwAndEditsThatCannotStayPdfaAreRefusedInWords) {
    REQUIRE_ARCHIVAL_TOOLS();
    const std::string lzw = dir.file("lzw.tif"), g4 = dir.file("g4.tif");
    RUN_OK("convert -size 240x160 gradient: -colorspace Gray -depth 8 -compress LZW " + Quote(lzw));
    RUN_OK("convert -size 240x160 pattern:checkerboard -monochrome -compress Group4 " + Quote(g4));
    RunResult refused = RunCommand(Zampdf() + " create " + Quote(dir.file("lzw.pdf")) + " " + Quote(lzw) + " --pdfa 1b");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("does not permit LZW"), std::string::npos) << refused.err;
    // A refused create must not leave an output file behind.
    EXPECT_NE(RunCommand("test -e " + Quote(dir.file("lzw.pdf"))).exitCode, 0);

    const std::string pdf = create("a.pdf", {g4}, "--pdfa 2b");
    // Taken before the refused edits, so that the comparison after them shows the file unchanged
    // byte for byte.
    const std::vector<uint8_t> before = ReadBytes(pdf);
    refused = RunCommand(Zampdf() + " append " + Quote(pdf) + " " + Quote(lzw));
    EXPECT_NE(refused.err.find("does not permit LZW"), std::string::npos) << refused.err;
    // The input is acceptable this time; only the requested level differs from the one the file
    // claims.
    refused = RunCommand(Zampdf() + " append " + Quote(pdf) + " " + Quote(g4) + " --pdfa 1b");
    EXPECT_NE(refused.err.find("is PDF/A-2b, not PDF/A-1b"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(pdf), before);

    const std::string plain = create("plain.pdf", {g4}, "");
    // Asking for PDF/A while appending does not convert an ordinary file; the request is refused.
    refused = RunCommand(Zampdf() + " append " + Quote(plain) + " " + Quote(g4) + " --pdfa 1b");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("is not a PDF/A file"), std::string::npos) << refused.err;
    // Shows that the validator does reject a file made without --pdfa, which gives its positive
    // answers in the other tests their weight.
    EXPECT_NE(Validate(plain).find("is not a valid PDF/A-1b file"), std::string::npos);
    RunResult info = RunCommand(Zampdf() + " info --no-images " + Quote(plain));
    EXPECT_NE(info.out.find("pdfa:       no\n"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace interop
