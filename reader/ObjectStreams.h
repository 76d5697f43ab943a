// The object streams of a document (/Type /ObjStm, PDF 1.5), decoded when one of their objects
// is first asked for and kept while room allows: the object parser reads compressed objects from
// the text this cache gives. A file cannot make us hold more than kMaxCachedBytes of decoded
// streams (nor one stream above kMaxStreamBytes); the stream used longest ago is dropped first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/PdfObjectStreamHeader.h"
#include "pdf/PdfDocument.h"
#include "reader/StreamData.h"

class ObjectStreamCache : public PdfCompressedObjects {
public:
    // The decoded data of one object stream.
    static constexpr size_t kMaxStreamBytes = size_t(8) << 20;
    // All streams kept, and how many.
    static constexpr size_t kMaxCachedBytes = size_t(32) << 20;
    static constexpr size_t kMaxCachedStreams = 16;

    // An object stream of an encrypted document is decrypted with its own object's cipher.
    explicit ObjectStreamCache(PdfDocument& document) : m_document(document) {}
    ~ObjectStreamCache() override;

    int32_t objectText(int32_t objectNumber, std::string& text) override;

    size_t cachedStreams() const { return m_streams.size(); }
    size_t cachedBytes() const { return m_bytes; }
    // Streams decoded so far, counting those decoded again after being dropped.
    int32_t loads() const { return m_loads; }

private:
    struct Stream {
        int32_t number = 0;
        std::string data;
        std::vector<ObjectStreamMember> members;   // by index
        std::vector<size_t> ends;                  // by index: where the next object starts
        size_t bytes() const { return data.size() + members.size() * (sizeof(ObjectStreamMember) + sizeof(size_t)); }
    };

    int32_t load(int32_t number, Stream& stream);

    PdfDocument& m_document;
    std::list<Stream> m_streams;   // most recently used first
    size_t m_bytes = 0;
    // Streams that could not be decoded: asking again gives the same error without the work.
    std::set<int32_t> m_failed;
    bool m_loading = false;
    int32_t m_loads = 0;
};
