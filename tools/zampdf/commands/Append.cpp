// zampdf append FILE INPUT... [--at N] and zampdf replace FILE N INPUT: pages made from images
// as create makes them, added to a file zampdf wrote, in place.
#include "Create.h"
#include "Edit.h"
#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/cli/PageRanges.h"

namespace zampdf {
namespace {

// Does the work of both commands. The inputs are prepared before the session begins on the file;
// from then until finish, a refusal returns through session.fail. atText stays text until the open
// file gives its page count, since "z" and "rN" depend on it; append leaves it empty when --at is
// not given.
int AddPages(const std::string& path, const std::vector<std::string>& inputs, const Arguments& arguments,
             const std::string& atText, bool replace) {
    PageList pages;
    Status status = PrepareInputs(inputs, path, std::stoi(arguments.value("--dpi", "300")),
                                  !arguments.has("--no-verify"), arguments.quiet(), &pages);
    if (!status.ok()) return Report(status);
    // Tested before session.begin, so a multi-page TIFF given to replace is refused before the
    // edit starts.
    if (replace && pages.size() != 1)
        return Report(Status::inputError(inputs[0] + " gives " + std::to_string(pages.size()) +
                                         " pages: a page is replaced by exactly one"));
    EditSession session(ReadEditSettings(arguments));
    status = session.begin(path);
    if (!status.ok()) return session.fail(status);
    // A PDF/A file stays one: its pages must be what its part permits. An edit cannot make a file
    // PDF/A, since pages already in it were written without the rules.
    const int32_t part = session.output().documentValue(ZAMPDF_TAG_PDFA, ZAMPDF_PDFA_NONE);
    // The option is a condition on the file, not a request to convert it: 2b is refused for a 1b
    // file as well as for one that is not PDF/A. Without the option nothing is compared and the
    // file's own level applies below.
    if (arguments.has("--pdfa") && PdfaPartOf(arguments.value("--pdfa")) != part) {
        const std::string asked = PdfaName(PdfaPartOf(arguments.value("--pdfa")));
        return session.fail(Status::inputError(
            part == ZAMPDF_PDFA_NONE
                ? path + " is not a PDF/A file: an edit cannot make it " + asked +
                      " (the pages it holds were not written to its rules); create a new file with --pdfa"
                : path + " is " + PdfaName(part) + ", not " + asked + ": an edit keeps the file's own level"));
    }
    // All pages are checked before the first one is added, so a refused third page does not leave
    // two already written to the session.
    for (const auto& page : pages) {
        status = CheckArchivalPage(*page, part);
        if (!status.ok()) return session.fail(status);
    }
    const int32_t count = session.pageCount();
    // Append may name one position past the last page. In a file of 5 pages it takes 1 to 6, where
    // 6 is the end, and "z" is 5, which inserts before the last page. Replace takes 1 to 5.
    int32_t at = count + 1;
    if (!atText.empty()) status = ParsePageNumber(atText, count, replace ? count : count + 1, &at);
    if (!status.ok()) return session.fail(status);
    // The position moves on with each page to keep the inputs in order: three pages inserted at 4
    // become 4, 5 and 6, and the old page 4 becomes 7. For replace the loop runs once, because the
    // count was checked above.
    for (size_t i = 0; i < pages.size(); ++i) {
        status = session.output().addPage(*pages[i], at + static_cast<int32_t>(i),
                                          replace ? ZAMPDF_PAGE_REPLACE : ZAMPDF_PAGE_INSERT);
        if (!status.ok()) return session.fail(status);
    }
    status = session.finish();
    if (!status.ok()) return Report(status);
    return kExitOk;
}

// The operands after the first are the inputs; the record's minimum of two operands means there is
// at least one.
int RunAppend(const Arguments& arguments) {
    const std::vector<std::string>& operands = arguments.operands();
    return AddPages(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()), arguments,
                    arguments.value("--at"), false);
}

// The page number is the second operand here, not an option, so it takes the place that --at has
// for append.
int RunReplace(const Arguments& arguments) {
    const std::vector<std::string>& operands = arguments.operands();
    return AddPages(operands[0], {operands[2]}, arguments, operands[1], true);
}

std::vector<OptionSpec> AppendOptions() {
    std::vector<OptionSpec> options = {
        {"--at", nullptr, "N", "insert the pages before page N (default: after the last page)"},
        {"--pdfa", nullptr, "LEVEL",
         "refuse the edit unless FILE is PDF/A of this level, 1b or 2b (a PDF/A\nfile stays so without it)",
         CheckPdfa},
    };
    for (const OptionSpec& option : PageInputOptions()) options.push_back(option);
    for (const OptionSpec& option : EditOptions()) options.push_back(option);
    return options;
}

std::vector<OptionSpec> ReplaceOptions() {
    std::vector<OptionSpec> options = PageInputOptions();
    for (const OptionSpec& option : EditOptions()) options.push_back(option);
    return options;
}

// Ends the description of both commands, so a change to it must hold for append and replace alike.
const char kAddedPages[] =
    "Pages are made from the images exactly as create makes them; every input is\n"
    "checked before anything is written. Only the new pages, page tree and\n"
    "cross-reference table are appended to FILE; a failed or interrupted edit cuts\n"
    "it back to what it was. Only files that zampdf wrote can be edited.\n"
    "A PDF/A file stays PDF/A of its level: its metadata and information are\n"
    "updated (modification date), its output intent becomes sRGB when a colour\n"
    "page joins gray ones, and an LZW page is refused.\n"
    "An edit holds FILE for writing from its open to its end: another edit waits\n"
    "for it (--wait); readers go on.\n";

}  // namespace

const Command& AppendCommand() {
    // The record keeps only the pointer from c_str(), so the string must be static too and must be
    // built before the record; a local string would leave the help text dangling after the first
    // call.
    static const std::string description =
        std::string("Adds one page per image to FILE, at the end or before page N.\n") + kAddedPages;
    static const Command command = {
        "append",
        "FILE INPUT... [--at N] [options]",
        "pages of images added to a PDF file that zampdf wrote, in place",
        description.c_str(),
        AppendOptions(),
        2,
        kAnyNumber,
        RunAppend,
    };
    return command;
}

const Command& ReplaceCommand() {
    // Static and ahead of the record for the same reason as in AppendCommand.
    static const std::string description =
        std::string("Replaces page N of FILE (a number, z for the last page, rN from the end) by\n"
                    "the page of INPUT, which must give exactly one page.\n") +
        kAddedPages;
    static const Command command = {
        "replace",
        "FILE N INPUT [options]",
        "a page of a PDF file that zampdf wrote replaced by an image, in place",
        description.c_str(),
        ReplaceOptions(),
        3,
        3,
        RunReplace,
    };
    return command;
}

}  // namespace zampdf
