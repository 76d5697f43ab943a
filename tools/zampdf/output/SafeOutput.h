// Files the tool writes without ever leaving one half-written.
//
// A new output is written under a temporary name in the folder of its final name and renamed
// over it only once it is complete (ReplacementFile); an existing file edited in place is cut
// back to its old length when the edit fails (AppendGuard: the driver only ever appends to a
// file it modifies, its old bytes stay as they were). Both register with a handler of SIGINT,
// SIGTERM, SIGHUP and SIGPIPE that undoes what is pending (removes the temporary file, cuts the
// edited file back) before the signal ends the process as it would have.
#pragma once

#include <sys/stat.h>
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
    Status create(const std::string& purpose);
    // Creates it holding everything read from the descriptor (standard input: 0): an unnamed
    // file (path() is /proc/self/fd/N) where the file system offers them, so that not even a
    // killed process leaves it behind.
    Status createFrom(int fd, const std::string& purpose);
    const std::string& path() const { return m_path; }
    void remove();

private:
    std::string m_path;
    int m_slot = -1;
    int m_unnamed = -1;
};

// A new version of `target`, written at path() and put in place by Commit(). Where the file
// system offers unnamed files (O_TMPFILE), path() names an unnamed file of the target's folder
// (/proc/self/fd/N), which gets a name only when Commit() links it in: a process killed before
// leaves nothing behind. Elsewhere it is a file of a temporary name beside the target, removed
// by Discard() and by the signals above.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();  // discard() unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks that the target may be replaced and creates the empty temporary file. An existing
    // target is followed through symbolic links and must be a regular file that is empty or a
    // PDF file (starts with "%PDF-"), and writable, unless `force` is set; the new file gets
    // its rights (and its owner where the system lets us), a new target the rights a new file
    // gets. The target "-" is standard output: the file lies in $TMPDIR and Commit copies it
    // there.
    Status prepare(const std::string& target, bool force);
    // For a file replaced whatever it is: the name itself is replaced, a symbolic link there by
    // the new file (never followed, so nothing is written through it); an existing regular
    // file's rights are kept. A folder is refused.
    Status prepareReplacing(const std::string& target);
    // For edits: the temporary file starts as a copy of the existing target, with its rights.
    Status prepareCopy(const std::string& target);

    const std::string& path() const { return m_temporary; }
    // The file that Commit replaces: the target with its symbolic links followed.
    const std::string& target() const { return m_target; }
    bool toStandardOutput() const { return m_toStandardOutput; }

    // Puts the new file in place of the target (or copies it to standard output). With `sync`
    // its bytes reach the disk first, and the folder's new entry after the rename.
    Status commit(bool sync = true);
    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    Status createTemporary(const std::string& folder, const std::string& base, mode_t mode);
    Status createUnnamed(const std::string& folder, mode_t mode);
    Status linkUnnamed(const std::string& folder, const std::string& base, std::string* linked);
    // The rights (and owner) of the existing file at `target`, or of a new file.
    void takeRightsOf(const struct stat* existing, mode_t* mode);

    std::string m_target;
    std::string m_temporary;
    std::string m_folder;
    std::string m_base;
    bool m_toStandardOutput = false;
    int m_slot = -1;
    int m_unnamed = -1;  // the unnamed file, open until Commit or Discard
    bool m_keepOwner = false;
    uid_t m_owner = 0;
    gid_t m_group = 0;
};

// An existing file edited in place by appending to it. The driver's open of the file for
// writing holds the file's writer lock, and the cut-back runs only while it does: a signal's
// cut-back runs while the driver's file is still open, and the edit closes that file for real
// only after Commit() or Restore(). So a cut-back never removes what another edit appended.
class AppendGuard {
public:
    AppendGuard() = default;
    ~AppendGuard();  // restore() unless committed
    AppendGuard(const AppendGuard&) = delete;
    AppendGuard& operator=(const AppendGuard&) = delete;

    // Remembers the file's length, less the `ignoredTail` bytes at its end that the driver
    // reads as no part of it (an incomplete update, which the edit cuts away); from now on a
    // signal cuts the file back to that length.
    Status begin(const std::string& path, off_t ignoredTail = 0);
    off_t length() const { return m_length; }
    // Makes what was appended reach the disk (fsync).
    Status sync();
    // The edit is complete: the file keeps what was appended.
    void commit();
    // Cuts the file back to the remembered length.
    Status restore();

private:
    std::string m_path;
    int m_fd = -1;
    off_t m_length = 0;
    int m_slot = -1;
};

}  // namespace zampdf
