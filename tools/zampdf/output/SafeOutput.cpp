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

struct Slot {
    volatile sig_atomic_t kind = kFree;
    char path[PATH_MAX] = {0};
    int fd = -1;
    off_t length = 0;
};

constexpr int kSlotCount = 16;
Slot g_slots[kSlotCount];
const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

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
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    errno = saved;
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
        sigfillset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and is reported like a
    // full disk, instead of the signal ending the process with the temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
}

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
    InstallHandlers();
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = g_slots[i];
        if (slot.kind != kFree) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.fd = fd;
        slot.length = length;
        slot.kind = kind;
        return i;
    }
    return -1;
}

void FreeSlot(int* slot) {
    if (*slot < 0) return;
    SignalsBlocked blocked;
    g_slots[*slot].kind = kFree;
    *slot = -1;
}

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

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
    return folder && *folder ? folder : "/tmp";
}

// mkstemp with the signals blocked and the name registered for removal before they are let in.
int MakeTemporary(const std::string& pattern, std::string* path, int* slot) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    SignalsBlocked blocked;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    *path = name.data();
    *slot = TakeSlot(kRemoveFile, *path, -1, 0);
    if (*slot < 0) {
        unlink(name.data());
        close(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    return fd;
}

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

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- TemporaryFile --------------------------------------------------------------------------

TemporaryFile::~TemporaryFile() { Remove(); }

Status TemporaryFile::Create(const std::string& purpose) {
    Remove();
    const std::string folder = TemporaryFolder();
    const int fd = MakeTemporary(folder + "/zampdf-" + purpose + "-XXXXXX", &m_path, &m_slot);
    if (fd < 0) return Status::InputError(SystemError("cannot make a temporary file in " + folder, errno));
    close(fd);
    return Status::Ok();
}

Status TemporaryFile::CreateFrom(int from, const std::string& purpose) {
    Remove();
    const std::string folder = TemporaryFolder();
    const int fd = MakeTemporary(folder + "/zampdf-" + purpose + "-XXXXXX", &m_path, &m_slot);
    if (fd < 0) return Status::InputError(SystemError("cannot make a temporary file in " + folder, errno));
    const bool copied = CopyAll(from, fd);
    const int error = errno;
    close(fd);
    if (!copied) {
        Remove();
        return Status::InputError(SystemError("cannot copy " + purpose + " to a temporary file", error));
    }
    return Status::Ok();
}

void TemporaryFile::Remove() {
    if (m_slot < 0) return;
    unlink(m_path.c_str());
    FreeSlot(&m_slot);
    m_path.clear();
}

// ---- ReplacementFile ------------------------------------------------------------------------

ReplacementFile::~ReplacementFile() { Discard(); }

Status ReplacementFile::CreateTemporary(const std::string& folder, const std::string& base) {
    std::string pattern = folder + "/." + base + ".zampdf-XXXXXX";
    if (pattern.size() > kLongestName) pattern = folder + "/.zampdf-XXXXXX";
    if (pattern.size() > kLongestName)
        return Status::InputError("the folder of the output " + m_target + " has a name longer than " +
                                  std::to_string(kLongestName - 15) + " bytes");
    const int fd = MakeTemporary(pattern, &m_temporary, &m_slot);
    if (fd < 0) return Status::InputError(SystemError("cannot create a file in the folder " + folder, errno));
    // mkstemp makes the file private; the output gets the rights of any new file.
    const bool moded = fchmod(fd, NewFileMode()) == 0;
    const int error = errno;
    close(fd);
    if (!moded) {
        Discard();
        return Status::InputError(SystemError("cannot set the rights of a new file in " + folder, error));
    }
    return Status::Ok();
}

Status ReplacementFile::Prepare(const std::string& target, bool force) {
    Discard();
    m_target = target;
    m_toStandardOutput = target == "-";
    if (m_toStandardOutput) {
        if (isatty(STDOUT_FILENO))
            return Status::InputError("standard output is a terminal: redirect it to a file or a pipe for the PDF");
        return CreateTemporary(TemporaryFolder(), "stdout");
    }
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Replace the file the link leads to, not the link.
            char* resolved = realpath(target.c_str(), nullptr);
            if (!resolved) return Status::InputError(SystemError("the output " + target + " is a symbolic link that leads nowhere", errno));
            m_target = resolved;
            free(resolved);
            if (stat(m_target.c_str(), &st) != 0) return Status::InputError(SystemError(m_target, errno));
        }
        if (!S_ISREG(st.st_mode)) return Status::InputError("the output " + target + " exists and is not a regular file");
        if (!force && st.st_size > 0) {
            const int fd = open(m_target.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return Status::InputError(SystemError("cannot read the output " + target + " to see whether it is a PDF file", errno));
            char start[5] = {0};
            const ssize_t got = pread(fd, start, sizeof(start), 0);
            close(fd);
            if (got != 5 || std::memcmp(start, "%PDF-", 5) != 0)
                return Status::InputError("the output " + target +
                                          " exists and is not a PDF file: it is replaced only with --force");
        }
    } else if (errno != ENOENT) {
        return Status::InputError(SystemError("the output " + target, errno));
    }
    std::string folder, base;
    SplitPath(m_target, &folder, &base);
    if (base.empty()) return Status::InputError("the output " + target + " names a folder, not a file");
    return CreateTemporary(folder, base);
}

