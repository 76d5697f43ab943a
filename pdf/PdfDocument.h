// The document object of a handle: the file, the information strings, the cross-reference map
// and the security state. Shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/PdfEncrypt.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfUnit.h"
#include "support/PasswordText.h"
#include "zampdf.h"

struct IOFuncs;

// The byte source of the document: reads and seeks go straight to the handle's I/O table and do
// not touch the handle's tracked position.
//
// While a read-ahead is on (see PdfReadAhead), reads are served from a block of the file read in
// one piece: the objects a document open or a page open loads lie close together, and their
// many small reads then cost one seek and one read of the table per block instead of one each.
// The block holds 4 KiB behind the position and doubles, up to 64 KiB, while the reads keep
// landing in it or at most 4 KiB behind it, so that objects far apart (pages between large images) do not pull
// in the bytes between them. Nothing may write the file while a read-ahead is on: the block
// would go stale. Where the table stands after a read is then not told: callers seek first.
class PdfFile : public PdfUnit {
public:
    static constexpr int32_t kReadAheadMinimum = 4096;
    static constexpr int32_t kReadAheadMaximum = 65536;

    explicit PdfFile(IOFuncs* ioFunctions);
    ~PdfFile() override;

    virtual int32_t read(void* buffer, int32_t count);
    // Never called by the driver: the file is only read through this unit.
    virtual int32_t write(const void* buffer, int32_t count);
    virtual int32_t seek(int32_t offset, int32_t origin);

    int32_t setHandle(int32_t handle);
    int32_t handle() const { return m_handle; }
    IOFuncs* ioFunctions() const { return m_ioFunctions; }

    // Read-ahead on (nested calls count): 0, or ZAMPDF_ERR_MEMORY when its block cannot be had
    // (the read-ahead is then off). endReadAhead frees the block with the last end; the table
    // then stands anywhere.
    int32_t beginReadAhead();
    void endReadAhead();
    bool readingAhead() const { return m_block != nullptr; }

private:
    // A read while the read-ahead is on: from the block, refilled at the position when it lacks it.
    int32_t readAhead(void* buffer, int32_t count);
    // Reads the block at the position: its size, 0 at the end of the file, or the table's error.
    int32_t refill();

    IOFuncs* m_ioFunctions;
    int32_t m_handle = -1;

    int32_t m_readAheadDepth = 0;
    // kReadAheadMaximum + kReadAheadMinimum bytes while the read-ahead is on: a block starts up to
    // kReadAheadMinimum - 1 bytes before the position.
    uint8_t* m_block = nullptr;
    int32_t m_blockStart = 0;     // file offset of m_block[0]
    int32_t m_blockLength = 0;    // bytes held; 0: nothing held
    int32_t m_readSize = kReadAheadMinimum;
    int32_t m_position = 0;       // where the next read starts, once m_positionKnown
    bool m_positionKnown = false;
};

// Keeps the read-ahead of a file on while it lives; result() tells whether it could be turned on.
class PdfReadAhead {
public:
    explicit PdfReadAhead(PdfFile& file) : m_file(file), m_result(file.beginReadAhead()) {}
    ~PdfReadAhead() {
        if (m_result == 0) m_file.endReadAhead();
    }
    PdfReadAhead(const PdfReadAhead&) = delete;
    PdfReadAhead& operator=(const PdfReadAhead&) = delete;
    int32_t result() const { return m_result; }

private:
    PdfFile& m_file;
    int32_t m_result;
};

// Where an object kept in an object stream (PDF 1.5) is: the stream's object number and the
// object's index in it.
struct PdfCompressedEntry {
    int32_t streamNumber;
    int32_t index;
};

// Object number to byte offset of the object's header; a free entry read from a file has offset 0.
// Objects of object streams have a compressed entry instead of an offset.
//
// Offsets and compressed entries live in flat arrays indexed by object number, as long as the
// numbers are dense (a number joins the arrays when it lies below twice the entries held, plus a
// margin); a number far beyond them, or a negative one, goes to sparse maps instead, so a hostile
// number cannot make the arrays large. The sparse numbers always lie outside the arrays' range.
// A number may hold an offset and a compressed entry at once (entry() makes an offset whatever
// else the number has); each question asks after its own kind.
class PdfXref : public PdfUnit {
public:
    ~PdfXref() override;

