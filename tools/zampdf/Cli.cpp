#include "Cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Inputs.h"

namespace zampdf {

const char* UsageText() {
    return "usage: zampdf create OUT.pdf INPUT... [--title T] [--author A] [--subject S] [--keywords K]\n"
           "                     [--dpi N] [--quiet]\n"
           "       zampdf demo [DIR] [--quiet]\n"
           "       zampdf --help | --version\n";
}

const char* HelpText() {
    return "zampdf - images to PDF through the zampdf driver (libzampdf.so)\n"
           "\n"
           "zampdf create OUT.pdf INPUT... [options]\n"
           "  Writes one page per image, in order. OUT.pdf is replaced when it exists.\n"
           "  JPEG   gray and RGB/YCbCr (baseline, extended, progressive) are passed through\n"
           "         unchanged; resolution from JFIF or EXIF, orientation from EXIF.\n"
           "  TIFF   every page of a multi-page file. One-strip CCITT G3 (1-D) and G4 in\n"
           "         min-is-white, and one-strip LZW or Deflate without a predictor in 1-, 4-\n"
           "         or 8-bit gray, 4- or 8-bit palette or 8-bit RGB, are passed through\n"
           "         unchanged; any other page is decoded and encoded again. Resolution and\n"
           "         orientation from the TIFF tags.\n"
           "  PNG, PNM (PBM, PGM, PPM)  decoded and encoded again.\n"
           "  Encoding: bilevel to CCITT G4, palette to indexed Flate, gray (4 or 8 bits)\n"
           "  and RGB to Flate.\n"
           "  Converted without loss: 2-bit gray (to 4 bits), 1- and 2-bit palettes (to 4\n"
           "  bits), min-is-white gray (inverted), alpha that is opaque everywhere (dropped),\n"
           "  16-bit samples that are 8-bit values (v = w * 257), PNM maxvals other than 255\n"
           "  (scaled to 255).\n"
           "  Refused, naming the file: CMYK, transparent pixels (alpha below opaque or a\n"
           "  PNG transparent colour in use), 16-bit samples that 8 bits cannot hold, 12-bit,\n"
           "  lossless or arithmetic-coded JPEG, floating-point samples, other colour spaces.\n"
           "  Nothing is written when an input is refused.\n"
           "\n"
           "  --title T, --author A, --subject S, --keywords K\n"
           "                 the document information (Latin-1 characters kept, at most 255)\n"
           "  --dpi N        resolution of inputs that give none (default 300)\n"
           "  --quiet        no warnings and no progress line\n"
           "\n"
           "zampdf demo [DIR]\n"
           "  Makes sample pages in memory (bilevel CCITT G4, gray and RGB JPEG, 8-bit\n"
           "  palette, a page with orientation 6), writes DIR/demo.pdf (DIR defaults to a\n"
           "  new temporary folder), prints what it wrote and runs qpdf --check on it when\n"
           "  qpdf is installed.\n"
           "\n"
           "  --help, -h     this text\n"
           "  --version, -v  the version\n"
           "\n"
           "Messages go to stderr. Exit status: 0 success, 1 usage error or an input that\n"
           "cannot be read or carried, 2 driver error (shown with its code and text).\n";
}

namespace {

bool ParseDpi(const std::string& text, int* dpi) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    *dpi = value;
    return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
    *options = Options();
    std::vector<std::string> positional;
    bool dpiGiven = false;
    bool infoGiven = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options->command = Options::Command::Help;
            return true;
        }
        if (arg == "--version" || arg == "-v") {
            options->command = Options::Command::Version;
            return true;
        }
        if (arg == "--quiet" || arg == "-q") {
            options->quiet = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        std::string* text = name == "--title"      ? &options->info.title
                            : name == "--author"   ? &options->info.author
                            : name == "--subject"  ? &options->info.subject
                            : name == "--keywords" ? &options->info.keywords
                                                   : nullptr;
        if (!text && name != "--dpi") {
            *error = "unknown option " + name;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (text) {
            *text = value;
            infoGiven = true;
        } else {
            if (!ParseDpi(value, &options->dpi)) {
                *error = "--dpi needs a whole number from 1 to 65535, not '" + value + "'";
                return false;
            }
            dpiGiven = true;
        }
    }
    if (positional.empty()) {
        *error = "no command given";
        return false;
    }
    const std::string command = positional[0];
    positional.erase(positional.begin());
    if (command == "help") {
        options->command = Options::Command::Help;
        return true;
    }
    if (command == "create") {
        if (positional.size() < 2) {
            *error = positional.empty() ? "create needs an output file and at least one input"
                                        : "create needs at least one input after " + positional[0];
            return false;
        }
        options->command = Options::Command::Create;
        options->output = positional[0];
        options->inputs.assign(positional.begin() + 1, positional.end());
        return true;
    }
    if (command == "demo") {
        if (positional.size() > 1) {
            *error = "demo takes at most one folder";
            return false;
        }
        if (dpiGiven || infoGiven) {
            *error = "demo takes no --dpi, --title, --author, --subject or --keywords";
            return false;
        }
        options->command = Options::Command::Demo;
        if (!positional.empty()) options->directory = positional[0];
        return true;
    }
    *error = "unknown command '" + command + "'";
    return false;
}

namespace {

void Message(const std::string& text) { std::fprintf(stderr, "zampdf: %s\n", text.c_str()); }

int Report(const Status& status) {
    Message(status.message());
    return status.isDriverError() ? kExitDriver : kExitUsage;
}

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

int RunCreate(const Options& options) {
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

int Run(const std::vector<std::string>& args) {
    Options options;
    std::string error;
    if (!ParseArguments(args, &options, &error)) {
        Message(error);
        std::fputs(UsageText(), stderr);
        return kExitUsage;
    }
    switch (options.command) {
    case Options::Command::Help: std::fputs(HelpText(), stdout); return kExitOk;
    case Options::Command::Version: std::printf("zampdf %s\n", ZAMPDF_VERSION_TEXT); return kExitOk;
    case Options::Command::Create: return RunCreate(options);
    case Options::Command::Demo: return RunDemo(options);
    default: std::fputs(UsageText(), stderr); return kExitUsage;
    }
}

}  // namespace zampdf
