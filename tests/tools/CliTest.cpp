// The command line: arguments, texts, and the behaviour of the built program before it reaches
// the driver (help, version, usage errors, refused inputs).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "ToolTestSupport.h"
#include "testkit/SampleData.h"
#include "testkit/ToolCheck.h"
#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/commands/Create.h"
#include "tools/zampdf/driver/Driver.h"
#include "tools/zampdf/inputs/Jpeg.h"

namespace zampdf {
namespace {

Invocation Parsed(const std::vector<std::string>& args) {
    Invocation invocation;
    std::string error;
    EXPECT_TRUE(ParseCommandLine(args, CommandTable(), &invocation, &error)) << error;
    return invocation;
}

CreateOptions ParsedCreate(const std::vector<std::string>& args) {
    Invocation invocation = Parsed(args);
    EXPECT_EQ(invocation.command, &CreateCommand());
    EXPECT_EQ(invocation.action, Invocation::Action::kRun);
    return invocation.command == &CreateCommand() ? ReadCreateOptions(invocation.arguments) : CreateOptions();
}

TEST(Arguments, CreateWithInformationAndDpiAnywhere) {
    CreateOptions o = ParsedCreate({"create", "--title", "A (b)", "out.pdf", "a.jpg", "--dpi=150", "b.tif",
                                    "--author=Me", "--subject", "S", "--keywords", "k1 k2", "-q"});
    EXPECT_EQ(o.output, "out.pdf");
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.jpg", "b.tif"}));
    EXPECT_EQ(o.info.title, "A (b)");
    EXPECT_EQ(o.info.author, "Me");
    EXPECT_EQ(o.info.subject, "S");
    EXPECT_EQ(o.info.keywords, "k1 k2");
    EXPECT_EQ(o.dpi, 150);
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.verbose);
    o = ParsedCreate({"create", "out.pdf", "--", "--odd-name.png", "-q"});
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"--odd-name.png", "-q"}));
    EXPECT_FALSE(o.quiet);
    // "-" is an operand (standard input or output), common options may come first, and the last
    // of a repeated value wins.
    o = ParsedCreate({"--verbose", "create", "-", "-", "--dpi", "100", "--dpi", "200"});
    EXPECT_EQ(o.output, "-");
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"-"}));
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.dpi, 200);
    EXPECT_EQ(Parsed({"demo"}).arguments.operands(), std::vector<std::string>{});
    EXPECT_EQ(Parsed({"demo", "here"}).arguments.operands(), std::vector<std::string>{"here"});
    Invocation help = Parsed({"create", "--help"});
    EXPECT_EQ(help.action, Invocation::Action::kHelp);
    EXPECT_EQ(help.command, &CreateCommand());
    help = Parsed({"help", "demo"});
    EXPECT_EQ(help.action, Invocation::Action::kHelp);
    EXPECT_EQ(help.command, &DemoCommand());
    help = Parsed({"--help"});
    EXPECT_EQ(help.action, Invocation::Action::kHelp);
    EXPECT_EQ(help.command, nullptr);
    EXPECT_EQ(Parsed({"--version"}).action, Invocation::Action::kVersion);
}

TEST(Arguments, MalformedLinesAreRefusedNamingTheFault) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // a part of the message; nullptr: the line is accepted
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"create"}, "create needs OUT.pdf INPUT..."},
        {{"create", "out.pdf"}, "create needs"},
        {{"create", "out.pdf", "a.png", "--dpi"}, "--dpi needs a value"},
        {{"create", "out.pdf", "a.png", "--dpi", "0"}, "--dpi needs a whole number from 1 to 65535, not '0'"},
        {{"create", "out.pdf", "a.png", "--dpi", "72.5"}, "not '72.5'"},
        {{"create", "out.pdf", "a.png", "--dpi", "70000"}, "not '70000'"},
        // Both sides of each end of the range.
        {{"create", "out.pdf", "a.png", "--dpi", "1"}, nullptr},
        {{"create", "out.pdf", "a.png", "--dpi", "65535"}, nullptr},
        {{"create", "out.pdf", "a.png", "--dpi=65536"}, "--dpi needs a whole number from 1 to 65535, not '65536'"},
        {{"create", "out.pdf", "a.png", "--dpi", "99999"}, "not '99999'"},
        {{"create", "out.pdf", "a.png", "--colour"}, "unknown option --colour for create"},
        {{"create", "out.pdf", "a.png", "--quiet=yes"}, "--quiet takes no value"},
        {{"demo", "a", "b"}, "demo takes at most 1 operand, not 2"},
        {{"demo", "--title", "x"}, "unknown option --title for demo"},
        {{"--title", "x", "create", "o.pdf", "a.png"}, "--title belongs after the command's name"},
        {{"convert", "a", "b"}, "unknown command 'convert'"},
        {{"help", "convert"}, "no such command"},
    };
    for (const Case& c : cases) {
        Invocation invocation;
        std::string error;
        const bool parsed = ParseCommandLine(c.args, CommandTable(), &invocation, &error);
        EXPECT_EQ(parsed, c.message == nullptr) << ::testing::PrintToString(c.args) << ": " << error;
        if (c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << ::testing::PrintToString(c.args) << ": " << error;
        }
    }
}