    // An offset or a compressed entry.
    bool contains(int32_t objectNumber) const {
        if (inFlat(objectNumber)) return m_present[static_cast<size_t>(objectNumber)] != 0;
        return (!m_sparse.empty() && m_sparse.count(objectNumber) != 0) ||
               (!m_compressed.empty() && m_compressed.count(objectNumber) != 0);
    }
    // 0 with the offset; ZAMPDF_ERR_FORMAT for a number without one (a compressed object has none).
    int32_t offsetOf(int32_t objectNumber, int32_t& offset) const {
        if (inFlat(objectNumber)) {
            const size_t index = static_cast<size_t>(objectNumber);
            if (!(m_present[index] & kHasOffset)) return ZAMPDF_ERR_FORMAT;
            offset = m_flat[index];
            return 0;
        }
        return sparseOffsetOf(objectNumber, offset);
    }
    // The offset of the number, entered as 0 when it has none. The reference holds until the next
    // entry is made.
    int32_t& entry(int32_t objectNumber);
    // Enters the offset for a number without an entry (an offset or a compressed one); false,
    // changing nothing, when it has one.
    bool addIfAbsent(int32_t objectNumber, int32_t offset);
    size_t size() const { return m_flatCount + m_sparse.size() + m_flatCompressedCount + m_compressed.size(); }

    // A compressed entry replaces an offset of the same number.
    void setCompressed(int32_t objectNumber, const PdfCompressedEntry& entry);
    bool compressedEntry(int32_t objectNumber, PdfCompressedEntry& entry) const;
    bool isCompressed(int32_t objectNumber) const {
        if (inFlat(objectNumber)) return (m_present[static_cast<size_t>(objectNumber)] & kHasCompressed) != 0;
        return !m_compressed.empty() && m_compressed.count(objectNumber) != 0;
    }

    // The offsets only, as (number, offset) pairs in ascending order of number.
    using Entries = std::vector<std::pair<int32_t, int32_t>>;
    Entries entries() const;
    void clear();

private:
    // The bits of m_present.
    static constexpr uint8_t kHasOffset = 1;
    static constexpr uint8_t kHasCompressed = 2;

    bool inFlat(int32_t objectNumber) const {
        return objectNumber >= 0 && static_cast<size_t>(objectNumber) < m_flat.size();
    }
    int32_t sparseOffsetOf(int32_t objectNumber, int32_t& offset) const;
    // Makes room in the arrays for the number when it is dense enough; false when it is not.
    bool growFlatFor(int32_t objectNumber);

    std::vector<int32_t> m_flat;
    std::vector<uint8_t> m_present;  // kHasOffset and kHasCompressed of each number of m_flat
    // As long as m_flat once a compressed entry lies in its range, empty before.
    std::vector<PdfCompressedEntry> m_flatCompressed;
    size_t m_flatCount = 0;            // offsets in m_flat
    size_t m_flatCompressedCount = 0;  // compressed entries in m_flatCompressed
    std::map<int32_t, int32_t> m_sparse;
    std::map<int32_t, PdfCompressedEntry> m_compressed;
};

// The text of objects stored in object streams, for the object parser: the streams are decoded
// and kept by the reader, which knows their filters and encryption.
class PdfCompressedObjects {
public:
    PdfCompressedObjects() = default;
    PdfCompressedObjects(const PdfCompressedObjects&) = delete;
    PdfCompressedObjects& operator=(const PdfCompressedObjects&) = delete;
    virtual ~PdfCompressedObjects();

    // 0 with the bytes of compressed object n (from its offset to the next object's), or
    // ZAMPDF_ERR_FORMAT when they cannot be had: no compressed entry, a stream that cannot be read
    // or decoded, an index the stream does not hold, or a stream that is being loaded itself;
    // ZAMPDF_ERR_MEMORY when memory runs out.
    virtual int32_t objectText(int32_t objectNumber, std::string& text) = 0;
};

class PdfInfo : public PdfUnit {
public:
    ~PdfInfo() override;

