// The object parser: turns tokens into PDF objects, at the current input position or by object
// number through the document's cross-reference map, replacing references by the objects they
// name to the depth the caller sets. Every object handed out at the top level belongs to the
// parser's store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfObjectStore.h"
#include "pdf/PdfTokenizer.h"

class PdfDocument;
class PdfObject;

class PdfObjectsParser : public PdfTokenizer {
public:
    // How deep arrays, dictionaries and replaced references may nest within one object; deeper
    // input makes the object null.
    static constexpr int32_t kMaxNesting = 256;
    // The work one top-level object may cost (bytes walked, 8 per token, 2048 per object loaded
    // by number); beyond it the object becomes null. Bounds inputs whose references fan out.
    static constexpr uint64_t kWorkLimit = uint64_t(8) << 20;

    explicit PdfObjectsParser(PdfDocument* document);
    // No buffer and an empty store; the same depth and document; token and kind copied.
    PdfObjectsParser(const PdfObjectsParser& other);
    ~PdfObjectsParser() override;

    // Levels of references replaced while reading: 0 none, n > 0 that many, -1 without limit.
    void setDepth(int32_t depth) { m_depth = depth; }
    int32_t getDepth() const { return m_depth; }
    PdfDocument& pdfDoc() const;

    // The object at the current position of the buffer; a PdfNullObject (number -1) when none
    // can be read. Never null; owned by the store.
    PdfObject* parseObject();
    // Indirect object n through the cross-reference map; a PdfNullObject numbered n when it
    // cannot be had. Never null; owned by the store. Replaces the buffer.
    PdfObject* resolve(int32_t objectNumber);
    // Destroys every object handed out so far.
    void clearStore() { m_store.clear(); }

    // Only the two tiny allocations made before reading (the placeholder and a store slot) can
    // throw std::bad_alloc out of parseObject and resolve; memory running out while an object is
    // read makes that object null.

protected:
    // The limits shared by the reads of one top-level object and the loads they spawn.
    // Numbers of the objects being loaded, outermost first: the first few in place, so that the
    // usual short chain costs no allocation.
    class LoadChain {
    public:
        void push(int32_t objectNumber) {
            if (m_size >= kInPlace) m_more.push_back(objectNumber);
            else m_inPlace[m_size] = objectNumber;
            ++m_size;
        }
        void pop() {
            --m_size;
            if (m_size >= kInPlace) m_more.pop_back();
        }
        bool contains(int32_t objectNumber) const {
            const size_t inPlace = m_size < kInPlace ? m_size : kInPlace;
            for (size_t i = 0; i < inPlace; ++i)
                if (m_inPlace[i] == objectNumber) return true;
            for (int32_t number : m_more)
                if (number == objectNumber) return true;
            return false;
        }

    private:
        static constexpr size_t kInPlace = 8;
        int32_t m_inPlace[kInPlace];
        size_t m_size = 0;
        std::vector<int32_t> m_more;
    };
    struct LoadScope {
        LoadChain chain;
        uint64_t workLeft = kWorkLimit;
    };
    // Opens a scope for the reads made while it lives, unless one is open already.
    class ScopeGuard {
    public:
        explicit ScopeGuard(PdfObjectsParser& parser);
        ~ScopeGuard();
        ScopeGuard(const ScopeGuard&) = delete;
        ScopeGuard& operator=(const ScopeGuard&) = delete;

    private:
        PdfObjectsParser& m_parser;
        LoadScope m_scope;
        bool m_owner = false;
    };

    // One object at the buffer's front: a new object the caller owns, or null. No exception.
    PdfObject* readObject();
    // A CR, a CR LF or an LF at the front is consumed (skipped tells how many bytes); false when
    // the input ends there or right behind it.
    bool skipEndOfLine(uint32_t* skipped = nullptr);

private:
    // The readers below throw std::bad_alloc when memory runs out; readObject catches it.
    std::unique_ptr<PdfObject> readNested();
    std::unique_ptr<PdfObject> readValueOrReference();
    std::unique_ptr<PdfObject> readString();
    std::unique_ptr<PdfObject> readName();
    std::unique_ptr<PdfObject> readArray();
    std::unique_ptr<PdfObject> readDictionaryOrStream();
    // Object n loaded through this parser's own new file buffer; never null.
    std::unique_ptr<PdfObject> loadIndirect(int32_t objectNumber);
    // Object n of an object stream, read from the text the document's compressed objects give;
    // never null.
    std::unique_ptr<PdfObject> loadCompressed(int32_t objectNumber);
    // Object n loaded by a fresh copy of this parser one level of depth down; never null.
    std::unique_ptr<PdfObject> replaceReference(int32_t objectNumber);
    // Consumes whitespace and a run up to the next whitespace or delimiter; false when the input
    // ends first.
    bool consumeRegularRun();
    // "objectNumber G obj" at the buffer's position, consumed.
    bool readsObjectHeader(int32_t objectNumber);
    bool isBeingLoaded(int32_t objectNumber) const;

    PdfObjectStore m_store;
    int32_t m_depth = -1;
    PdfDocument* m_pdfDoc;
    LoadScope* m_scope = nullptr;
    // The text of the compressed object being read, which the buffer points into.
    std::string m_objectText;
    // Nesting of the object being read, counted across the parsers that replace references.
    int32_t m_level = 0;
};