TEST(Arguments, HelpTextsComeFromTheTable) {
    // Every command is in the program's help and in the usage lines; a command's help lists its
    // own options and the common ones.
    const std::string program = ProgramHelpText(CommandTable());
    const std::string usage = UsageText(CommandTable(), nullptr);
    for (const Command* command : CommandTable()) {
        EXPECT_NE(program.find(std::string("  ") + command->name), std::string::npos) << command->name;
        EXPECT_NE(usage.find(std::string("zampdf ") + command->name + " " + command->synopsis), std::string::npos);
        const std::string help = CommandHelpText(*command);
        for (const OptionSpec& option : command->options) EXPECT_NE(help.find(option.name), std::string::npos);
        for (const OptionSpec& option : CommonOptions()) EXPECT_NE(help.find(option.name), std::string::npos);
        EXPECT_NE(help.find("  --  "), std::string::npos);
    }
    EXPECT_EQ(UsageText(CommandTable(), &DemoCommand()), "usage: zampdf demo [DIR]\n");
}

// The driver's error codes as its header declares them, read at test time: a code added to the
// header is checked without a list here to keep up.
std::map<std::string, int32_t> HeaderErrorCodes() {
    std::ifstream header(ZAMPDF_SOURCE_DIR "/include/zampdf.h");
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    const std::regex code(R"(\b(ZAMPDF_ERR_[A-Z0-9_]+)\s*=\s*(-?[0-9]+))");
    std::map<std::string, int32_t> codes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), code); it != std::sregex_iterator(); ++it)
        codes[(*it)[1].str()] = std::stoi((*it)[2].str());
    return codes;
}

TEST(DriverErrors, EveryCodeHasItsText) {
    const std::map<std::string, int32_t> codes = HeaderErrorCodes();
    // The reading of the header itself: its first and last code as the compiler sees them.
    ASSERT_EQ(codes.count("ZAMPDF_ERR_FAILED"), 1u);
    EXPECT_EQ(codes.at("ZAMPDF_ERR_FAILED"), ZAMPDF_ERR_FAILED);
    ASSERT_EQ(codes.count("ZAMPDF_ERR_ENCRYPTED"), 1u);
    EXPECT_EQ(codes.at("ZAMPDF_ERR_ENCRYPTED"), ZAMPDF_ERR_ENCRYPTED);
    std::set<std::string> texts;
    for (const auto& [name, value] : codes) {
        EXPECT_STRNE(DriverErrorText(value), "unknown error") << name;
        EXPECT_TRUE(texts.insert(DriverErrorText(value)).second) << name << ": the text of another code";
    }
    EXPECT_EQ(DescribeDriverError(-4509), "driver error -4509 (the disk is full, or a write stored fewer bytes)");
    EXPECT_STREQ(DriverErrorText(-15305), "Cannot modify file. File must be created by the Zamkit.");
}

using testing::Outcome;
using testing::RunTool;

TEST(Program, HelpVersionAndUsage) {
    testing::TempDir dir;
    Outcome help = RunTool("--help", dir);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"create OUT.pdf", "demo", "help COMMAND", "--quiet", "--", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    Outcome createHelp = RunTool("create --help", dir);
    EXPECT_EQ(createHelp.exitCode, 0);
    for (const char* word : {"CMYK", "alpha", "16-bit", "zampdf create OUT.pdf", "--dpi N", "--title T", "--quiet"})
        EXPECT_NE(createHelp.out.find(word), std::string::npos) << word;
    EXPECT_EQ(RunTool("help create", dir).out, createHelp.out);
    Outcome version = RunTool("--version", dir);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zampdf " ZAMPDF_VERSION_TEXT "\n");
    Outcome none = RunTool("", dir);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("usage:"), std::string::npos);
    EXPECT_TRUE(none.out.empty());
    Outcome bad = RunTool("create out.pdf x.png --bogus", dir);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("--bogus"), std::string::npos);
    // A usage error of a command shows that command's usage only.
    EXPECT_NE(bad.err.find("usage: zampdf create OUT.pdf"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("zampdf demo"), std::string::npos) << bad.err;
}

