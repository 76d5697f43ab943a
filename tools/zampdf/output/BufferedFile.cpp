/*
 * Collects what is appended in a shared memory block and writes it to a descriptor when the block
 * runs short and at the close. m_flushed is the file offset of the block's first byte, and m_used
 * counts the bytes waiting in it. Writers either hand over bytes or fill the space room() gives
 * and then commit. With replacement on, the bytes go to a ReplacementFile, which takes the
 * target's place only after a close without errors.
 */
#include "BufferedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zampdf {

BufferedFile::~BufferedFile() {
    // Bytes still in the buffer are not written here, so a file is complete only after close().
    if (m_fd >= 0) ::close(m_fd);
}

Status BufferedFile::create(const std::string& path, bool replace) {
    m_path = path;
    m_replacing = replace;
    if (replace) {
        Status status = m_replacement.prepareReplacing(path);
        if (!status.ok()) return status;
        m_fd = open(m_replacement.path().c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) {
            // Kept because discard() makes system calls that may change errno.
            const int error = errno;
            m_replacement.discard();
            return Status::inputError(path + ": " + std::strerror(error));
        }
        return Status::success();
    }
    // The process's umask applies to the mode, as for every new file; O_EXCL refuses a symbolic
    // link of the name too.
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        if (errno == EEXIST) return Status::inputError(path + " exists; --force replaces it");
        return Status::inputError(path + ": " + std::strerror(errno));
    }
    return Status::success();
}

Status BufferedFile::write(const void* data, size_t size) {
    // The pointer test recognises bytes put in place through room(), which need no copy.
    if (data == m_buffer.data() + m_used && size <= m_buffer.size() - m_used) {
        commit(size);
        return Status::success();
    }
    if (size > m_buffer.size() - m_used) {
        Status status = flush();
        if (!status.ok()) return status;
    }
    // Nothing is waiting in the buffer here: a larger size was flushed above, and an equal one
    // gets past that test only when m_used is 0. The order of the bytes is kept.
    if (size >= m_buffer.size()) return writeOut(data, size);
    std::memcpy(m_buffer.data() + m_used, data, size);
    m_used += size;
    return Status::success();
}

Status BufferedFile::room(size_t least, uint8_t** at, size_t* room) {
    // A flush frees the whole buffer and no more, so `least` must not exceed its size.
    if (m_buffer.size() - m_used < least) {
        Status status = flush();
        if (!status.ok()) return status;
    }
    *at = m_buffer.data() + m_used;
    *room = m_buffer.size() - m_used;
    return Status::success();
}

Status BufferedFile::writeAt(uint64_t offset, const void* data, size_t size) {
    // With 4096 bytes flushed and 100 waiting, a patch of 4 bytes at 4100 lands at index 4 of the
    // buffer. One that begins before 4096 needs the flush below, so that all its bytes are in the
    // file.
    if (offset >= m_flushed && offset + size <= m_flushed + m_used) {
        std::memcpy(m_buffer.data() + (offset - m_flushed), data, size);
        return Status::success();
    }
    Status status = flush();
    if (!status.ok()) return status;
    // pwrite leaves the descriptor's position alone, so later appends still go to the end.
    if (pwrite(m_fd, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
        return Status::inputError(m_path + ": " + std::strerror(errno));
    }
    return Status::success();
}

Status BufferedFile::close() {
    Status status = flush();
    const int fd = m_fd;
    m_fd = -1;
    // The first error is the one reported; a failed close matters too, as it may tell of a write
    // that failed late.
    if (::close(fd) != 0 && status.ok()) status = Status::inputError(m_path + ": " + std::strerror(errno));
    if (!m_replacing) return status;
    m_replacing = false;
    if (!status.ok()) {
        m_replacement.discard();
        return status;
    }
    // Extracted files are made again from the PDF at will: they are not synced.
    return m_replacement.commit(false);
}

void BufferedFile::remove() {
    m_used = 0;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_replacing) {
        m_replacing = false;
        m_replacement.discard();
        return;
    }
    // create() made this name with O_EXCL, so the file removed is the one made here.
    unlink(m_path.c_str());
}

Status BufferedFile::flush() {
    Status status = writeOut(m_buffer.data(), m_used);
    // Emptied after a failure too: the bytes not written are dropped, and m_flushed counts just
    // those that reached the file.
    m_used = 0;
    return status;
}

Status BufferedFile::writeOut(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        // An interrupted call wrote nothing and is repeated; a short write goes on from where it
        // stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Status::inputError(m_path + ": " + std::strerror(errno));
        bytes += n;
        size -= static_cast<size_t>(n);
        m_flushed += static_cast<uint64_t>(n);
    }
    return Status::success();
}

}  // namespace zampdf
