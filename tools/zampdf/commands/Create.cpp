#include "Create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "tools/zampdf/checks/VerifyAhead.h"
#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/driver/PdfText.h"
#include "tools/zampdf/inputs/Inputs.h"
#include "tools/zampdf/output/SafeOutput.h"

namespace zampdf {
namespace {

const char kCreateDescription[] =
    "Writes one page per image, in order. The file is written under a temporary name\n"
    "in the folder of OUT.pdf and renamed over it only when complete: a run that\n"
    "fails or is interrupted leaves OUT.pdf as it was (where the file system offers\n"
    "unnamed files, the new file has no name at all until it is complete). The file\n"
    "is on the disk before create ends, unless --no-sync is given. An existing\n"
    "OUT.pdf is replaced only when it is a PDF file (or empty) and writable, unless\n"
    "--force is given; the new file keeps its rights.\n"
    "OUT.pdf \"-\" writes standard output; an INPUT \"-\" reads standard input.\n"
    "JPEG   gray and RGB/YCbCr (baseline, extended, progressive) are passed through\n"
    "       unchanged; resolution from JFIF or EXIF, orientation from EXIF. RGB JPEG\n"
    "       without an Adobe marker (components R, G, B) is refused: viewers would\n"
    "       decode it as YCbCr.\n"
    "TIFF   every page of a multi-page file; reduced-resolution copies (thumbnails)\n"
    "       are skipped. One-strip CCITT G3 (1-D) and G4 in min-is-white, and\n"
    "       one-strip LZW or Deflate (without a predictor, or with horizontal\n"
    "       differencing of 8-bit samples) in 1-, 4- or 8-bit gray, 4- or 8-bit\n"
    "       palette or 8-bit RGB, are passed through unchanged; any other page is\n"
    "       decoded and encoded again. Resolution (both axes: fax pages keep their\n"
    "       shape) and orientation from the TIFF tags.\n"
    "PNG    image data passed through unchanged with its row filters when not\n"
    "       interlaced and without transparency, in 4- or 8-bit gray, 8-bit RGB or\n"
    "       a 4- or 8-bit palette; any other PNG is decoded and encoded again.\n"
    "PNM    (PBM, PGM, PPM) decoded and encoded again; every image of the file is\n"
    "       a page.\n"
    "An ICC profile (JPEG, PNG, TIFF) is not carried: a warning says so.\n"
    "Encoding: bilevel to CCITT G4, palette to indexed Flate, gray (4 or 8 bits)\n"
    "and RGB to Flate.\n"
    "Converted without loss: 2-bit gray (to 4 bits), 1- and 2-bit palettes (to 4\n"
    "bits), min-is-white gray (inverted), alpha that is opaque everywhere (dropped),\n"
    "16-bit samples that are 8-bit values (v = w * 257), PNM maxvals other than 255\n"
    "(scaled to 255).\n"
    "Refused, naming the file: CMYK, transparent pixels (alpha below opaque or a\n"
    "PNG transparent colour in use), 16-bit samples that 8 bits cannot hold, 12-bit,\n"
    "lossless or arithmetic-coded JPEG, floating-point samples, other colour spaces.\n"
    "Data passed through is checked before it is written: a JPEG's markers through\n"
    "its end-of-image marker, a CCITT strip's code words row by row (each row the\n"
    "image's width, the strip all its rows), an LZW strip (by libtiff) or Deflate\n"
    "data (by zlib) decoded; on a thread for each processor core (at most 8), from\n"
    "the moment a page is found, while later inputs are read and earlier pages\n"
    "written. A damaged input is refused, unless --no-verify is given; the first\n"
    "input refused is the one reported.\n"
    "Nothing is written when an input is refused.\n";

int RunCreateCommand(const Arguments& arguments) { return RunCreate(ReadCreateOptions(arguments)); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The text as PDF text; what it lost goes to *told.
std::string InformationText(const std::string& value, const char* option, std::vector<std::string>* told) {
    bool lossy = false;
    std::string text = ToPdfText(value, &lossy);
    if (lossy) told->push_back(std::string("characters of ") + option + " that PDF text cannot hold became '?'");
    if (text.size() > 255) {
        text.resize(255);
        told->push_back(std::string(option) + " is cut to 255 characters");
    }
    return text;
}

}  // namespace

bool CheckPdfa(const std::string& value, std::string* error) {
    *error = "needs 1b (PDF/A-1b) or 2b (PDF/A-2b)";
    return value == "1b" || value == "2b";
}

int32_t PdfaPartOf(const std::string& value) {
    if (value == "1b") return ZAMPDF_PDFA_1B;
    if (value == "2b") return ZAMPDF_PDFA_2B;
    return ZAMPDF_PDFA_NONE;
}

std::string PdfaName(int32_t part) {
    if (part == ZAMPDF_PDFA_NONE) return "not PDF/A";
    if (part == ZAMPDF_PDFA_1B || part == ZAMPDF_PDFA_2B) return "PDF/A-" + std::to_string(part) + "b";
    return "PDF/A-" + std::to_string(part);
}

Status CheckArchivalPage(const PageSource& page, int32_t part) {
    if (part == ZAMPDF_PDFA_NONE || page.tags().compression != kCompressionLzw) return Status::success();
    return Status::inputError(page.name() + ": its LZW data would be passed through, and " + PdfaName(part) +
                              " does not permit LZW (no part of PDF/A does)");
}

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
            {"--pdfa", nullptr, "LEVEL",
             "write PDF/A: 1b (PDF/A-1b) or 2b (PDF/A-2b); no image is encoded\nagain, and an LZW page is refused",
             CheckPdfa},
            {"--force", "-f", nullptr, "replace an existing OUT.pdf even when it is not a PDF file"},
            {"--no-verify", nullptr, nullptr,
             "write JPEG files and TIFF strips that are passed through without\nfirst checking that they are whole"},
            {"--no-sync", nullptr, nullptr, "report OUT.pdf written without waiting until it is on the disk"},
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
    options.info.title = arguments.value("--title");
    options.info.author = arguments.value("--author");
    options.info.subject = arguments.value("--subject");
    options.info.keywords = arguments.value("--keywords");
    options.info.pdfa = PdfaPartOf(arguments.value("--pdfa"));
    options.dpi = std::stoi(arguments.value("--dpi", "300"));
    options.quiet = arguments.quiet();
    options.verbose = arguments.verbose();
    options.force = arguments.has("--force");
    options.verify = !arguments.has("--no-verify");
    options.sync = !arguments.has("--no-sync");
    return options;
}

namespace {

// What the messages call a file: standard input is read into a temporary file first.
class Names {
public:
    void add(const std::string& path, const std::string& name) { m_names.emplace_back(path, name); }
    std::string show(std::string text) const {
        for (const auto& entry : m_names)
            for (size_t at = text.find(entry.first); at != std::string::npos; at = text.find(entry.first, at))
                text.replace(at, entry.first.size(), entry.second);
        return text;
    }
    int report(const Status& status) const {
        Message(show(status.message()));
        return status.isDriverError() ? kExitDriver : kExitUsage;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_names;
};

// A progress line on a terminal for long runs: "zampdf: checking page 3 of 40".
class Progress {
public:
    Progress(bool shown) : m_shown(shown) {}
    ~Progress() { end(); }
    void show(const char* what, size_t page, size_t pages) {
        if (!m_shown) return;
        std::fprintf(stderr, "\rzampdf: %s %zu of %zu", what, page, pages);
        m_open = true;
    }
    // Ends the line before any other message.
    void end() {
        if (m_open) std::fprintf(stderr, "\n");
        m_open = false;
    }

private:
    bool m_shown;
    bool m_open = false;
};

// The driver loaded on a thread of its own while the inputs are probed: the driver and the
// libraries it needs take about as long to load as a few hundred TIFF directories to read. What
// the loading says is told where it was told when the writer loaded it.
class DriverLoading {
public:
    explicit DriverLoading(DriverLibrary& driver) : m_driver(driver) {
        SignalsToThisThread signals;
        try {
            m_thread = std::thread([this] {
                try {
                    m_status = m_driver.load();
                } catch (...) {
                    m_error = std::current_exception();
                }
            });
        } catch (...) {
            // No thread: the driver is loaded when it is waited for.
        }
    }
    ~DriverLoading() {
        if (m_thread.joinable()) m_thread.join();
    }
    DriverLoading(const DriverLoading&) = delete;
    DriverLoading& operator=(const DriverLoading&) = delete;