TEST(Program, RefusedInputsWriteNothing) {
    testing::TempDir dir;
    const std::string output = dir.file("out.pdf");
    Outcome missing = RunTool("create " + output + " " + dir.file("missing.png"), dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("missing.png"), std::string::npos);
    // A CMYK JPEG after a good PNM: refused before the output exists.
    testing::WriteFile(dir.file("good.pgm"), {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 'A'});
    testing::WriteFile(dir.file("cmyk.jpg"), {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x14, 8,    0, 8, 0, 8, 4, 1, 0x11, 0,
                                              2,    0x11, 0,    3,    0x11, 0,    4,    0x11, 0, 0xFF, 0xDA, 0, 2});
    Outcome cmyk = RunTool("create " + output + " " + dir.file("good.pgm") + " " + dir.file("cmyk.jpg"), dir);
    EXPECT_EQ(cmyk.exitCode, 1);
    EXPECT_NE(cmyk.err.find("cmyk.jpg"), std::string::npos) << cmyk.err;
    EXPECT_NE(cmyk.err.find("CMYK"), std::string::npos) << cmyk.err;
    EXPECT_FALSE(std::ifstream(output).good());
    // The output named as an input too.
    Outcome same = RunTool("create " + dir.file("good.pgm") + " " + dir.file("good.pgm"), dir);
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_NE(same.err.find("also an input"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(dir.file("good.pgm")).size(), 12u);
}


TEST(Program, CreateWritesAWholeFileQuietly) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("a.pgm"), {'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 'A', 'B'});
    // At 72 dpi each pixel is a point: no warning of an image too small to show.
    Outcome created = RunTool("create " + dir.file("out.pdf") + " " + dir.file("a.pgm") + " --title T --dpi 72", dir);
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(created.err.empty()) << created.err;
    EXPECT_TRUE(created.out.empty());
    std::vector<uint8_t> pdf = testing::ReadFile(dir.file("out.pdf"));
    ASSERT_GT(pdf.size(), 20u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 9), "%PDF-1.1\n");
    EXPECT_EQ(std::string(pdf.end() - 6, pdf.end()), "%%EOF\n");
}

TEST(Program, ProgressLineOnlyOnATerminalForMoreThanTwentyInputs) {
    REQUIRE_TOOLS("script");
    testing::TempDir dir;
    std::string inputs;
    for (int i = 0; i < 21; ++i) {
        std::string name = dir.file("p" + std::to_string(i) + ".pgm");
        testing::WriteFile(name, {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 'A'});
        inputs += " " + name;
    }
    inputs = " --dpi 72" + inputs;  // a point a pixel: no warning of images too small to show
    const std::string twenty = inputs.substr(0, inputs.rfind(' '));
    // script gives the program a terminal; the terminal's output lands in the file.
    auto onTerminal = [&](const std::string& arguments) {
        const std::string log = dir.file("terminal.txt");
        std::string command = "script -qec '" + std::string(ZAMPDF_BIN_DIR) + "/zampdf create " + dir.file("out.pdf") +
                              arguments + "' /dev/null >" + log + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        auto bytes = testing::ReadFile(log);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_NE(onTerminal(inputs).find("page 21 of 21"), std::string::npos);
    EXPECT_EQ(onTerminal(inputs + " --quiet").find("page"), std::string::npos);
    EXPECT_EQ(onTerminal(twenty).find("page"), std::string::npos);
    Outcome piped = RunTool("create " + dir.file("out.pdf") + inputs, dir);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_TRUE(piped.err.empty()) << piped.err;
}
}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// A gray 8-bit uncompressed TIFF with its directory first and its one strip after it; with an
// orientation tag when orientation is not 0.
std::vector<uint8_t> DirectoryFirstTiff(uint32_t width, uint32_t height, uint32_t dataBytes = 0, uint16_t compression = 1,
                                        uint16_t orientation = 0) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const uint32_t count = orientation ? 10 : 9;
    const uint32_t dataOffset = 8 + 2 + 12 * count + 4;
    if (dataBytes == 0) dataBytes = width * height;
    // Group 4 data is bilevel min-is-white, and passed through.
    const bool g4 = compression == 4;
    std::vector<Entry> entries = {{256, 4, width},        {257, 4, height},      {258, 3, g4 ? 1u : 8u},
                                  {259, 3, compression},  {262, 3, g4 ? 0u : 1u}, {273, 4, dataOffset},
                                  {277, 3, 1},            {278, 4, height},      {279, 4, dataBytes}};
    if (orientation) entries.insert(entries.begin() + 6, {274, 3, orientation});
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0, static_cast<uint8_t>(count), 0};
    auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        if (e.type == 3) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    for (uint32_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<uint8_t>(i * 7));
    return out;
}

TEST(Program, PageSizesAreCheckedBeforeAnythingIsWritten) {
    testing::TempDir dir;
    // Group 4 strips, passed through: no decoding bounds their size.
    testing::WriteFile(dir.file("wide.tif"), DirectoryFirstTiff(0xFFFFFFFFu, 1, 64, 4));
    testing::WriteFile(dir.file("huge.tif"), DirectoryFirstTiff(0x7FFFFFFFu, 0x7FFFFFFFu, 64, 4));
    testing::WriteFile(dir.file("small.pgm"), {'P', '5', ' ', '4', ' ', '4', ' ', '2', '5', '5', '\n', 1, 2, 3, 4,
                                               5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,   16});
    std::vector<uint8_t> strip = {'P', '5', ' ', '3', '0', '0', ' ', '1', ' ', '2', '5', '5', '\n'};
    strip.resize(strip.size() + 300, 128);
    testing::WriteFile(dir.file("strip.pgm"), strip);
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {dir.file("wide.tif"), 1, "wide.tif claims 4294967295 x 1 pixels; a page image has 1 to 99999999 on a side"},
        {dir.file("huge.tif"), 1, "huge.tif claims 2147483647 x 2147483647 pixels"},
        {dir.file("small.pgm") + " --dpi 65535", 1,
         "small.pgm is 4 x 4 pixels at 65535 dpi: less than a point on a side, which a page cannot draw"},
        {dir.file("strip.pgm") + " --dpi 1", 0, "strip.pgm makes a page of 300.0 x 1.0 inches; many viewers show at most 200"},
        {dir.file("strip.pgm") + " --dpi 2", 0, ""},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunTool("create " + dir.file("out.pdf") + " " + c.arguments, dir);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << ": " << outcome.err;
        if (*c.message) {
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        } else {
            EXPECT_TRUE(outcome.err.empty()) << outcome.err;
        }
        EXPECT_EQ(std::ifstream(dir.file("out.pdf")).good(), c.exitCode == 0) << c.arguments;
        std::remove(dir.file("out.pdf").c_str());
    }
}