Status ReplacementFile::PrepareCopy(const std::string& target) {
    Discard();
    m_target = target;
    char* resolved = realpath(target.c_str(), nullptr);
    if (!resolved) return Status::InputError(SystemError(target, errno));
    m_target = resolved;
    free(resolved);
    struct stat st {};
    if (stat(m_target.c_str(), &st) != 0) return Status::InputError(SystemError(target, errno));
    if (!S_ISREG(st.st_mode)) return Status::InputError(target + " is not a regular file");
    const int from = open(m_target.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return Status::InputError(SystemError("cannot read " + target, errno));
    std::string folder, base;
    SplitPath(m_target, &folder, &base);
    Status status = CreateTemporary(folder, base);
    if (!status.ok()) {
        close(from);
        return status;
    }
    const int to = open(m_temporary.c_str(), O_WRONLY | O_CLOEXEC);
    bool copied = to >= 0 && CopyAll(from, to);
    int error = errno;
    if (copied) {
        // The edited file keeps the old one's rights and, where the system lets us, its owner.
        if (fchown(to, st.st_uid, st.st_gid) != 0) { /* another owner needs privileges: keep ours */ }
        copied = fchmod(to, st.st_mode & 07777) == 0;
        error = errno;
    }
    if (to >= 0) close(to);
    close(from);
    if (!copied) {
        Discard();
        return Status::InputError(SystemError("cannot copy " + target + " to " + folder, error));
    }
    return Status::Ok();
}

Status ReplacementFile::Commit() {
    if (m_slot < 0) return Status::InputError("no output to put in place");
    if (m_toStandardOutput) {
        const int fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        const bool copied = fd >= 0 && CopyAll(fd, STDOUT_FILENO);
        const int error = errno;
        if (fd >= 0) close(fd);
        Discard();
        if (!copied) return Status::InputError(SystemError("cannot write the PDF to standard output", error));
        return Status::Ok();
    }
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        Discard();
        return Status::InputError(SystemError("cannot put " + m_target + " in place", error));
    }
    FreeSlot(&m_slot);
    m_temporary.clear();
    return Status::Ok();
}

void ReplacementFile::Discard() {
    if (m_slot < 0) return;
    unlink(m_temporary.c_str());
    FreeSlot(&m_slot);
    m_temporary.clear();
}

// ---- AppendGuard ----------------------------------------------------------------------------

AppendGuard::~AppendGuard() {
    if (m_slot >= 0) Restore();
    if (m_fd >= 0) close(m_fd);
}

Status AppendGuard::Begin(const std::string& path) {
    if (m_slot >= 0) return Status::InputError("an edit of " + m_path + " is still pending");
    m_path = path;
    if (m_fd >= 0) close(m_fd);
    m_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0) return Status::InputError(SystemError("cannot open " + path + " for writing", errno));
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(m_fd);
        m_fd = -1;
        return Status::InputError(SystemError(path + " cannot be edited in place", error));
    }
    m_length = st.st_size;
    SignalsBlocked blocked;
    m_slot = TakeSlot(kCutBack, path, m_fd, m_length);
    if (m_slot < 0) return Status::InputError("too many files are being edited at once");
    return Status::Ok();
}

void AppendGuard::Commit() {
    FreeSlot(&m_slot);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

Status AppendGuard::Restore() {
    if (m_fd < 0) return Status::InputError("no edit to undo");
    const bool cut = ftruncate(m_fd, m_length) == 0;
    const int error = errno;
    FreeSlot(&m_slot);
    close(m_fd);
    m_fd = -1;
    if (!cut) return Status::InputError(SystemError("cannot cut " + m_path + " back to its old length", error));
    return Status::Ok();
}

}  // namespace zampdf
