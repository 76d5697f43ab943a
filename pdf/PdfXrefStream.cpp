#include "pdf/PdfXrefStream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "zampdf.h"

namespace {

bool LayoutValid(const int32_t widths[3], const std::vector<XrefSubsection>& subsections) {
    int32_t sum = 0;
    for (int k = 0; k < 3; ++k) {
        if (widths[k] < 0 || widths[k] > kXrefStreamMaxFieldWidth) return false;
        sum += widths[k];
    }
    // Rows of no bytes would let a file describe millions of entries with no data.
    if (sum == 0) return false;
    int64_t total = 0;
    for (const XrefSubsection& subsection : subsections) {
        if (subsection.first < 0 || subsection.count < 0) return false;
        if (int64_t(subsection.first) + subsection.count > kXrefStreamObjectLimit) return false;
        total += subsection.count;
        if (total > kXrefStreamObjectLimit) return false;
    }
    return true;
}

// The big-endian value of a field of width bytes.
uint64_t FieldValue(const uint8_t* field, int32_t width) {
    uint64_t value = 0;
    for (int32_t i = 0; i < width; ++i) value = (value << 8) | field[i];
    return value;
}

}  // namespace

int32_t ReadXrefStreamLayout(const PdfDictionary& dictionary, int32_t widths[3], std::vector<XrefSubsection>& subsections) {
    subsections.clear();
    // Direct integers only: reals and keywords are refused rather than read by their leading
    // digits.
    const PdfArray* w = As<PdfArray>(dictionary.find("/W"));
    if (!w) return ZAMPDF_ERR_FORMAT;
    const PdfArray& wArray = *w;
    if (wArray.getSize() != 3) return ZAMPDF_ERR_FORMAT;
    for (size_t k = 0; k < 3; ++k) {
        if (!ReadInteger(wArray.getAt(k), widths[k])) return ZAMPDF_ERR_FORMAT;
    }

    int32_t size = 0;
    if (!ReadInteger(dictionary.find("/Size"), size) || size < 0 || size > kXrefStreamObjectLimit) {
        return ZAMPDF_ERR_FORMAT;
    }
    const PdfObject* index = dictionary.find("/Index");
    if (!index) {
        subsections.push_back({0, size});
    } else {
        const PdfArray* indexEntry = As<PdfArray>(index);
        if (!indexEntry) return ZAMPDF_ERR_FORMAT;
        const PdfArray& indexArray = *indexEntry;
        if (indexArray.getSize() % 2 != 0) return ZAMPDF_ERR_FORMAT;
        subsections.reserve(indexArray.getSize() / 2);
        for (size_t k = 0; k < indexArray.getSize(); k += 2) {
            XrefSubsection subsection{};
            if (!ReadInteger(indexArray.getAt(k), subsection.first) ||
                !ReadInteger(indexArray.getAt(k + 1), subsection.count)) {
                return ZAMPDF_ERR_FORMAT;
            }
            subsections.push_back(subsection);
        }
    }
    return LayoutValid(widths, subsections) ? 0 : ZAMPDF_ERR_FORMAT;
}

int32_t PdfXrefStreamDecoder::init(const int32_t widths[3], const std::vector<XrefSubsection>& subsections) {
    m_total = m_delivered = m_subsection = 0;
    m_inSubsection = m_filled = 0;
    m_subsections.clear();
    m_error = 0;
    m_ready = false;
    if (!LayoutValid(widths, subsections)) {
        m_error = ZAMPDF_ERR_FORMAT;
        return m_error;
    }
    std::copy(widths, widths + 3, m_widths);
    m_rowLength = widths[0] + widths[1] + widths[2];
    m_subsections = subsections;
    for (const XrefSubsection& subsection : subsections) m_total += static_cast<size_t>(subsection.count);
    m_ready = true;
    return 0;
}

int32_t PdfXrefStreamDecoder::feed(const uint8_t* data, size_t length, EntrySink sink, void* context) {
    if (!m_ready) return ZAMPDF_ERR_FORMAT;
    if (m_error) return m_error;
    while (length > 0 && m_delivered < m_total) {
        size_t count = std::min(length, static_cast<size_t>(m_rowLength - m_filled));
        std::memcpy(m_row + m_filled, data, count);
        m_filled += static_cast<int32_t>(count);
        data += count;
        length -= count;
        if (m_filled < m_rowLength) break;
        m_filled = 0;
        int32_t result = deliverRow(sink, context);
        if (result) {
            m_error = result;
            return result;
        }
    }
    return 0;
}

int32_t PdfXrefStreamDecoder::deliverRow(EntrySink sink, void* context) {
    while (m_inSubsection >= m_subsections[m_subsection].count) {
        ++m_subsection;
        m_inSubsection = 0;
    }
    const uint8_t* field = m_row;
    uint64_t type = m_widths[0] ? FieldValue(field, m_widths[0]) : uint64_t(kXrefEntryInUse);
    field += m_widths[0];
    uint64_t second = FieldValue(field, m_widths[1]);
    field += m_widths[1];
    uint64_t third = FieldValue(field, m_widths[2]);

    XrefStreamEntry entry{};
    entry.objectNumber = m_subsections[m_subsection].first + m_inSubsection;
    switch (type) {
    case kXrefEntryFree:
        // The next free object number and the generation of a free entry are not used.
        entry.type = kXrefEntryFree;
        break;
    case kXrefEntryInUse:
        if (second > uint64_t(INT32_MAX) || third > 65535) return ZAMPDF_ERR_FORMAT;
        entry.type = kXrefEntryInUse;
        entry.offset = static_cast<int32_t>(second);
        entry.generation = static_cast<int32_t>(third);
        break;
    case kXrefEntryCompressed:
        // Objects in an object stream have generation 0; the stream itself is an ordinary
        // object, so object 0 (the head of the free list) cannot be one.
        if (second == 0 || second >= uint64_t(kXrefStreamObjectLimit) || third >= uint64_t(kXrefStreamObjectLimit)) {
            return ZAMPDF_ERR_FORMAT;
        }
        entry.type = kXrefEntryCompressed;
        entry.streamNumber = static_cast<int32_t>(second);
        entry.streamIndex = static_cast<int32_t>(third);
        break;
    default:
        entry.type = kXrefEntryNull;
        break;
    }
    ++m_inSubsection;
    ++m_delivered;
    return sink ? sink(context, entry) : 0;
}

int32_t PdfXrefStreamDecoder::finish() const {
    if (!m_ready || m_error) return m_error ? m_error : ZAMPDF_ERR_FORMAT;
    return m_delivered == m_total ? 0 : ZAMPDF_ERR_FORMAT;
}