// Each TIFF orientation through the driver and back: pages created from TIFF files with
// ZAMPDF_TAG_ORIENTATION at 1 to 8 come out of extract with the same tag, whatever the driver's own
// numbering of the placements in between; a value outside 1 to 8 is upright. (That each placement
// shows the picture the tag describes is checked on rendered pixels by the interoperability tests.)
TEST(Program, EveryTiffOrientationComesBackFromTheDriver) {
    testing::TempDir dir;
    std::string inputs;
    for (uint16_t orientation = 0; orientation <= 9; ++orientation) {
        const std::string name = dir.file("o" + std::to_string(orientation) + ".tif");
        testing::WriteFile(name, DirectoryFirstTiff(8, 4, 0, 1, orientation));
        inputs += " " + name;
    }
    Outcome created = RunTool("create " + dir.file("out.pdf") + " --dpi 72" + inputs, dir);
    ASSERT_EQ(created.exitCode, 0) << created.err;
    Outcome extracted = RunTool("extract " + dir.file("out.pdf") + " " + dir.file("page"), dir);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    for (int page = 1; page <= 10; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.tif", page);
        TIFF* tiff = TIFFOpen(dir.file(name).c_str(), "r");
        ASSERT_NE(tiff, nullptr) << name;
        uint16_t orientation = 0;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation), 1) << name;
        TIFFClose(tiff);
        const int given = page - 1;
        EXPECT_EQ(orientation, given >= 1 && given <= 8 ? given : 1) << "TIFF orientation " << given;
    }
}

TEST(PageGeometry, BoxAndMatrixFitTheirNumbers) {
    struct Case {
        int32_t width, height, resolution;
        bool ok;
        bool warned;
        int32_t resolutionY = 0;  // 0: the resolution's
    };
    const Case cases[] = {
        {2550, 3300, 300, true, false},
        // Resolutions of 1 to 65535 dpi, each way.
        {99999999, 99999999, 65535, true, true},   // 109862 points, 1525 inches
        {99999999, 99999999, 65536, false, false},
        {65535, 65535, 65535, true, false, 65535},
        {65535, 65535, 65535, false, false, 65536},
        {65535, 65535, 65536, false, false, 65535},
        {72, 72, 72, true, false, 1},
        {100000000, 99999999, 65535, false, false},
        {99999999, 100000000, 65535, false, false},
        {1, 1, 72, true, false},
        {1, 1, 73, false, false},          // 72 / 73 rounds to 0 points: no page draws it
        {1, 2, 73, false, false},          // a point high, still less than one wide
        {2, 1, 73, false, false},          // a point wide, still less than one high
        {60000, 1000, 300, true, false},   // exactly 200 inches
        {60001, 1000, 300, true, true},
        {99999999, 99999999, 1, false, false},  // 7.2e9 points
        {99999999, 1, 3, false, false},        // 2.4e9 points: the box does not fit
        {29826161, 1, 1, true, true},          // 2147483592 points fit
        {29826162, 1, 1, false, false},        // 2147483664 do not
        {100000000, 1, 300, false, false},
        {0, 10, 300, false, false},
        {-1, 10, 300, false, false},
        {10, 10, 0, false, false},
    };
    for (const Case& c : cases) {
        PageTags tags;
        tags.width = c.width;
        tags.height = c.height;
        tags.resolution = c.resolution;
        tags.resolutionY = c.resolutionY;
        std::string warning;
        Status status = CheckPageGeometry(tags, "p", &warning);
        EXPECT_EQ(status.ok(), c.ok) << c.width << " x " << c.height << " at " << c.resolution << " x " << c.resolutionY
                                     << ": " << status.message();
        EXPECT_EQ(!warning.empty(), c.warned) << c.width << " x " << c.height << " at " << c.resolution;
    }
}

