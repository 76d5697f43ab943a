/*
 * Turns the text of a page argument into page numbers checked against the page count.
 * ParsePageList splits a list at its commas and gives both ends of each range to ParsePageNumber,
 * which reads the text with PageValue and words a refusal with BadPage.
 */
#include "PageRanges.h"

#include <set>

namespace zampdf {
namespace {

// A page of a list, 0 when the text is none.
int64_t PageValue(const std::string& text, int32_t pageCount) {
    if (text == "z") return pageCount;
    size_t i = 0;
    const bool fromEnd = !text.empty() && text[0] == 'r';
    if (fromEnd) i = 1;
    // At most ten digits are read: 9999999999 still fits int64_t, so the sum cannot overflow
    // before the caller checks its range and narrows it. A bare "r" is no page.
    if (i == text.size() || text.size() - i > 10) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
    }
    // With 10 pages, r1 gives 10 and r10 gives 1; r0 and r11 give 0, which the caller refuses.
    if (fromEnd) return value >= 1 && value <= pageCount ? pageCount + 1 - value : 0;
    return value;
}

Status BadPage(const std::string& text, int32_t pageCount, int32_t largest) {
    return Status::inputError("\"" + text + "\" is not a page from 1 to " + std::to_string(largest) +
                              (largest > pageCount ? " (the end)" : "") + ": the file has " +
                              std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages"));
}

}  // namespace

Status ParsePageNumber(const std::string& text, int32_t pageCount, int32_t largest, int32_t* page) {
    const int64_t value = PageValue(text, pageCount);
    if (value < 1 || value > largest) return BadPage(text, pageCount, largest);
    *page = static_cast<int32_t>(value);
    return Status::success();
}

Status ParsePageList(const std::string& text, int32_t pageCount, std::vector<int32_t>* pages) {
    pages->clear();
    std::set<int32_t> seen;
    if (text.empty()) return Status::inputError("the page list is empty");
    size_t start = 0;
    // The test is <= so that a comma at the end is noticed: "1," leaves start at 2, the text's
    // size, and the next round finds an empty item.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) return Status::inputError("the page list \"" + text + "\" has an empty item");
        const size_t dash = item.find('-');
        int32_t first = 0, last = 0;
        Status status = ParsePageNumber(item.substr(0, dash), pageCount, pageCount, &first);
        if (status.ok()) {
            status = dash == std::string::npos ? (last = first, Status::success())
                                               : ParsePageNumber(item.substr(dash + 1), pageCount, pageCount, &last);
        }
        if (!status.ok()) return status;
        const int32_t step = first <= last ? 1 : -1;
        // The loop ends after the last page is stored, not before, so "3-1" gives 3, 2, 1 and a
        // single page is stored once.
        for (int32_t p = first;; p += step) {
            if (!seen.insert(p).second)
                return Status::inputError("page " + std::to_string(p) + " is named twice in \"" + text + "\"");
            pages->push_back(p);
            if (p == last) break;
        }
        if (comma == text.size()) break;
    }
    return Status::success();
}

}  // namespace zampdf
