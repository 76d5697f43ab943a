#include "pdf/PdfDocument.h"

#include <climits>
#include <cstring>
#include <iterator>

#include "support/Memory.h"
#include "zampdf.h"

PdfFile::PdfFile(IOFuncs* ioFunctions) : m_ioFunctions(ioFunctions) {}

PdfFile::~PdfFile() { MemFree(m_block); }

int32_t PdfFile::read(void* buffer, int32_t count) {
    if (m_handle == -1) return ZAMPDF_ERR_FORMAT;
    if (m_block) return readAhead(buffer, count);
    return m_ioFunctions->Read(m_handle, buffer, count);
}

int32_t PdfFile::write(const void*, int32_t) { return ZAMPDF_ERR_FORMAT; }

int32_t PdfFile::seek(int32_t offset, int32_t origin) {
    if (m_handle == -1) return -1;
    if (m_block && origin == 0 && offset >= 0) {
        // Only the position is taken: the read that needs bytes outside the block seeks.
        m_position = offset;
        m_positionKnown = true;
        return offset;
    }
    // From the current position: the reads have come to m_position, wherever the table stands.
    if (m_block && origin == 1 && m_positionKnown) {
        const int64_t target = int64_t(m_position) + offset;
        if (target >= 0 && target <= INT32_MAX) return seek(static_cast<int32_t>(target), 0);
    }
    int32_t result = m_ioFunctions->Seek(m_handle, offset, origin);
    if (m_block) {
        m_positionKnown = result >= 0;
        if (result >= 0) m_position = result;
    }
    return result;
}

int32_t PdfFile::setHandle(int32_t handle) {
    m_handle = handle;
    m_blockLength = 0;
    return 0;
}

int32_t PdfFile::beginReadAhead() {
    if (m_readAheadDepth == 0) {
        m_block = static_cast<uint8_t*>(MemAlloc(kReadAheadMaximum + kReadAheadMinimum, 0));
        if (!m_block) return ZAMPDF_ERR_MEMORY;
        m_blockLength = 0;
        m_readSize = kReadAheadMinimum;
        // Until the first seek, reads go where the table stands.
        m_positionKnown = false;
    }
    ++m_readAheadDepth;
    return 0;
}

void PdfFile::endReadAhead() {
    if (m_readAheadDepth == 0 || --m_readAheadDepth > 0) return;
    MemFree(m_block);
    m_block = nullptr;
    m_blockLength = 0;
}

int32_t PdfFile::refill() {
    // Reads that land within or just behind the last block grow the next one; a jump further
    // (over an image's data) starts small again.
    const int64_t end = int64_t(m_blockStart) + m_blockLength;
    const bool near = m_blockLength > 0 && m_position >= m_blockStart && m_position <= end + kReadAheadMinimum;
    m_readSize = near ? (m_readSize < kReadAheadMaximum / 2 ? 2 * m_readSize : kReadAheadMaximum) : kReadAheadMinimum;
    m_blockLength = 0;
    // The block starts on a boundary of the smallest size before the position: an object's
    // parser often looks a little behind where it was sent (a length object just before the
    // page that names it, the end of a stream's data before the next object).
    const int32_t start = m_position - m_position % kReadAheadMinimum;
    const int64_t want = int64_t(m_position - start) + m_readSize;
    // No byte lies beyond the 32-bit offsets of the table.
    const int32_t size = static_cast<int32_t>(want < int64_t(INT32_MAX) - start ? want : int64_t(INT32_MAX) - start);
    if (size <= m_position - start) return 0;
    int32_t result = m_ioFunctions->Seek(m_handle, start, 0);
    if (result < 0) return result;
    if (result != start) return ZAMPDF_ERR_SEEK;
    result = m_ioFunctions->Read(m_handle, m_block, size);
    if (result <= 0) return result;
    m_blockStart = start;
    m_blockLength = result > size ? size : result;
    // A file that ends before the position holds nothing there.
    if (m_blockLength <= m_position - start) return 0;
    return m_blockLength;
}

int32_t PdfFile::readAhead(void* buffer, int32_t count) {
    if (count <= 0 || !m_positionKnown) return m_ioFunctions->Read(m_handle, buffer, count);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int64_t at = int64_t(m_position) - m_blockStart;
        if (m_blockLength == 0 || at < 0 || at >= m_blockLength) {
            // A read as large as the block goes straight into the caller's buffer.
            if (count - done >= kReadAheadMaximum) {
                const int32_t want = INT32_MAX - m_position < count - done ? INT32_MAX - m_position : count - done;
                if (want == 0) return done;
                int32_t result = m_ioFunctions->Seek(m_handle, m_position, 0);
                if (result >= 0 && result != m_position) result = ZAMPDF_ERR_SEEK;
                if (result >= 0) result = m_ioFunctions->Read(m_handle, out + done, want);
                if (result <= 0) return done > 0 ? done : result;
                if (result > want) result = want;
                done += result;
                m_position += result;
                continue;
            }
            int32_t result = refill();
            if (result <= 0) return done > 0 ? done : result;
            continue;
        }
        int32_t n = m_blockLength - static_cast<int32_t>(at);
        if (n > count - done) n = count - done;
        std::memcpy(out + done, m_block + at, static_cast<size_t>(n));
        done += n;
        m_position += n;
    }
    return done;
}