TEST(Program, EachFailureIsOneLineNamingTheFileThePageAndTheCause) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("hdronly.tif"), {'I', 'I', 42, 0, 8, 0, 0, 0});
    testing::WriteFile(dir.file("mm4.tif"), {'M', 'M', 0, 42});
    std::vector<uint8_t> cut = DirectoryFirstTiff(64, 64);
    cut.resize(cut.size() - 2000);
    testing::WriteFile(dir.file("cut.tif"), cut);
    testing::PngPlan plan;
    plan.width = 200;
    plan.height = 200;
    plan.colourType = 0;
    plan.pixels = sampledata::SeededBytes(200 * 200, 7);
    ASSERT_TRUE(testing::WritePng(dir.file("cut.png"), plan));
    std::vector<uint8_t> png = testing::ReadFile(dir.file("cut.png"));
    png.resize(png.size() / 3);
    testing::WriteFile(dir.file("cut.png"), png);
    struct Case {
        const char* file;
        const char* message;  // after the file's name
    };
    const Case cases[] = {
        {"hdronly.tif", " is not a readable TIFF file: "},
        {"mm4.tif", " is not a readable TIFF file: Cannot read TIFF header"},
        {"cut.tif", " page 1: cannot read row 1 of 64: "},
        {"cut.png", " ends early in its image data: the file is truncated"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunTool("create " + dir.file("out.pdf") + " " + dir.file(c.file), dir);
        EXPECT_EQ(outcome.exitCode, 1) << c.file;
        EXPECT_NE(outcome.err.find("zampdf: " + dir.file(c.file) + c.message), std::string::npos) << outcome.err;
        // One line, the file named once, no number that stands for none.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.err.find(c.file), outcome.err.rfind(c.file)) << outcome.err;
        for (const char* noise : {"unknown error", "4294967295", "Read Error"})
            EXPECT_EQ(outcome.err.find(noise), std::string::npos) << outcome.err;
    }
}

TEST(Program, TheSizeLimitOfTheFileIsToldApartFromAFullDisk) {
    struct Case {
        uint64_t fileSize;
        uint64_t freeBytes;
        bool limit;
    };
    const uint64_t MiB = 1 << 20;
    const Case cases[] = {
        {0x7FFFFFFFu - 100, 80000 * MiB, true},  // 79 GB free: the limit
        {0x7FFFFFFFu - 15 * MiB, 80000 * MiB, true},
        {0x7FFFFFFFu - 100, 1 * MiB, false},     // a disk that is full too
        {1000 * MiB, 80000 * MiB, false},        // far from the limit: some other failure
        {100, 0, false},                         // a full disk
    };
    for (const Case& c : cases) EXPECT_EQ(ReachesSizeLimit(c.fileSize, c.freeBytes), c.limit) << c.fileSize;
}

