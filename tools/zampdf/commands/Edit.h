// In-place edits of PDF files that zampdf wrote: the driver appends what changed, and a guard cuts
// the file back to its old length when the edit fails or is interrupted.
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

class EditSession {
public:
    EditSession() = default;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // Opens the file through the driver; refuses, untouched, a file that zampdf did not write.
    Status Begin(const std::string& path);
    PdfOutput& output() { return *m_output; }
    int32_t pageCount() const { return m_output->PageCount(); }
    // Finishes the file; on failure it is cut back to what it was.
    Status Finish();
    // Gives up: the file is cut back to what it was. Returns the exit code for the status.
    int Fail(const Status& status);

private:
    // Destroyed in reverse: a document left open is finished first, then the guard cuts the
    // file back unless the edit was committed, and the driver is unloaded last.
    DriverLibrary m_driver;
    AppendGuard m_guard;
    std::unique_ptr<PdfOutput> m_output;
    std::string m_path;
};

}  // namespace zampdf
