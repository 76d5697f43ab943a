/*
 * Builds output beside its destination and puts it in place by a rename, or edits a file at its
 * end with a way back to its old length. TemporaryFile, ReplacementFile and AppendGuard share one
 * table of slots, from which a signal handler undoes what is pending. An output is prepared,
 * filled through its path, then committed or discarded; destructors undo what was not committed.
 * Where the system offers files without a name, those are preferred, since the kernel frees them
 * by itself and they need a slot only for the short time between link and rename.
 */
#include "SafeOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {
namespace {

// ---- what a signal undoes -------------------------------------------------------------------
//
// A fixed table that the handler reads without allocating: each slot removes a file or cuts a
// file back to a length. Slots change only with the handled signals blocked, so the handler
// never sees one half-filled.

enum SlotKind : int { kFree = 0, kRemoveFile = 1, kCutBack = 2 };

// The path is a fixed array because the handler may not allocate. `fd` and `length` serve kCutBack
// alone, and the descriptor stays the property of the guard that registered it.
struct Slot {
    volatile sig_atomic_t kind = kFree;
    char path[PATH_MAX] = {0};
    int fd = -1;
    off_t length = 0;
};

constexpr int kSlotCount = 16;
Slot g_slots[kSlotCount];
const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Runs inside the signal handler, so it keeps to calls that are allowed there: unlink and
// ftruncate are async-signal-safe. Failures are passed over, as nothing more can be done at that
// point.
void UndoPending() {
    for (Slot& slot : g_slots) {
        if (slot.kind == kRemoveFile) unlink(slot.path);
        if (slot.kind == kCutBack) ftruncate(slot.fd, slot.length);
        slot.kind = kFree;
    }
}

void OnSignal(int number) {
    const int saved = errno;
    UndoPending();
    // End as the signal would have ended the process, so that the parent sees it.
    signal(number, SIG_DFL);
    // The signal is blocked while its own handler runs, so raise() would leave it pending.
    // Unblocking it first lets the default action end the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    errno = saved;
    // Reached only if raise() did not end the process. The status follows the shell's custom, for
    // example 143 for SIGTERM, which is 15.
    _exit(128 + number);
}

void InstallHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int number : kHandledSignals) {
        struct sigaction old {};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup keeps SIGHUP away
        struct sigaction action {};
        action.sa_handler = OnSignal;
        // All signals are held off while the handler runs, so a second one cannot start another
        // undo in the middle of the first.
        sigfillset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and is reported like a
    // full disk, instead of the signal ending the process with the temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
}

// Holds the handled signals back for the life of the object. The destructor puts back the mask
// found at the start instead of unblocking, so one scope may stand inside another and the signals
// stay blocked until the outer one ends. A signal that arrives meanwhile is delivered then.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int number : kHandledSignals) sigaddset(&set, number);
        sigprocmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

// The caller holds SignalsBlocked. -1 when the table is full or the path too long.
int TakeSlot(int kind, const std::string& path, int fd, off_t length) {
    // The handlers are put in with the first slot asked for; a process that registers nothing
    // keeps its own.
    InstallHandlers();
    // A path of exactly PATH_MAX bytes is refused too, as the terminating zero needs a place.
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = g_slots[i];
        if (slot.kind != kFree) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.fd = fd;
        slot.length = length;
        // Set last, once the other fields hold what the handler would use.
        slot.kind = kind;
        return i;
    }
    return -1;
}

// Forgets the entry without undoing anything; removing or cutting the file is the caller's part.
// The index becomes -1, so a second call does nothing.
void FreeSlot(int* slot) {
    if (*slot < 0) return;
    SignalsBlocked blocked;
    g_slots[*slot].kind = kFree;
    *slot = -1;
}

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A write may take only part of the bytes, on a pipe or a nearly full disk for instance, so the
// loop goes on with the rest. A result of 0 counts as a failure, which keeps the loop from running
// forever.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// Copies everything from one descriptor to another; false with errno set.
bool CopyAll(int from, int to) {
    // Both descriptors are used from their current positions, and the copy ends at the source's
    // end. Memory stays at one chunk whatever the size of the file.
    std::vector<uint8_t> buffer(kChunkSize);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(got))) return false;
    }
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the names built from it would land in the root
    // folder.
    return folder && *folder ? folder : "/tmp";
}

