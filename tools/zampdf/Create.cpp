#include "Create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Commands.h"
#include "Inputs.h"
#include "Messages.h"

namespace zampdf {
namespace {

const char kCreateDescription[] =
    "Writes one page per image, in order. OUT.pdf is replaced when it exists.\n"
    "JPEG   gray and RGB/YCbCr (baseline, extended, progressive) are passed through\n"
    "       unchanged; resolution from JFIF or EXIF, orientation from EXIF.\n"
    "TIFF   every page of a multi-page file. One-strip CCITT G3 (1-D) and G4 in\n"
    "       min-is-white, and one-strip LZW or Deflate without a predictor in 1-, 4-\n"
    "       or 8-bit gray, 4- or 8-bit palette or 8-bit RGB, are passed through\n"
    "       unchanged; any other page is decoded and encoded again. Resolution and\n"
    "       orientation from the TIFF tags.\n"
    "PNG, PNM (PBM, PGM, PPM)  decoded and encoded again.\n"
    "Encoding: bilevel to CCITT G4, palette to indexed Flate, gray (4 or 8 bits)\n"
    "and RGB to Flate.\n"
    "Converted without loss: 2-bit gray (to 4 bits), 1- and 2-bit palettes (to 4\n"
    "bits), min-is-white gray (inverted), alpha that is opaque everywhere (dropped),\n"
    "16-bit samples that are 8-bit values (v = w * 257), PNM maxvals other than 255\n"
    "(scaled to 255).\n"
    "Refused, naming the file: CMYK, transparent pixels (alpha below opaque or a\n"
    "PNG transparent colour in use), 16-bit samples that 8 bits cannot hold, 12-bit,\n"
    "lossless or arithmetic-coded JPEG, floating-point samples, other colour spaces.\n"
    "Nothing is written when an input is refused.\n";

bool CheckDpi(const std::string& text, std::string* error) {
    *error = "needs a whole number from 1 to 65535";
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

int RunCreateCommand(const Arguments& arguments) { return RunCreate(ReadCreateOptions(arguments)); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string InformationText(const std::string& value, const char* option, bool quiet) {
    bool lossy = false;
    std::string text = ToPdfText(value, &lossy);
    if (lossy && !quiet) Message(std::string("characters of ") + option + " that PDF text cannot hold became '?'");
    if (text.size() > 255) {
        text.resize(255);
        if (!quiet) Message(std::string(option) + " is cut to 255 characters");
    }
    return text;
}

}  // namespace

const Command& CreateCommand() {
    static const Command command = {
        "create",
        "OUT.pdf INPUT... [options]",
        "a PDF of the images, one page per image (JPEG, TIFF, PNG, PNM)",
        kCreateDescription,
        {
            {"--title", nullptr, "T", "the document's title (Latin-1 characters kept, at most 255)"},
            {"--author", nullptr, "A", "the document's author"},
            {"--subject", nullptr, "S", "the document's subject"},
            {"--keywords", nullptr, "K", "the document's keywords"},
            {"--dpi", nullptr, "N", "resolution of inputs that give none (default 300)", CheckDpi},
        },
        2,
        kAnyNumber,
        RunCreateCommand,
    };
    return command;
}

CreateOptions ReadCreateOptions(const Arguments& arguments) {
    CreateOptions options;
    options.output = arguments.operands()[0];
    options.inputs.assign(arguments.operands().begin() + 1, arguments.operands().end());
    options.info.title = arguments.Value("--title");
    options.info.author = arguments.Value("--author");
    options.info.subject = arguments.Value("--subject");
    options.info.keywords = arguments.Value("--keywords");
    options.dpi = std::stoi(arguments.Value("--dpi", "300"));
    options.quiet = arguments.quiet();
    options.verbose = arguments.verbose();
    options.force = arguments.Has("--force");
    return options;
}

int RunCreate(const CreateOptions& options) {
    struct stat outputStat {};
    const bool outputExists = stat(options.output.c_str(), &outputStat) == 0;
    if (outputExists && !S_ISREG(outputStat.st_mode)) {
        Message("the output " + options.output + " exists and is not a regular file");
        return kExitUsage;
    }
    if (options.output.size() > 511) {
        Message("the output file name is longer than 511 bytes");
        return kExitUsage;
    }
    PageList pages;
    std::vector<std::string> warnings;
    for (const std::string& input : options.inputs) {
        struct stat inputStat {};
        if (outputExists && stat(input.c_str(), &inputStat) == 0 && SameFile(inputStat, outputStat)) {
            Message("the output " + options.output + " is also an input");
            return kExitUsage;
        }
        Status status = ProbeInput(input, &pages, &warnings);
        if (!status.ok()) return Report(status);
    }
    for (auto& page : pages) {
        Status status = page->Check();
        if (!status.ok()) return Report(status);
        if (page->tags().resolution == 0) page->tags().resolution = options.dpi;
    }
    if (!options.quiet)
        for (const std::string& warning : warnings) Message(warning);

    DriverLibrary driver;
    Status status = driver.Load();
    if (!status.ok()) return Report(status);
    DocumentInfo info;
    info.title = InformationText(options.info.title, "--title", options.quiet);
    info.author = InformationText(options.info.author, "--author", options.quiet);
    info.subject = InformationText(options.info.subject, "--subject", options.quiet);
    info.keywords = InformationText(options.info.keywords, "--keywords", options.quiet);

    PdfOutput output(driver);
    status = output.Create(options.output, info);
    if (!status.ok()) return Report(status);
    const bool progress = options.inputs.size() > 20 && !options.quiet && isatty(STDERR_FILENO);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (progress) std::fprintf(stderr, "\rzampdf: page %zu of %zu", i + 1, pages.size());
        status = output.AddPage(*pages[i]);
        if (!status.ok()) {
            if (progress) std::fprintf(stderr, "\n");
            output.Abandon();
            return Report(status);
        }
    }
    if (progress) std::fprintf(stderr, "\n");
    status = output.Close();
    if (!status.ok()) return Report(status);
    return kExitOk;
}

}  // namespace zampdf