TEST(Program, TheProgressLineCountsPagesAndShowsTheCheckToo) {
    REQUIRE_TOOLS("script");
    // Two TIFFs of 11 pages each: 22 pages from 2 inputs. An 8-bit gray page with alpha is
    // checked before anything is written.
    testing::TempDir dir;
    std::vector<testing::TiffPagePlan> pages(11);
    for (auto& page : pages) {
        // Five pixels a side at the default 300 dpi: a little over a point, the least a page draws.
        page.width = 5;
        page.height = 5;
        page.samplesPerPixel = 2;
        page.extraSamples = 1;
        page.pixels.assign(50, 255);
    }
    ASSERT_TRUE(testing::WriteTiff(dir.file("a.tif"), pages));
    ASSERT_TRUE(testing::WriteTiff(dir.file("b.tif"), pages));
    const std::string log = dir.file("terminal.txt");
    std::string command = "script -qec '" + std::string(ZAMPDF_BIN_DIR) + "/zampdf create " + dir.file("out.pdf") + " " +
                          dir.file("a.tif") + " " + dir.file("b.tif") + "' /dev/null >" + log + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string shown = testing::ReadText(log);
    EXPECT_NE(shown.find("checking page 22 of 22"), std::string::npos) << shown;
    EXPECT_NE(shown.find("page 22 of 22"), std::string::npos) << shown;
    EXPECT_LT(shown.find("checking page 22 of 22"), shown.rfind("zampdf: page 1 of 22")) << shown;
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// A TIFF file's descriptor is kept for its pages to come, but only a few are kept at once: a
// run over hundreds of fax files, checked far ahead of the writing, fits a small limit of open
// files, and every page is in the output.
TEST(Program, HundredsOfTiffInputsFitASmallLimitOfOpenFiles) {
    testing::TempDir dir;
    std::string inputs;
    const int files = 300;
    for (int f = 0; f < files; ++f) {
        std::vector<testing::TiffPagePlan> plans(f % 4 == 0 ? 2 : 1);
        for (size_t p = 0; p < plans.size(); ++p) {
            plans[p].width = 96;
            plans[p].height = 24;
            plans[p].bitsPerSample = 1;
            plans[p].photometric = 0;
            plans[p].compression = 4;
            plans[p].pixels.assign(12 * 24, 0);
            for (size_t i = 0; i < plans[p].pixels.size(); ++i)
                plans[p].pixels[i] = static_cast<uint8_t>((i * 5 + f + p) % 9 == 0 ? 0x18 : 0x00);
        }
        const std::string name = dir.file("in" + std::to_string(f) + ".tif");
        ASSERT_TRUE(testing::WriteTiff(name, plans));
        inputs += " " + name;
    }
    const std::string out = dir.file("out.pdf");
    Outcome outcome = RunTool("create " + out + inputs, dir, "ulimit -n 48");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(outcome.err.empty()) << outcome.err;
    const std::string text = testing::ReadText(out);
    size_t images = 0;
    for (size_t at = text.find("/Subtype /Image"); at != std::string::npos; at = text.find("/Subtype /Image", at + 1)) ++images;
    EXPECT_EQ(images, static_cast<size_t>(files + files / 4));
}

TEST(Program, DamagedPassThroughDataIsRefusedUnlessNoVerify) {
    testing::TempDir dir;
    std::vector<uint8_t> pixels(96 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + i / 96);
    std::vector<uint8_t> jpeg = EncodeJpeg(pixels.data(), 96, 64, 1, 90, 100);
    jpeg.resize(jpeg.size() / 2);
    testing::WriteFile(dir.file("half.jpg"), jpeg);
    const std::string out = dir.file("out.pdf");
    Outcome refused = RunTool("create " + out + " " + dir.file("half.jpg"), dir);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("half.jpg ends before its end-of-image marker: the file is truncated"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::ifstream(out).good());
    Outcome written = RunTool("create --no-verify " + out + " " + dir.file("half.jpg"), dir);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(std::ifstream(out).good());
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// Ten one-strip Group 4 pages of 200 x 120: byte i of page p's rows is `mark` where marked(i, p),
// white elsewhere.
std::vector<testing::TiffPagePlan> FaxPages(uint8_t mark, bool (*marked)(size_t i, size_t p)) {
    std::vector<testing::TiffPagePlan> fax(10);
    for (size_t p = 0; p < fax.size(); ++p) {
        fax[p].width = 200;
        fax[p].height = 120;
        fax[p].bitsPerSample = 1;
        fax[p].photometric = 0;
        fax[p].compression = 4;
        fax[p].pixels.assign(25 * 120, 0);
        for (size_t i = 0; i < fax[p].pixels.size(); ++i) fax[p].pixels[i] = marked(i, p) ? mark : 0x00;
    }
    return fax;
}

// Pass-through data is checked on worker threads while earlier pages are written; what is
// reported is still the first page refused, whatever it is refused for and however the threads
// run, and a step of writing that fails gives way to a page refused after it.
class FirstRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> pixels(96 * 64);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + i / 96);
        std::vector<uint8_t> jpeg = EncodeJpeg(pixels.data(), 96, 64, 1, 90, 100);
        testing::WriteFile(m_dir.file("good.jpg"), jpeg);
        jpeg.resize(jpeg.size() / 2);
        testing::WriteFile(m_dir.file("half1.jpg"), jpeg);
        testing::WriteFile(m_dir.file("half2.jpg"), jpeg);
        // A JPEG of noise, past a 64 KiB file-size limit, cut at three quarters.
        const std::vector<uint8_t> noise = sampledata::SeededBytes(400 * 400, 99);
        std::vector<uint8_t> big = EncodeJpeg(noise.data(), 400, 400, 1, 100, 100);
        ASSERT_GT(big.size(), 100000u);
        big.resize(big.size() * 3 / 4);
        testing::WriteFile(m_dir.file("bigcut.jpg"), big);
        // Ten Group 4 pages, passed through and checked by the fax scanner.
        std::vector<testing::TiffPagePlan> fax =
            FaxPages(0xF0, [](size_t i, size_t p) { return (i * 7 + p) % 5 == 0; });
        ASSERT_TRUE(testing::WriteTiff(m_dir.file("fax.tif"), fax));
        // Gray with alpha below opaque: refused by the pass over its samples, before any writing.
        std::vector<testing::TiffPagePlan> alpha(1);
        alpha[0].width = 4;
        alpha[0].height = 2;
        alpha[0].samplesPerPixel = 2;
        alpha[0].extraSamples = 1;
        alpha[0].pixels.assign(16, 255);
        alpha[0].pixels[5] = 17;
        ASSERT_TRUE(testing::WriteTiff(m_dir.file("alpha.tif"), alpha));
        // Noise does not compress: the page is about 90 KB, past a 64 KiB file-size limit.
        std::vector<uint8_t> noisy = {'P', '5', '\n', '3', '0', '0', ' ', '3', '0', '0', '\n', '2', '5', '5', '\n'};
        const std::vector<uint8_t> samples = sampledata::SeededBytes(300 * 300, 12345);
        noisy.insert(noisy.end(), samples.begin(), samples.end());
        testing::WriteFile(m_dir.file("noise.pgm"), noisy);
        testing::WriteFile(m_dir.file("keep.pdf"), {'%', 'P', 'D', 'F', '-', '1', '.', '1', ' ', 'o', 'l', 'd'});
    }

    std::string inputs(const std::vector<std::string>& names) const {
        std::string list;
        for (const std::string& name : names) list += " " + m_dir.file(name);
        return list;
    }

    testing::TempDir m_dir;
};

