#include "Edit.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tools/zampdf/checks/VerifyAhead.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/driver/PdfInput.h"
#include "tools/zampdf/inputs/Inputs.h"

namespace zampdf {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// How long a retried open waits for the other edit, between tries.
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr int kLongestWait = 86400;

bool CheckSeconds(const std::string& text, std::string* error) {
    *error = "needs a whole number of seconds from 0 to " + std::to_string(kLongestWait);
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= kLongestWait;
}

}  // namespace

std::vector<OptionSpec> EditOptions() {
    return {
        {"--wait", nullptr, "SECONDS",
         "while another program edits FILE, try again for this long (default 5;\n0: once), then give up with exit "
         "status 3",
         CheckSeconds},
        {"--no-sync", nullptr, nullptr, "report the edit done without waiting until it is on the disk"},
    };
}

EditSettings ReadEditSettings(const Arguments& arguments) {
    EditSettings settings;
    settings.waitSeconds = std::stoi(arguments.value("--wait", "5"));
    settings.sync = !arguments.has("--no-sync");
    return settings;
}

std::vector<OptionSpec> PageInputOptions() {
    return {
        {"--dpi", nullptr, "N", "resolution of inputs that give none (default 300)", CheckDpi},
        {"--no-verify", nullptr, nullptr,
         "write JPEG files and TIFF strips that are passed through without\nfirst checking that they are whole"},
    };
}

Status PrepareInputs(const std::vector<std::string>& inputs, const std::string& edited, int dpi, bool verify,
                     bool quiet, PageList* pages) {
    std::vector<std::string> warnings;
    // The data passed through is checked on worker threads from the moment its page is found;
    // what needs no page data, and the passes over samples some conversions need, follow the
    // probing in page order. The refusal reported is the first page's that is refused. The
    // pages are the caller's: they outlive the checks.
    const size_t first = pages->size();
    VerifyAhead verified(verify ? CheckThreads() : 0);
    Status sizeRefusal;
    auto found = [&](std::unique_ptr<PageSource> page) {
        pages->push_back(std::move(page));
        PageSource& added = *pages->back();
        Status size = CheckPageSize(added.tags(), added.name());
        if (!size.ok() && sizeRefusal.ok()) {
            sizeRefusal = size;
            verified.limit(pages->size() - 1 - first);
        }
        if (verify) verified.add(added);
    };
    for (const std::string& input : inputs) {
        if (input == "-") return Status::inputError("standard input (-) cannot be an input of an edit");
        if (SameFile(input, edited)) return Status::inputError("the edited file " + edited + " is also an input");
        Status status = ProbeInput(input, found, &warnings);
        if (status.ok()) status = sizeRefusal;
        if (!status.ok()) return status;
    }
    size_t refused = pages->size();
    Status refusal;
    for (size_t i = 0; i < pages->size(); ++i) {
        PageSource& page = *(*pages)[i];
        if (page.tags().resolution == 0) page.tags().resolution = dpi;
        std::string warning;
        refusal = CheckPageGeometry(page.tags(), page.name(), &warning);
        if (!warning.empty()) warnings.push_back(warning);
        if (refusal.ok()) refusal = page.check();
        if (!refusal.ok()) {
            refused = i;
            break;
        }
    }
    if (verify) {
        verified.limit(refused - first);
        for (size_t i = first; i < refused; ++i) {
            Status status = verified.result(i - first);
            if (!status.ok()) return status;
        }
    }
    if (refused < pages->size()) return refusal;
    if (!quiet)
        for (const std::string& warning : warnings) Message(warning);
    return Status::success();
}

EditSession::~EditSession() { undo(); }

Status EditSession::begin(const std::string& path) {
    m_path = path;
    Status checked = CheckInputFile(path, "cannot edit");
    if (!checked.ok()) return checked;
    Status status = m_driver.load();
    if (!status.ok()) return status;
    // The file is opened before the guard: a file that cannot be edited is never written to.
    // The open takes the writer lock or fails at once; it is tried again until the wait is over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_settings.waitSeconds);
    for (;;) {
        m_output.reset(new PdfOutput(m_driver));
        status = m_output->openExisting(path, true);
        if (status.ok() || status.driverCode() != ZAMPDF_ERR_BUSY) break;
        if (std::chrono::steady_clock::now() + kRetryPause > deadline) {
            return Status::driverError(ZAMPDF_ERR_BUSY, path + " is busy: another program is editing it" +
                                                            (m_settings.waitSeconds > 0
                                                                 ? " (waited " + std::to_string(m_settings.waitSeconds) +
                                                                       " s; --wait sets how long)"
                                                                 : std::string(" (--wait sets how long to wait)")));
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    if (!status.ok()) return status;
    // An edit cut off before its end left bytes the driver does not read; this edit writes
    // over them.
    const int32_t ignored = m_output->documentValue(ZAMPDF_TAG_IGNORED_BYTES, 0);
    if (ignored > 0)
        Message(path + ": an incomplete last update of " + std::to_string(ignored) +
                " bytes (an edit cut off) was found: it is cut away before this edit");
    // Moving page 1 before itself changes nothing and is refused only for a file that the driver
    // may not modify.
    status = m_output->movePages(1, 1, 1);
    if (!status.ok()) {
        m_output->abandon();
        m_output->releaseFile();
        if (status.driverCode() == ZAMPDF_ERR_FOREIGN_FILE)
            return Status::driverError(ZAMPDF_ERR_FOREIGN_FILE,
                                       path + " was not written by zampdf: only files zampdf wrote can be edited (" +
                                           DescribeDriverError(ZAMPDF_ERR_FOREIGN_FILE) + ")");
        return status;
    }
    // The bytes of an incomplete update are no part of the file the edit goes back to.
    return m_guard.begin(path, ignored > 0 ? ignored : 0);
}

Status EditSession::finish() {
    Status status = m_output->close();
    // The file is still open, and its writer lock held: the cut-back of a failed close, or the
    // sync of a complete one, happens before any other edit can begin.
    if (status.ok() && m_settings.sync) status = m_guard.sync();
    if (!status.ok()) {
        undo();
        return status;
    }
    m_guard.commit();
    return m_output->releaseFile();
}

void EditSession::undo() {
    if (!m_output) return;
    m_output->abandon();
    m_guard.restore();
    m_output->releaseFile();
}

int EditSession::fail(const Status& status) {
    undo();
    return Report(status);
}

}  // namespace zampdf