    const std::string& title() const { return m_title; }
    const std::string& author() const { return m_author; }
    const std::string& subject() const { return m_subject; }
    const std::string& creator() const { return m_creator; }
    const std::string& producer() const { return m_producer; }
    const std::string& keywords() const { return m_keywords; }
    void setTitle(const std::string& text) { m_title = text; }
    void setAuthor(const std::string& text) { m_author = text; }
    void setSubject(const std::string& text) { m_subject = text; }
    void setCreator(const std::string& text) { m_creator = text; }
    void setProducer(const std::string& text) { m_producer = text; }
    void setKeywords(const std::string& text) { m_keywords = text; }

private:
    std::string m_title;
    std::string m_author;
    std::string m_subject;
    std::string m_creator;
    std::string m_producer;
    std::string m_keywords;
};

// What page opens read of a /Pages node for the attributes its pages inherit: its /Parent and
// copies of its /Resources, /MediaBox, /CropBox and /Rotate, so that the pages under one node,
// however many kids it lists, parse it once.
struct PdfNodeAttributes {
    int32_t parent = -1;  // object number of /Parent, -1 without one
    std::map<std::string, std::unique_ptr<PdfObject>> values;
};

class PdfDocument {
public:
    explicit PdfDocument(IOFuncs* ioFunctions);
    ~PdfDocument() { WipeText(m_password); }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    PdfFile& file() { return m_file; }
    PdfInfo& info() { return m_info; }
    PdfXref& xref() { return m_xref; }
    PdfEncrypt& encrypt() { return m_encrypt; }
    // By node object number; grows with the page tree only.
    std::map<int32_t, PdfNodeAttributes>& nodeAttributes() { return m_nodeAttributes; }
    // Null until the reader has found object streams.
    PdfCompressedObjects* compressedObjects() const { return m_compressedObjects.get(); }
    void setCompressedObjects(std::unique_ptr<PdfCompressedObjects> objects) {
        m_compressedObjects = std::move(objects);
    }

    // Recovery reads past what the reading rules allow: a stream whose /Length does not end at
    // "endstream" is read to the "endstream" that follows its data. Off unless the host asks.
    bool recovery() const { return m_recovery; }
    void setRecovery(bool on) { m_recovery = on; }

    // In recovery an object whose header ("N G obj") does not stand at the offset the table gives
    // has the offset map rebuilt by scanning the file, once per document: the reader that loaded
    // the table installs the rebuild. rebuildAfterMiss is true when it ran now and succeeded, so
    // that the object is looked up again.
    void setRebuild(std::function<bool()> rebuild) { m_rebuild = std::move(rebuild); }
    bool rebuildAfterMiss() {
        if (!m_rebuild) return false;
        // Taken out first: a miss during the rebuild itself does not start another.
        std::function<bool()> rebuild = std::move(m_rebuild);
        m_rebuild = nullptr;
        m_rebuiltAfterMiss = rebuild();
        return m_rebuiltAfterMiss;
    }
    bool rebuiltAfterMiss() const { return m_rebuiltAfterMiss; }
    // The rebuild installed, handed to the caller (none is installed afterwards).
    std::function<bool()> takeRebuild() { return std::exchange(m_rebuild, nullptr); }

    // The password the host gave for this open, empty for none: held only while the open reads
    // the security state, then overwritten by forgetPassword.
    const std::string& password() const { return m_password; }
    void setPassword(const std::string& password) {
        WipeText(m_password);
        m_password = password;
    }
    void forgetPassword() { WipeText(m_password); }

    // Why the file could not be read, in words, as far as the reader knows: the first reason
    // noted since the last clear is kept, the innermost failure being noted first.
    const std::string& problem() const { return m_problem; }
    void noteProblem(const std::string& text) {
        if (m_problem.empty()) m_problem = text;
    }
    void clearProblem() { m_problem.clear(); }

private:
    // Constructed in this order and destroyed in reverse.
    PdfFile m_file;
    PdfInfo m_info;
    PdfXref m_xref;
    PdfEncrypt m_encrypt;
    // Holds no pointer into the units above.
    std::unique_ptr<PdfCompressedObjects> m_compressedObjects;
    std::map<int32_t, PdfNodeAttributes> m_nodeAttributes;
    bool m_recovery = false;
    std::function<bool()> m_rebuild;
    bool m_rebuiltAfterMiss = false;
    std::string m_password;
    std::string m_problem;
};