TEST_F(FirstRefusal, TheFirstRefusedPageIsReportedWhateverTheThreadsDo) {
    REQUIRE_TOOLS("taskset");
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) names.push_back("good.jpg");
    names.push_back("fax.tif");
    names.push_back("half1.jpg");
    for (int i = 0; i < 12; ++i) names.push_back(i % 2 ? "good.jpg" : "fax.tif");
    names.push_back("half2.jpg");
    names.push_back("alpha.tif");
    const std::vector<std::string> before = testing::FolderNames(m_dir.path());
    // On every CPU this process may use, on one and on two of them (the shell's CPU affinity,
    // which the program inherits).
    for (size_t cpus : {0, 1, 2}) {
        const std::string cores = testing::OnCpus(cpus);
        for (int run = 0; run < 3; ++run) {
            Outcome outcome = RunTool("create " + m_dir.file("keep.pdf") + inputs(names), m_dir, cores);
            EXPECT_EQ(outcome.exitCode, 1) << cores << outcome.err;
            EXPECT_EQ(outcome.err, "zampdf: " + m_dir.file("half1.jpg") +
                                       " ends before its end-of-image marker: the file is truncated "
                                       "(--no-verify writes it as it stands)\n")
                << cores;
            EXPECT_EQ(testing::ReadText(m_dir.file("keep.pdf")), "%PDF-1.1 old");
            EXPECT_EQ(testing::FolderNames(m_dir.path()), before);
        }
    }
    // Without the damaged pages: written whole, every fax page checked and passed through.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.rfind("half", 0) == 0 || name == "alpha.tif"; }),
                names.end());
    Outcome written = RunTool("create " + m_dir.file("keep.pdf") + inputs(names), m_dir);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(written.err.empty()) << written.err;
}