PdfXref::~PdfXref() = default;

int32_t PdfXref::sparseOffsetOf(int32_t objectNumber, int32_t& offset) const {
    auto it = m_sparse.find(objectNumber);
    if (it == m_sparse.end()) return ZAMPDF_ERR_FORMAT;
    offset = it->second;
    return 0;
}

bool PdfXref::growFlatFor(int32_t objectNumber) {
    if (objectNumber < 0) return false;
    const size_t wanted = static_cast<size_t>(objectNumber) + 1;
    if (wanted > 2 * size() + 1024) return false;
    m_flat.resize(wanted, 0);
    m_present.resize(wanted, 0);
    if (!m_flatCompressed.empty() || !m_compressed.empty()) m_flatCompressed.resize(wanted, PdfCompressedEntry{0, 0});
    // Sparse numbers the arrays now cover move into them.
    for (auto it = m_sparse.begin(); it != m_sparse.end() && it->first < static_cast<int32_t>(wanted);) {
        if (it->first < 0) {
            ++it;
            continue;
        }
        m_flat[static_cast<size_t>(it->first)] = it->second;
        m_present[static_cast<size_t>(it->first)] |= kHasOffset;
        ++m_flatCount;
        it = m_sparse.erase(it);
    }
    for (auto it = m_compressed.begin(); it != m_compressed.end() && it->first < static_cast<int32_t>(wanted);) {
        if (it->first < 0) {
            ++it;
            continue;
        }
        m_flatCompressed[static_cast<size_t>(it->first)] = it->second;
        m_present[static_cast<size_t>(it->first)] |= kHasCompressed;
        ++m_flatCompressedCount;
        it = m_compressed.erase(it);
    }
    return true;
}

int32_t& PdfXref::entry(int32_t objectNumber) {
    if (inFlat(objectNumber) || growFlatFor(objectNumber)) {
        const size_t index = static_cast<size_t>(objectNumber);
        if (!(m_present[index] & kHasOffset)) {
            m_present[index] |= kHasOffset;
            m_flat[index] = 0;
            ++m_flatCount;
        }
        return m_flat[index];
    }
    return m_sparse[objectNumber];
}

bool PdfXref::addIfAbsent(int32_t objectNumber, int32_t offset) {
    if (isCompressed(objectNumber)) return false;
    if (inFlat(objectNumber) || growFlatFor(objectNumber)) {
        const size_t index = static_cast<size_t>(objectNumber);
        if (m_present[index] & kHasOffset) return false;
        m_present[index] |= kHasOffset;
        m_flat[index] = offset;
        ++m_flatCount;
        return true;
    }
    return m_sparse.emplace(objectNumber, offset).second;
}

void PdfXref::setCompressed(int32_t objectNumber, const PdfCompressedEntry& entry) {
    if (inFlat(objectNumber) || growFlatFor(objectNumber)) {
        const size_t index = static_cast<size_t>(objectNumber);
        if (m_present[index] & kHasOffset) {
            m_flat[index] = 0;
            --m_flatCount;
        }
        if (m_flatCompressed.empty()) m_flatCompressed.resize(m_flat.size(), PdfCompressedEntry{0, 0});
        if (!(m_present[index] & kHasCompressed)) ++m_flatCompressedCount;
        m_present[index] = kHasCompressed;
        m_flatCompressed[index] = entry;
        return;
    }
    m_sparse.erase(objectNumber);
    m_compressed[objectNumber] = entry;
}

PdfXref::Entries PdfXref::entries() const {
    Entries all;
    all.reserve(m_flatCount + m_sparse.size());
    auto sparse = m_sparse.begin();
    for (; sparse != m_sparse.end() && sparse->first < 0; ++sparse) all.emplace_back(sparse->first, sparse->second);
    for (size_t n = 0; n < m_flat.size(); ++n) {
        if (m_present[n] & kHasOffset) all.emplace_back(static_cast<int32_t>(n), m_flat[n]);
    }
    for (; sparse != m_sparse.end(); ++sparse) all.emplace_back(sparse->first, sparse->second);
    return all;
}

void PdfXref::clear() {
    m_flat.clear();
    m_present.clear();
    m_flatCompressed.clear();
    m_flatCount = 0;
    m_flatCompressedCount = 0;
    m_sparse.clear();
    m_compressed.clear();
}

bool PdfXref::compressedEntry(int32_t objectNumber, PdfCompressedEntry& entry) const {
    if (inFlat(objectNumber)) {
        const size_t index = static_cast<size_t>(objectNumber);
        if (!(m_present[index] & kHasCompressed)) return false;
        entry = m_flatCompressed[index];
        return true;
    }
    auto it = m_compressed.find(objectNumber);
    if (it == m_compressed.end()) return false;
    entry = it->second;
    return true;
}

PdfCompressedObjects::~PdfCompressedObjects() = default;

PdfInfo::~PdfInfo() = default;


PdfDocument::PdfDocument(IOFuncs* ioFunctions) : m_file(ioFunctions) {
    m_file.setPdfDoc(this);
    m_info.setPdfDoc(this);
    m_xref.setPdfDoc(this);
    m_encrypt.setPdfDoc(this);
}