// mkstemp with the signals blocked and the name registered for removal before they are let in.
int MakeTemporary(const std::string& pattern, std::string* path, int* slot) {
    // mkostemp writes the chosen letters over the X's, so it needs a copy it may change, with a
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    SignalsBlocked blocked;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    *path = name.data();
    *slot = TakeSlot(kRemoveFile, *path, -1, 0);
    // Without a slot a signal would leave the file behind, so it is given up at once. errno is set
    // after the clean-up calls because the callers build their message from it.
    if (*slot < 0) {
        unlink(name.data());
        close(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    return fd;
}

// "out.pdf" gives "." and "out.pdf", "/out.pdf" gives "/" and "out.pdf", and "a/b/" gives "a/b"
// and an empty base, which the callers refuse as a folder.
void SplitPath(const std::string& path, std::string* folder, std::string* base) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *base = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *base = path.substr(slash + 1);
    }
}

// The driver takes file names of at most 511 bytes.
constexpr size_t kLongestName = 511;

}  // namespace

// The mask can be read only by setting another, so it is put back at once. A mask of 022 gives
// 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- TemporaryFile --------------------------------------------------------------------------

TemporaryFile::~TemporaryFile() { remove(); }

// Leaves an empty named file that is opened again by its path; the descriptor is not kept. An
// earlier file of this object is removed first.
Status TemporaryFile::create(const std::string& purpose) {
    remove();
    const std::string folder = TemporaryFolder();
    const int fd = MakeTemporary(folder + "/zampdf-" + purpose + "-XXXXXX", &m_path, &m_slot);
    if (fd < 0) return Status::inputError(SystemError("cannot make a temporary file in " + folder, errno));
    close(fd);
    return Status::success();
}

// An unnamed file of the folder, readable and writable by the user only, with the process's own
// name of it (/proc/self/fd/N); -1 where the file system or /proc does not offer one.
static int OpenUnnamed(const std::string& folder, std::string* path) {
#ifdef O_TMPFILE
    // O_EXCL is left out on purpose: with O_TMPFILE it would forbid giving the file a name later,
    // which linkUnnamed() does.
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    *path = "/proc/self/fd/" + std::to_string(fd);
    struct stat st {};
    // Checks that the name leads somewhere, which it does not where /proc is not mounted.
    if (stat(path->c_str(), &st) == 0) return fd;
    close(fd);
    path->clear();
#else
    (void)folder;
    (void)path;
#endif
    return -1;
}

// Tries an unnamed file first and falls back to a named one with a slot. The unnamed file's
// descriptor stays open in m_unnamed, because its path works only that long. A copy that fails is
// an error in both cases and is not tried again the other way, as part of `from` has been read by
// then.
Status TemporaryFile::createFrom(int from, const std::string& purpose) {
    remove();
    const std::string folder = TemporaryFolder();
    m_unnamed = OpenUnnamed(folder, &m_path);
    if (m_unnamed >= 0) {
        if (CopyAll(from, m_unnamed)) return Status::success();
        const int error = errno;
        remove();
        return Status::inputError(SystemError("cannot copy " + purpose + " to a temporary file", error));
    }
    const int fd = MakeTemporary(folder + "/zampdf-" + purpose + "-XXXXXX", &m_path, &m_slot);
    if (fd < 0) return Status::inputError(SystemError("cannot make a temporary file in " + folder, errno));
    const bool copied = CopyAll(from, fd);
    // Taken before close(), which may change errno; it means something only when the copy failed.
    const int error = errno;
    close(fd);
    if (!copied) {
        remove();
        return Status::inputError(SystemError("cannot copy " + purpose + " to a temporary file", error));
    }
    return Status::success();
}