TEST_F(FirstRefusal, RefusalsOfEveryKindComeInPageOrder) {
    REQUIRE_TOOLS("taskset");
    struct Case {
        std::vector<std::string> inputs;
        std::string before;  // the shell's set-up: a file-size limit
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        // A page refused by the pass over its samples, after one refused by its data's check.
        {{"good.jpg", "half1.jpg", "alpha.tif"}, "", 1, "half1.jpg ends before its end-of-image marker"},
        // ... and before one.
        {{"good.jpg", "fax.tif", "alpha.tif", "half1.jpg"}, "", 1, "alpha.tif"},
        // A full disk on the first page, then a page that is refused: the refusal is reported.
        {{"noise.pgm", "good.jpg", "half2.jpg"}, "ulimit -f 64", 1, "half2.jpg ends before its end-of-image marker"},
        {{"noise.pgm", "good.jpg", "fax.tif"}, "ulimit -f 64", 2, "driver error"},
        // The disk full while a JPEG is written whose end is missing: the JPEG is refused.
        {{"bigcut.jpg"}, "ulimit -f 64", 1, "bigcut.jpg ends before its end-of-image marker"},
        {{"good.jpg", "bigcut.jpg", "half1.jpg"}, "ulimit -f 64", 1, "bigcut.jpg ends before its end-of-image marker"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunTool("create " + m_dir.file("keep.pdf") + inputs(c.inputs), m_dir, c.before);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.inputs.back() << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // One line: the one refusal or failure.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(testing::ReadText(m_dir.file("keep.pdf")), "%PDF-1.1 old");
    }
}

// Fax pages are handed to the checks as their file's directories are read, so that checks run
// while later pages and inputs are probed; a file that cannot be read, a page that cannot be one
// and a refusal of the pass over samples are still told as before, against the checks of the
// pages found before them.
TEST_F(FirstRefusal, ChecksUnderWayDuringProbingChangeNothingReported) {
    // Ten fax pages, the fourth with its code words overwritten in the middle of the strip.
    std::vector<testing::TiffPagePlan> fax =
        FaxPages(0x3C, [](size_t i, size_t p) { return (i * 13 + p * 3) % 7 == 0; });
    ASSERT_TRUE(testing::WriteTiff(m_dir.file("faxbad.tif"), fax));
    // ... and a file whose third page, after a damaged one, cannot be carried at all.
    std::vector<testing::TiffPagePlan> mixed = {fax[0], fax[1], fax[2]};
    mixed[2].compression = 1;
    mixed[2].bitsPerSample = 8;
    mixed[2].samplesPerPixel = 4;
    mixed[2].photometric = PHOTOMETRIC_SEPARATED;
    mixed[2].pixels.assign(200 * 120 * 4, 0x80);
    ASSERT_TRUE(testing::WriteTiff(m_dir.file("faxcmyk.tif"), mixed));
    auto damage = [](const std::string& path, tdir_t directory) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        ASSERT_TRUE(TIFFSetDirectory(tiff, directory));
        const uint64_t offset = TIFFGetStrileOffset(tiff, 0), length = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
        std::vector<uint8_t> bytes = testing::ReadFile(path);
        ASSERT_GT(length, 16u);
        for (uint64_t i = length / 2; i < length / 2 + 8; ++i) bytes[offset + i] = 0x00;
        testing::WriteFile(path, bytes);
    };
    damage(m_dir.file("faxbad.tif"), 3);
    damage(m_dir.file("faxcmyk.tif"), 1);
    testing::WriteFile(m_dir.file("junk.txt"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const std::string damaged = "faxbad.tif page 4: its CCITT G4 strip is damaged at row ";
    struct Case {
        std::vector<std::string> inputs;
        const char* message;
    };
    const Case cases[] = {
        {{"fax.tif", "faxbad.tif", "fax.tif"}, damaged.c_str()},
        // A file that is not an image, after a page its check refuses.
        {{"fax.tif", "faxbad.tif", "fax.tif", "junk.txt"}, "junk.txt is not a JPEG, TIFF, PNG or PNM file"},
        // A directory that cannot be carried, after a page of the same file its check refuses.
        {{"fax.tif", "faxcmyk.tif"}, "faxcmyk.tif page 3 is CMYK (separated); CMYK is not carried"},
        // The pass over samples of a later page, against a check refusing an earlier one...
        {{"faxbad.tif", "alpha.tif"}, damaged.c_str()},
        // ... and of an earlier one.
        {{"fax.tif", "alpha.tif", "faxbad.tif"}, "alpha.tif"},
    };
    // On every CPU this process may use, on one and on two of them.
    for (size_t cpus : {0, 1, 2}) {
        const std::string cores = testing::OnCpus(cpus);
        for (const Case& c : cases) {
            Outcome outcome = RunTool("create " + m_dir.file("keep.pdf") + inputs(c.inputs), m_dir, cores);
            EXPECT_EQ(outcome.exitCode, 1) << cores << ": " << outcome.err;
            EXPECT_EQ(outcome.err.rfind("zampdf: " + m_dir.file(""), 0), 0u) << outcome.err;
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << cores << ": " << outcome.err;
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
            EXPECT_EQ(testing::ReadText(m_dir.file("keep.pdf")), "%PDF-1.1 old");
        }
    }
    Outcome written = RunTool("create --no-verify " + m_dir.file("keep.pdf") + inputs({"fax.tif", "faxbad.tif"}), m_dir);
    EXPECT_EQ(written.exitCode, 0) << written.err;
}

// The driver is loaded while the inputs are probed; a driver that cannot be loaded is told as
// before: after a page that is refused, with the loader's own reason otherwise.
TEST_F(FirstRefusal, ADriverThatCannotBeLoadedIsToldAfterARefusedPage) {
    ASSERT_EQ(mkdir(m_dir.file("lib").c_str(), 0755), 0);
    testing::WriteFile(m_dir.file("lib/libzampdf.so.7"), std::vector<uint8_t>(64, 'x'));
    const std::vector<std::string> before = testing::FolderNames(m_dir.path());
    const std::string broken = "export LD_LIBRARY_PATH=" + testing::Quote(m_dir.file("lib"));
    Outcome refused = RunTool("create " + m_dir.file("keep.pdf") + inputs({"fax.tif", "half1.jpg", "fax.tif"}), m_dir, broken);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("half1.jpg ends before its end-of-image marker"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    Outcome failed = RunTool("create " + m_dir.file("keep.pdf") + inputs({"fax.tif", "good.jpg"}), m_dir, broken);
    EXPECT_EQ(failed.exitCode, 2) << failed.err;
    EXPECT_EQ(failed.err.rfind("zampdf: cannot load the driver " + m_dir.file("lib/libzampdf.so.7") + ": ", 0), 0u)
        << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_EQ(testing::ReadText(m_dir.file("keep.pdf")), "%PDF-1.1 old");
    EXPECT_EQ(testing::FolderNames(m_dir.path()), before);
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// append checks its inputs as create does, on worker threads before the file is touched: the
// first input refused is reported and the file stays as it was.
TEST_F(FirstRefusal, AppendReportsTheFirstRefusedInputAndLeavesTheFile) {
    const std::string edited = m_dir.file("edited.pdf");
    ASSERT_EQ(RunTool("create " + edited + inputs({"good.jpg"}), m_dir).exitCode, 0);
    const std::vector<uint8_t> before = testing::ReadFile(edited);
    struct Case {
        std::vector<std::string> inputs;
        const char* message;
    };
    const Case cases[] = {
        {{"fax.tif", "good.jpg", "half1.jpg", "fax.tif", "half2.jpg", "alpha.tif"}, "half1.jpg ends before its end-of-image marker"},
        {{"good.jpg", "fax.tif", "alpha.tif", "half2.jpg"}, "alpha.tif"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunTool("append " + edited + inputs(c.inputs), m_dir);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(testing::ReadFile(edited), before);
    }
    Outcome appended = RunTool("append " + edited + inputs({"fax.tif", "good.jpg"}), m_dir);
    EXPECT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_GT(testing::ReadFile(edited).size(), before.size());
}

}  // namespace
}  // namespace zampdf