    Status wait() {
        if (m_thread.joinable()) m_thread.join();
        else if (!m_loaded) m_status = m_driver.load();
        m_loaded = true;
        if (m_error) std::rethrow_exception(m_error);
        return m_status;
    }

private:
    DriverLibrary& m_driver;
    std::thread m_thread;
    Status m_status;
    std::exception_ptr m_error;
    bool m_loaded = false;
};

}  // namespace

int RunCreate(const CreateOptions& options) {
    // The output named as an input too is the most telling refusal: it comes first.
    struct stat outputStat {};
    if (options.output != "-" && stat(options.output.c_str(), &outputStat) == 0) {
        for (const std::string& input : options.inputs) {
            struct stat inputStat {};
            if (input != "-" && stat(input.c_str(), &inputStat) == 0 && SameFile(inputStat, outputStat)) {
                Message("the output " + options.output + " is also an input");
                return kExitUsage;
            }
        }
    }
    ReplacementFile replacement;
    Status status = replacement.prepare(options.output, options.force);
    if (!status.ok()) return Report(status);

    DriverLibrary driver;
    DriverLoading loading(driver);
    Names names;
    names.add(replacement.path(), replacement.toStandardOutput() ? "standard output" : options.output);
    TemporaryFile standardInput;
    PageList pages;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    // Data passed through is checked on worker threads from the moment its page is found, while
    // later inputs are probed and earlier pages written (the output is a temporary file until
    // every page is in). Whatever else fails, the refusal reported is that of the first page
    // refused, so the pages' outcomes are asked for in order: those before a page refused by what
    // follows the probing, all of them when a step of writing fails.
    // JPEG data is checked as it is written (its check is a light pass over its bytes, which are
    // then read once); the rest ahead of the writer. Declared after the pages and the copy of
    // standard input, the checks end before those go.
    std::vector<bool> whileStreaming;
    VerifyAhead verified(CheckThreads());
    Status sizeRefusal;
    auto found = [&](std::unique_ptr<PageSource> page) {
        pages.push_back(std::move(page));
        PageSource& added = *pages.back();
        Status size = CheckPageSize(added.tags(), added.name());
        // A page that cannot be one ends the run once its file is probed: nothing from it on is
        // checked.
        if (!size.ok() && sizeRefusal.ok()) {
            sizeRefusal = size;
            verified.limit(pages.size() - 1);
        }
        const bool streaming = options.verify && added.checksWhileStreaming();
        added.checkWhileStreaming(streaming);
        whileStreaming.push_back(streaming);
        if (options.verify) verified.add(added, streaming);
    };
    for (const std::string& input : options.inputs) {
        std::string path = input;
        if (input == "-") {
            if (!standardInput.path().empty()) {
                Message("standard input (-) can be an input only once");
                return kExitUsage;
            }
            status = standardInput.createFrom(STDIN_FILENO, "stdin");
            if (!status.ok()) return Report(status);
            path = standardInput.path();
            names.add(path, "standard input");
        }
        status = ProbeInput(path, found, &warnings, &notes);
        if (status.ok()) status = sizeRefusal;
        if (!status.ok()) return names.report(status);
    }
    // First what needs no page data, or a full pass that only some conversions need (Check):
    // a page refused here is refused before anything is written.
    Progress progress(pages.size() > 20 && !options.quiet && isatty(STDERR_FILENO));
    size_t refused = pages.size();
    Status refusal;
    for (size_t i = 0; i < pages.size(); ++i) {
        progress.show("checking page", i + 1, pages.size());
        if (pages[i]->tags().resolution == 0) {
            pages[i]->tags().resolution = options.dpi;
            pages[i]->tags().resolutionY = 0;
        }
        std::string warning;
        status = CheckPageGeometry(pages[i]->tags(), pages[i]->name(), &warning);
        if (!warning.empty()) warnings.push_back(warning);
        if (status.ok()) status = CheckArchivalPage(*pages[i], options.info.pdfa);
        if (status.ok()) status = pages[i]->check();
        if (!status.ok()) {
            refused = i;
            refusal = status;
            break;
        }
    }
    progress.end();
    verified.limit(refused);

    // The first page from `from` on that its check refuses, into *outcome. Pages not written
    // are checked here when their check goes with writing.
    auto refusedFrom = [&](size_t from, Status* outcome) {
        for (size_t i = from; i < refused; ++i) {
            Status checked = verified.result(i);
            if (whileStreaming[i]) checked = pages[i]->verify();
            if (!checked.ok()) {
                *outcome = checked;
                return true;
            }
        }
        return false;
    };
    if (refused < pages.size()) {
        refusedFrom(0, &refusal);
        return names.report(refusal);
    }

    // Warnings, what --verbose tells and what the document information lost go with a run in
    // which no page is refused.
    std::vector<std::string> informationNotes;
    auto tell = [&] {
        progress.end();
        if (!options.quiet)
            for (const std::string& warning : warnings) Message(names.show(warning));
        if (options.verbose) {
            for (const std::string& note : notes) Message(names.show(note));
            for (const auto& page : pages) {
                const PageTags& t = page->tags();
                Message(names.show(page->name() + ": " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                                   " at " + std::to_string(t.resolution) + " dpi, " + page->how()));
            }
        }
        if (!options.quiet)
            for (const std::string& note : informationNotes) Message(note);
    };
    // A step of writing failed: a page refused after it still comes first.
    auto writingFailed = [&](size_t from, const Status& failure) {
        progress.end();
        Status outcome;
        if (refusedFrom(from, &outcome)) return names.report(outcome);
        tell();
        return names.report(failure);
    };

    status = loading.wait();
    if (!status.ok()) {
        Status outcome;
        if (refusedFrom(0, &outcome)) return names.report(outcome);
        tell();
        return Report(status);
    }
    DocumentInfo info;
    info.title = InformationText(options.info.title, "--title", &informationNotes);
    info.author = InformationText(options.info.author, "--author", &informationNotes);
    info.subject = InformationText(options.info.subject, "--subject", &informationNotes);
    info.keywords = InformationText(options.info.keywords, "--keywords", &informationNotes);
    info.pdfa = options.info.pdfa;

    PdfOutput output(driver);
    status = output.create(replacement.path(), info);
    if (!status.ok()) return writingFailed(0, status);
    for (size_t i = 0; i < pages.size(); ++i) {
        progress.show("page", i + 1, pages.size());
        status = verified.result(i);
        if (status.ok()) {
            status = output.addPage(*pages[i]);
            if (!status.ok()) {
                output.abandon();
                if (!pages[i]->streamRefusal().ok()) {
                    progress.end();
                    return names.report(pages[i]->streamRefusal());
                }
                return writingFailed(i + 1, status);
            }
            continue;
        }
        progress.end();
        output.abandon();
        return names.report(status);
    }
    tell();
    status = output.close();
    if (status.ok()) status = replacement.commit(options.sync);
    if (!status.ok()) return names.report(status);
    return kExitOk;
}

}  // namespace zampdf
