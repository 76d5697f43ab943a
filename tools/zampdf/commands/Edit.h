// In-place edits of PDF files that zampdf wrote: the driver appends what changed, and a guard cuts
// the file back to its old length when the edit fails or is interrupted. The driver's open for
// writing holds the file's writer lock from before the tables are read until the file is
// closed, which the session does itself after the sync or the cut-back: two edits of one file
// never overlap, and a cut-back never removes another edit's bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/zampdf/cli/CommandLine.h"
#include "tools/zampdf/driver/Driver.h"
#include "tools/zampdf/output/SafeOutput.h"
#include "tools/zampdf/pages/Image.h"

namespace zampdf {

// The pages of the image files, checked as `create` checks them, before anything is written.
// Standard input and the edited file itself are refused as inputs.
Status PrepareInputs(const std::vector<std::string>& inputs, const std::string& edited, int dpi, bool verify,
                     bool quiet, PageList* pages);

// The --dpi and --no-verify options the commands that add pages share with create.
std::vector<OptionSpec> PageInputOptions();

// The --wait and --no-sync options of every edit.
std::vector<OptionSpec> EditOptions();

// How an edit meets another one and the disk.
struct EditSettings {
    int waitSeconds = 5;  // how long an open retries while another program writes the file
    bool sync = true;     // the edit reaches the disk before it is reported done
};
EditSettings ReadEditSettings(const Arguments& arguments);

class EditSession {
public:
    EditSession() = default;
    explicit EditSession(const EditSettings& settings) : m_settings(settings) {}
    // An edit neither finished nor failed is cut back, the file closed after.
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // Opens the file through the driver, retrying while another program writes it, for as long
    // as the settings say (a Status with exit code kExitBusy after that); refuses, untouched, a
    // file that zampdf did not write.
    Status begin(const std::string& path);
    PdfOutput& output() { return *m_output; }
    int32_t pageCount() const { return m_output->pageCount(); }
    // Finishes the file; on failure it is cut back to what it was.
    Status finish();
    // Gives up: the file is cut back to what it was. Returns the exit code for the status.
    int fail(const Status& status);

private:
    // Cuts the file back while it is still held, then closes it.
    void undo();

    // Destroyed in reverse, after the destructor's Undo: the driver is unloaded last.
    EditSettings m_settings;
    DriverLibrary m_driver;
    AppendGuard m_guard;
    std::unique_ptr<PdfOutput> m_output;
    std::string m_path;
};

}  // namespace zampdf