// Closing the descriptor is all an unnamed file needs. A named one is unlinked before its slot is
// freed, so a signal in between finds the entry and at worst repeats the removal. Calling this
// again does nothing.
void TemporaryFile::remove() {
    if (m_unnamed >= 0) {
        close(m_unnamed);
        m_unnamed = -1;
        m_path.clear();
    }
    if (m_slot < 0) return;
    unlink(m_path.c_str());
    FreeSlot(&m_slot);
    m_path.clear();
}

// ---- ReplacementFile ------------------------------------------------------------------------

ReplacementFile::~ReplacementFile() { discard(); }

// Chooses the rights of the new file: those of the file it replaces, with the set-user, set-group
// and sticky bits, or those the umask leaves when there is none. m_owner and m_group count only
// while m_keepOwner is set.
void ReplacementFile::takeRightsOf(const struct stat* existing, mode_t* mode) {
    m_keepOwner = existing != nullptr;
    if (!existing) {
        *mode = NewFileMode();
        return;
    }
    *mode = existing->st_mode & 07777;
    m_owner = existing->st_uid;
    m_group = existing->st_gid;
}

// The new file gets the owner of the one it replaces where the system lets us (another owner
// needs privileges: ours is kept), then the rights, which a change of owner may have cut.
static bool GiveRights(int fd, bool keepOwner, uid_t owner, gid_t group, mode_t mode) {
    if (keepOwner && fchown(fd, owner, group) != 0) { /* keep ours */ }
    return fchmod(fd, mode) == 0;
}

// A failure here is no error for the user: createTemporary() then makes a named file, and this
// text is not shown.
Status ReplacementFile::createUnnamed(const std::string& folder, mode_t mode) {
    std::string path;
    const int fd = OpenUnnamed(folder, &path);
    if (fd < 0) return Status::inputError("no unnamed files");
    if (!GiveRights(fd, m_keepOwner, m_owner, m_group, mode)) {
        close(fd);
        return Status::inputError("no unnamed files");
    }
    m_unnamed = fd;
    m_temporary = path;
    return Status::success();
}

// Makes the file that will be filled, in the folder it is to end up in, since rename() cannot
// cross file systems. Rights are set now, before there is content. Folder and base are kept for
// linkUnnamed() and for syncing the folder in commit().
Status ReplacementFile::createTemporary(const std::string& folder, const std::string& base, mode_t mode) {
    m_folder = folder;
    m_base = base;
    if (createUnnamed(folder, mode).ok()) return Status::success();
    std::string pattern = folder + "/." + base + ".zampdf-XXXXXX";
    // A long base name is dropped from the pattern before the folder is found too long. The short
    // ending "/.zampdf-XXXXXX" takes 15 bytes, which leaves 496 for the folder.
    if (pattern.size() > kLongestName) pattern = folder + "/.zampdf-XXXXXX";
    if (pattern.size() > kLongestName)
        return Status::inputError("the folder of the output " + m_target + " has a name longer than " +
                                  std::to_string(kLongestName - 15) + " bytes");
    const int fd = MakeTemporary(pattern, &m_temporary, &m_slot);
    if (fd < 0) return Status::inputError(SystemError("cannot create a file in the folder " + folder, errno));
    // mkstemp makes the file private; the output gets the rights it is to have.
    const bool moded = GiveRights(fd, m_keepOwner, m_owner, m_group, mode);
    const int error = errno;
    close(fd);
    if (!moded) {
        discard();
        return Status::inputError(SystemError("cannot set the rights of a new file in " + folder, error));
    }
    return Status::success();
}

