// zampdf move FILE PAGES --to N: pages of a file zampdf wrote placed before page N, in place.
#include <algorithm>
#include <set>

#include "Edit.h"
#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/cli/PageRanges.h"

namespace zampdf {
namespace {

// Both page arguments are parsed after the session has begun, because they are checked against the
// file's page count. Errors before the finish go through session.fail; a failing finish is only
// reported.
int RunMove(const Arguments& arguments) {
    const std::string& path = arguments.operands()[0];
    EditSession session(ReadEditSettings(arguments));
    Status status = session.begin(path);
    if (!status.ok()) return session.fail(status);
    const int32_t count = session.pageCount();
    std::vector<int32_t> moved;
    int32_t to = 0;
    status = ParsePageList(arguments.operands()[1], count, &moved);
    // One past the last page is accepted: in a file of 5 pages N may be 6, which means the end.
    if (status.ok()) status = ParsePageNumber(arguments.value("--to"), count, count + 1, &to);
    if (!status.ok()) return session.fail(status);

    // The order wanted: the pages not moved, with the moved ones in the order given before the
    // first page from N on that stays where it is.
    const std::set<int32_t> movedSet(moved.begin(), moved.end());
    // With 5 pages, PAGES 4,2 and N 3: page 1 stays, 2 is skipped, 3 first places 4 and 2 before
    // itself, 4 is skipped and 5 follows, giving 1,4,2,3,5.
    std::vector<int32_t> order;
    bool placed = false;
    for (int32_t page = 1; page <= count; ++page) {
        if (movedSet.count(page)) continue;
        if (!placed && page >= to) {
            order.insert(order.end(), moved.begin(), moved.end());
            placed = true;
        }
        order.push_back(page);
    }
    // No staying page is at or after N: N is past the end, or the pages from N on are themselves
    // moved.
    if (!placed) order.insert(order.end(), moved.begin(), moved.end());

    // Page by page into place: current[i] is the original number of the page now at i + 1.
    std::vector<int32_t> current(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) current[static_cast<size_t>(i)] = i + 1;
    for (int32_t i = 0; i < count; ++i) {
        if (current[static_cast<size_t>(i)] == order[static_cast<size_t>(i)]) continue;
        // Positions before i are already final, so the search starts at i. In the example above
        // only page 4 needs a move: movePages(4, 4, 2), after which current equals order.
        const auto at = std::find(current.begin() + i, current.end(), order[static_cast<size_t>(i)]);
        const int32_t from = static_cast<int32_t>(at - current.begin()) + 1;
        status = session.output().movePages(from, from, i + 1);
        if (!status.ok()) return session.fail(status);
        // The number is copied first because erase invalidates the iterator.
        const int32_t page = *at;
        current.erase(at);
        current.insert(current.begin() + i, page);
    }
    status = session.finish();
    if (!status.ok()) return Report(status);
    return kExitOk;
}

// Only the presence of N is checked here; its range has to wait for the page count in RunMove.
bool CheckMove(const Arguments& arguments, std::string* error) {
    if (arguments.has("--to")) return true;
    *error = "move needs --to N, the page the moved pages go before (z + 1 is the end)";
    return false;
}

std::vector<OptionSpec> MoveOptions() {
    std::vector<OptionSpec> options = {
        {"--to", nullptr, "N", "the page the moved pages go before; the page count + 1 is the end"},
    };
    for (const OptionSpec& option : EditOptions()) options.push_back(option);
    return options;
}

}  // namespace

const Command& MoveCommand() {
    static const Command command = {
        "move",
        "FILE PAGES --to N",
        "pages of a PDF file that zampdf wrote moved before page N, in place",
        "Moves the PAGES of FILE, a file that zampdf wrote, in the order given, before\n"
        "page N of the file as it is (the number after the last page moves them to the\n"
        "end). PAGES is a list as qpdf writes it: 1-3,7,9-z (z is the last page, rN\n"
        "the N-th from the end). Only the new page tree and cross-reference table are\n"
        "appended; a failed or interrupted edit cuts the file back to what it was.\n",
        MoveOptions(),
        2,
        2,
        RunMove,
        CheckMove,
    };
    return command;
}

}  // namespace zampdf
