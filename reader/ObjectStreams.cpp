#include "reader/ObjectStreams.h"

#include <algorithm>
#include <new>

#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/security/ObjectKeys.h"
#include "zampdf.h"

ObjectStreamCache::~ObjectStreamCache() = default;

int32_t ObjectStreamCache::objectText(int32_t objectNumber, std::string& text) {
    text.clear();
    PdfCompressedEntry entry{};
    if (!m_document.xref().compressedEntry(objectNumber, entry)) return ZAMPDF_ERR_FORMAT;
    // An object asked for while a stream is being loaded would be the stream's own /Length or a
    // stream inside a stream: neither may be in an object stream.
    if (m_loading) return ZAMPDF_ERR_FORMAT;

    auto it = std::find_if(m_streams.begin(), m_streams.end(),
                           [&](const Stream& s) { return s.number == entry.streamNumber; });
    if (it == m_streams.end()) {
        if (m_failed.count(entry.streamNumber)) return ZAMPDF_ERR_FORMAT;
        Stream loaded;
        m_loading = true;
        int32_t result = 0;
        try {
            result = load(entry.streamNumber, loaded);
        } catch (const std::bad_alloc&) {
            result = ZAMPDF_ERR_MEMORY;
        }
        m_loading = false;
        ++m_loads;
        if (result) {
            if (result != ZAMPDF_ERR_MEMORY) m_failed.insert(entry.streamNumber);
            return result;
        }
        m_streams.push_front(std::move(loaded));
        m_bytes += m_streams.front().bytes();
        // Drop the streams used longest ago; the one just loaded stays.
        while (m_streams.size() > 1 && (m_streams.size() > kMaxCachedStreams || m_bytes > kMaxCachedBytes)) {
            m_bytes -= m_streams.back().bytes();
            m_streams.pop_back();
        }
        it = m_streams.begin();
    } else if (it != m_streams.begin()) {
        m_streams.splice(m_streams.begin(), m_streams, it);
        it = m_streams.begin();
    }

    const Stream& stream = *it;
    if (entry.index < 0 || size_t(entry.index) >= stream.members.size()) return ZAMPDF_ERR_FORMAT;
    const ObjectStreamMember& member = stream.members[static_cast<size_t>(entry.index)];
    // The header must name the object the cross-reference entry puts at this index.
    if (member.objectNumber != objectNumber) return ZAMPDF_ERR_FORMAT;
    const size_t start = static_cast<size_t>(member.offset);
    text.assign(stream.data, start, stream.ends[static_cast<size_t>(entry.index)] - start);
    return 0;
}

int32_t ObjectStreamCache::load(int32_t number, Stream& stream) {
    stream.number = number;
    PdfObjectsParser parser(&m_document);
    // One level of references replaced: an indirect /Length becomes its number.
    parser.setDepth(1);
    const PdfStream* loaded = As<PdfStream>(parser.resolve(number));
    if (!loaded) return ZAMPDF_ERR_FORMAT;
    const PdfStream& objects = *loaded;
    std::string type;
    if (objects.getName("/Type", type) != 0 || type != "/ObjStm") return ZAMPDF_ERR_FORMAT;
    int32_t count = 0, first = 0;
    int32_t result = ReadObjectStreamLayout(objects, count, first);
    if (result) return result;

    const ObjectCipher cipher = CipherOf(m_document.encrypt(), number, CipherTarget::kStream);
    result = ReadStreamData(m_document.file(), objects, objects.getLength(), cipher, kMaxStreamBytes, stream.data);
    if (result) return result;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.data.data());
    result = ParseObjectStreamHeader(data, stream.data.size(), count, first, stream.members);
    if (result) return result;

    // An object runs from its offset to the next offset of the stream, or to the end.
    std::vector<size_t> offsets;
    offsets.reserve(stream.members.size());
    for (const ObjectStreamMember& member : stream.members) offsets.push_back(static_cast<size_t>(member.offset));
    std::sort(offsets.begin(), offsets.end());
    stream.ends.reserve(stream.members.size());
    for (const ObjectStreamMember& member : stream.members) {
        auto next = std::upper_bound(offsets.begin(), offsets.end(), static_cast<size_t>(member.offset));
        stream.ends.push_back(next == offsets.end() ? stream.data.size() : *next);
    }
    return 0;
}