// Settles what may be replaced before anything is created: a symbolic link is followed to its
// file, and without `force` a file that is not empty must begin as a PDF and be writable. "-"
// means standard output; the output is then collected in the temporary folder and copied out by
// commit().
Status ReplacementFile::prepare(const std::string& target, bool force) {
    discard();
    m_target = target;
    m_keepOwner = false;
    m_toStandardOutput = target == "-";
    if (m_toStandardOutput) {
        if (isatty(STDOUT_FILENO))
            return Status::inputError("standard output is a terminal: redirect it to a file or a pipe for the PDF");
        return createTemporary(TemporaryFolder(), "stdout", NewFileMode());
    }
    struct stat st {};
    bool exists = false;
    // lstat sees a link that leads nowhere, which stat would report as a missing file.
    if (lstat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode)) {
            // Replace the file the link leads to, not the link.
            char* resolved = realpath(target.c_str(), nullptr);
            if (!resolved) return Status::inputError(SystemError("the output " + target + " is a symbolic link that leads nowhere", errno));
            m_target = resolved;
            free(resolved);
            // Fills `st` again, so that the checks below and the rights taken over are those of
            // the file and not of the link.
            if (stat(m_target.c_str(), &st) != 0) return Status::inputError(SystemError(m_target, errno));
        }
        if (!S_ISREG(st.st_mode)) return Status::inputError("the output " + target + " exists and is not a regular file");
        // An empty file holds nothing to lose and passes without a look at its content.
        if (!force && st.st_size > 0) {
            const int fd = open(m_target.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return Status::inputError(SystemError("cannot read the output " + target + " to see whether it is a PDF file", errno));
            char start[5] = {0};
            const ssize_t got = pread(fd, start, sizeof(start), 0);
            close(fd);
            // A file shorter than five bytes fails this test as well.
            if (got != 5 || std::memcmp(start, "%PDF-", 5) != 0)
                return Status::inputError("the output " + target +
                                          " exists and is not a PDF file: it is replaced only with --force");
        }
        // The rename would replace a file that nobody may write (root included, who may write
        // any): its rights say it is to stay.
        if (!force && ((st.st_mode & 0222) == 0 || access(m_target.c_str(), W_OK) != 0))
            return Status::inputError("the output " + target + " is read-only: it is replaced only with --force");
    } else if (errno != ENOENT) {
        return Status::inputError(SystemError("the output " + target, errno));
    }
    std::string folder, base;
    SplitPath(m_target, &folder, &base);
    if (base.empty()) return Status::inputError("the output " + target + " names a folder, not a file");
    mode_t mode = 0;
    takeRightsOf(exists ? &st : nullptr, &mode);
    return createTemporary(folder, base, mode);
}

// Unlike prepare(), does not follow a symbolic link: m_target stays the link's own name, so the
// rename replaces the link. What the old file contains is not looked at. Its rights are taken over
// only from a regular file; a link or another kind of file gives way to one with a new file's
// rights.
Status ReplacementFile::prepareReplacing(const std::string& target) {
    discard();
    m_target = target;
    m_toStandardOutput = false;
    struct stat st {};
    const bool exists = lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Status::inputError(SystemError(target, errno));
    if (exists && S_ISDIR(st.st_mode)) return Status::inputError(target + " is a folder");
    std::string folder, base;
    SplitPath(target, &folder, &base);
    if (base.empty()) return Status::inputError(target + " names a folder, not a file");
    mode_t mode = 0;
    takeRightsOf(exists && S_ISREG(st.st_mode) ? &st : nullptr, &mode);
    return createTemporary(folder, base, mode);
}

