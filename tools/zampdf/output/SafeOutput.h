// Files the tool writes without ever leaving one half-written.
//
// A new output is written under a temporary name in the folder of its final name and renamed
// over it only once it is complete (ReplacementFile); an existing file edited in place is cut
// back to its old length when the edit fails (AppendGuard: the driver only ever appends to a
// file it modifies, its old bytes stay as they were). Both register with a handler of SIGINT,
// SIGTERM, SIGHUP and SIGPIPE that undoes what is pending (removes the temporary file, cuts the
// edited file back) before the signal ends the process as it would have.
#pragma once

#include <sys/types.h>

#include <string>

#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// The permission bits a file created now gets: 0666 without the process's umask.
mode_t NewFileMode();

// A file of the tool's own in $TMPDIR (standard input, standard output), removed by its
// destructor and by the signals above.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates an empty file, readable and writable by the user only.
    Status Create(const std::string& purpose);
    // Creates it holding everything read from the descriptor (standard input: 0).
    Status CreateFrom(int fd, const std::string& purpose);
    const std::string& path() const { return m_path; }
    void Remove();

private:
    std::string m_path;
    int m_slot = -1;
};

// A new version of `target`, written at path() and put in place by Commit().
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();  // Discard() unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks that the target may be replaced and creates the empty temporary file, with the
    // rights a new file gets. An existing target is followed through symbolic links and must be
    // a regular file that is empty or a PDF file (starts with "%PDF-") unless `force` is set.
    // The target "-" is standard output: the file lies in $TMPDIR and Commit copies it there.
    Status Prepare(const std::string& target, bool force);
    // For edits: the temporary file starts as a copy of the existing target, with its rights.
    Status PrepareCopy(const std::string& target);

    const std::string& path() const { return m_temporary; }
    // The file that Commit replaces: the target with its symbolic links followed.
    const std::string& target() const { return m_target; }
    bool toStandardOutput() const { return m_toStandardOutput; }

    // Renames the temporary file over the target (or copies it to standard output).
    Status Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    Status CreateTemporary(const std::string& folder, const std::string& base);

    std::string m_target;
    std::string m_temporary;
    bool m_toStandardOutput = false;
    int m_slot = -1;
};

// An existing file edited in place by appending to it.
class AppendGuard {
public:
    AppendGuard() = default;
    ~AppendGuard();  // Restore() unless committed
    AppendGuard(const AppendGuard&) = delete;
    AppendGuard& operator=(const AppendGuard&) = delete;

    // Remembers the file's length; from now on a signal cuts the file back to it.
    Status Begin(const std::string& path);
    off_t length() const { return m_length; }
    // The edit is complete: the file keeps what was appended.
    void Commit();
    // Cuts the file back to the remembered length.
    Status Restore();

private:
    std::string m_path;
    int m_fd = -1;
    off_t m_length = 0;
    int m_slot = -1;
};

}  // namespace zampdf
