// zampdf delete FILE PAGES: pages taken out of a file zampdf wrote, in place.
#include <algorithm>

#include "Edit.h"
#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/cli/PageRanges.h"

namespace zampdf {
namespace {

int RunDelete(const Arguments& arguments) {
    // Operands 0 and 1 are read without testing their count, so both must be present before this
    // runs.
    const std::string& path = arguments.operands()[0];
    EditSession session(ReadEditSettings(arguments));
    Status status = session.begin(path);
    if (!status.ok()) return session.fail(status);
    std::vector<int32_t> pages;
    // The list can count from the last page, so it is parsed only after begin() has opened the
    // file and pageCount() is known. From here a refusal goes through fail(), which undoes the
    // session before reporting.
    status = ParsePageList(arguments.operands()[1], session.pageCount(), &pages);
    if (status.ok() && static_cast<int32_t>(pages.size()) == session.pageCount())
        status = Status::inputError("cannot delete every page of " + path + ": a PDF file keeps at least one");
    if (!status.ok()) return session.fail(status);
    // Runs of consecutive pages, from the last: the pages before a run keep their numbers.
    std::sort(pages.begin(), pages.end());
    // end is one past the run still to be deleted. For 1,2,3,7,9 the calls are (9,9), (7,7) and
    // (1,3); going upwards, deleting 1-3 first would have turned page 7 into page 4.
    for (size_t end = pages.size(); end > 0;) {
        size_t start = end - 1;
        while (start > 0 && pages[start - 1] == pages[start] - 1) --start;
        status = session.output().deletePages(pages[start], pages[end - 1]);
        if (!status.ok()) return session.fail(status);
        end = start;
    }
    // finish() undoes the edit itself when it fails, so the status is only reported here and not
    // passed to fail().
    status = session.finish();
    if (!status.ok()) return Report(status);
    return kExitOk;
}

}  // namespace

const Command& DeleteCommand() {
    static const Command command = {
        "delete",
        "FILE PAGES",
        "pages deleted from a PDF file that zampdf wrote, in place",
        "Deletes the PAGES of FILE, a file that zampdf wrote. PAGES is a list as qpdf\n"
        "writes it: 1-3,7,9-z (z is the last page, rN the N-th from the end). The file\n"
        "keeps every byte it had: the new page tree and cross-reference table are\n"
        "appended, so that the file's old versions remain readable; a failed or\n"
        "interrupted edit cuts it back to what it was. Another edit of FILE waits for\n"
        "this one (--wait).\n",
        EditOptions(),
        2,
        2,
        RunDelete,
    };
    return command;
}

}  // namespace zampdf