// Starts the replacement as a full copy of the present file, so that it can be edited while the
// target stays as it is until commit(). Links are resolved first, so the file behind the link is
// the one replaced.
Status ReplacementFile::prepareCopy(const std::string& target) {
    discard();
    m_target = target;
    char* resolved = realpath(target.c_str(), nullptr);
    if (!resolved) return Status::inputError(SystemError(target, errno));
    m_target = resolved;
    free(resolved);
    struct stat st {};
    if (stat(m_target.c_str(), &st) != 0) return Status::inputError(SystemError(target, errno));
    if (!S_ISREG(st.st_mode)) return Status::inputError(target + " is not a regular file");
    const int from = open(m_target.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return Status::inputError(SystemError("cannot read " + target, errno));
    std::string folder, base;
    SplitPath(m_target, &folder, &base);
    mode_t mode = 0;
    takeRightsOf(&st, &mode);
    Status status = createTemporary(folder, base, mode);
    if (!status.ok()) {
        close(from);
        return status;
    }
    // Opened by path, which serves named and unnamed files alike. The descriptor has a position of
    // its own, and closing it leaves m_unnamed open.
    const int to = open(m_temporary.c_str(), O_WRONLY | O_CLOEXEC);
    const bool copied = to >= 0 && CopyAll(from, to);
    const int error = errno;
    if (to >= 0) close(to);
    close(from);
    if (!copied) {
        discard();
        return Status::inputError(SystemError("cannot copy " + target + " to " + folder, error));
    }
    return Status::success();
}

// The unnamed file linked into the folder under a name of its own, registered for removal
// before the signals are let in again; the rename then puts it in place.
Status ReplacementFile::linkUnnamed(const std::string& folder, const std::string& base, std::string* linked) {
    std::string prefix = folder + "/." + base + ".zampdf-";
    // The 24 bytes are kept for the process number, the dash and the attempt: "12345-0" takes 7 of
    // them.
    if (prefix.size() + 24 > kLongestName) prefix = folder + "/.zampdf-";
    SignalsBlocked blocked;
    for (unsigned attempt = 0;; ++attempt) {
        *linked = prefix + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // The path in /proc is itself a symbolic link; AT_SYMLINK_FOLLOW makes linkat name the
        // file behind it. The link fails when the name is taken, and the next number is tried.
        if (linkat(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, linked->c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || attempt >= 1000) return Status::inputError(SystemError("cannot put " + m_target + " in place", errno));
    }
    m_slot = TakeSlot(kRemoveFile, *linked, -1, 0);
    if (m_slot < 0) {
        unlink(linked->c_str());
        return Status::inputError("cannot put " + m_target + " in place: its folder's name is too long");
    }
    return Status::success();
}

// The order matters: the content is synced before the rename, so that after a crash the target's
// name does not lead to a file whose data never reached the disk. Until the rename succeeds, each
// failure discards the new file and leaves the old one in place.
Status ReplacementFile::commit(bool sync) {
    if (m_slot < 0 && m_unnamed < 0) return Status::inputError("no output to put in place");
    if (m_toStandardOutput) {
        const int fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        const bool copied = fd >= 0 && CopyAll(fd, STDOUT_FILENO);
        const int error = errno;
        if (fd >= 0) close(fd);
        // The collected copy is dropped whether or not the writing worked; output already sent to
        // the pipe cannot be taken back.
        discard();
        if (!copied) return Status::inputError(SystemError("cannot write the PDF to standard output", error));
        return Status::success();
    }
    if (sync) {
        // An unnamed file is synced through the descriptor already held, which has to stay open
        // because the link below still needs it.
        const int fd = m_unnamed >= 0 ? m_unnamed : open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0 && fd != m_unnamed) close(fd);
        if (!synced) {
            discard();
            return Status::inputError(SystemError("cannot write " + m_target + " to the disk", error));
        }
    }
    std::string named = m_temporary;
    // rename() needs a real name in the folder, so an unnamed file gets one first. A named file is
    // renamed as it is.
    if (m_unnamed >= 0) {
        Status status = linkUnnamed(m_folder, m_base, &named);
        if (!status.ok()) {
            discard();
            return status;
        }
    }
    if (rename(named.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        if (m_unnamed >= 0) unlink(named.c_str());
        discard();
        return Status::inputError(SystemError("cannot put " + m_target + " in place", error));
    }
    // Freed only after the rename: earlier, a signal would leave the temporary name behind. In the
    // moment between the two the slot holds a name that no longer exists, so the handler's unlink
    // finds nothing.
    FreeSlot(&m_slot);
    if (m_unnamed >= 0) close(m_unnamed);
    m_unnamed = -1;
    m_temporary.clear();
    if (sync) {
        // The rename is durable once the folder's entry is.
        const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = folder >= 0 && fsync(folder) == 0;
        const int error = errno;
        if (folder >= 0) close(folder);
        // By now the new file is in place, so this error speaks of its durability and the old file
        // does not come back.
        if (!synced) return Status::inputError(SystemError("cannot write the folder of " + m_target + " to the disk", error));
    }
    return Status::success();
}

// Gives the output up and leaves the target alone. For an unnamed file m_temporary holds the /proc
// name, so the name it was linked under is read from the slot instead. Does nothing when no output
// is pending.
void ReplacementFile::discard() {
    if (m_unnamed >= 0) {
        // A name the file was linked under goes before the file's last descriptor.
        if (m_slot >= 0) unlink(g_slots[m_slot].path);
        FreeSlot(&m_slot);
        close(m_unnamed);
        m_unnamed = -1;
        m_temporary.clear();
        return;
    }
    if (m_slot < 0) return;
    unlink(m_temporary.c_str());
    FreeSlot(&m_slot);
    m_temporary.clear();
}

// ---- AppendGuard ----------------------------------------------------------------------------

AppendGuard::~AppendGuard() {
    // An edit that was not committed is undone here. restore() closes the descriptor and sets it
    // to -1, so the next line does not close it twice.
    if (m_slot >= 0) restore();
    if (m_fd >= 0) close(m_fd);
}

// Records the length to return to before the caller adds anything. Only the length is kept, not
// the content, so an edit that is to be undone may add bytes behind m_length but must not change
// those before it.
Status AppendGuard::begin(const std::string& path, off_t ignoredTail) {
    if (m_slot >= 0) return Status::inputError("an edit of " + m_path + " is still pending");
    m_path = path;
    if (m_fd >= 0) close(m_fd);
    m_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0) return Status::inputError(SystemError("cannot open " + path + " for writing", errno));
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(m_fd);
        m_fd = -1;
        return Status::inputError(SystemError(path + " cannot be edited in place", error));
    }
    // A file of 1000 bytes with a tail of 40 goes back to 960, so the tail is lost in an undo. A
    // tail of 0, or one as long as the file or longer, keeps the full 1000.
    m_length = ignoredTail > 0 && ignoredTail < st.st_size ? st.st_size - ignoredTail : st.st_size;
    SignalsBlocked blocked;
    // The slot borrows m_fd, so the descriptor has to stay open for as long as the slot is taken.
    m_slot = TakeSlot(kCutBack, path, m_fd, m_length);
    if (m_slot < 0) return Status::inputError("too many files are being edited at once");
    return Status::success();
}

// Belongs before commit(), which closes the descriptor and does not sync by itself.
Status AppendGuard::sync() {
    if (m_fd < 0) return Status::inputError("no edit to write to the disk");
    if (fsync(m_fd) != 0) return Status::inputError(SystemError("cannot write " + m_path + " to the disk", errno));
    return Status::success();
}

void AppendGuard::commit() {
    // Freed before the descriptor is closed; otherwise the handler could cut another file that had
    // been given the same number. From here on the edit cannot be undone.
    FreeSlot(&m_slot);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

Status AppendGuard::restore() {
    if (m_fd < 0) return Status::inputError("no edit to undo");
    // Cut while the slot is still taken: a signal in between cuts to the same length again, which
    // changes nothing. The slot and the descriptor are given up even when the cut fails, so there
    // is no second try.
    const bool cut = ftruncate(m_fd, m_length) == 0;
    const int error = errno;
    FreeSlot(&m_slot);
    close(m_fd);
    m_fd = -1;
    if (!cut) return Status::inputError(SystemError("cannot cut " + m_path + " back to its old length", error));
    return Status::success();
}

}  // namespace zampdf
