// Builds PDF files for the tests: objects at known offsets, classic cross-reference
// sections (an update adds a section with /Prev) and the trailer, or the rows of a
// cross-reference stream and the data of an object stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pdffile {

// "n g obj\n" body "\nendobj\n".
inline std::string ObjectText(int number, const std::string& body, int generation = 0) {
    return std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
}

// The body of a stream object: a dictionary of these entries and /Length (the data's size unless
// given), then the data between "stream" and "endstream".
inline std::string StreamBody(const std::string& entries, const std::string& data, const std::string& length = "") {
    return "<< " + entries + " /Length " + (length.empty() ? std::to_string(data.size()) : length) + " >>\nstream\n" +
           data + "\nendstream";
}

// One entry of a cross-reference stream: its type and its two fields.
struct XrefEntry {
    int type;
    uint32_t second;
    uint32_t third;
};

// The entries as rows whose fields are of these widths in bytes, each field high byte first.
inline std::string XrefRows(const std::vector<XrefEntry>& entries, const std::vector<int>& widths = {1, 4, 2}) {
    std::string rows;
    for (const XrefEntry& entry : entries) {
        const uint32_t fields[] = {static_cast<uint32_t>(entry.type), entry.second, entry.third};
        for (size_t k = 0; k < 3; ++k)
            for (int shift = 8 * (widths[k] - 1); shift >= 0; shift -= 8) rows += static_cast<char>(fields[k] >> shift);
    }
    return rows;
}

// Where a cross-reference stream finds a compressed object: its object stream and its index there.
struct Compressed {
    int stream;
    int index;
};

// The data of an object stream (uncompressed) and its /First.
struct ObjectStreamData {
    std::string data;
    size_t first;
};

// An object stream's data for these (number, text) members: the header of numbers and offsets,
// each pair followed by a space, then each text followed by a newline.
inline ObjectStreamData ObjectStreamOf(const std::vector<std::pair<int, std::string>>& members) {
    std::string header, objects;
    for (const auto& member : members) {
        header += std::to_string(member.first) + " " + std::to_string(objects.size()) + " ";
        objects += member.second + "\n";
    }
    return {header + objects, header.size()};
}

class PdfFileBuilder {
public:
    explicit PdfFileBuilder(std::string header = "%PDF-1.4\n") : m_bytes(std::move(header)) {}

    // "n 0 obj\n" body "\nendobj\n" at the current end.
    PdfFileBuilder& object(int number, const std::string& body, int generation = 0) {
        m_offsets[number] = m_bytes.size();
        m_pending.push_back(number);
        m_generations[number] = generation;
        m_bytes += ObjectText(number, body, generation);
        return *this;
    }
    // An object holding a stream of these dictionary entries and data; its /Length the data's
    // size unless given.
    PdfFileBuilder& stream(int number, const std::string& entries, const std::string& data,
                           const std::string& length = "") {
        return object(number, StreamBody(entries, data, length));
    }
    PdfFileBuilder& raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    // Marks an object freed in the next section, its entry of this generation.
    PdfFileBuilder& free(int number, int generation = 0) {
        m_freed[number] = generation;
        return *this;
    }
    // Leaves an object added since the last section out of the next one (an object that only a
    // cross-reference stream lists).
    PdfFileBuilder& unlisted(int number) {
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), number), m_pending.end());
        return *this;
    }
    // Goes on after the bytes given to the constructor, a file whose last cross-reference section
    // lies at this offset: the next section is an update of it (with /Prev, without entry 0).
    PdfFileBuilder& after(size_t lastSection) {
        m_sections.push_back(lastSection);
        return *this;
    }

    // A cross-reference section for the objects added since the last one (with entry 0 in the
    // first), the trailer with these entries (and /Prev after the first section), startxref.
    PdfFileBuilder& section(const std::string& trailerEntries, int size = -1) {
        std::map<int, char> entries;
        if (m_sections.empty()) entries[0] = 'f';
        for (int n : m_pending) entries[n] = 'n';
        for (const auto& freed : m_freed) entries[freed.first] = 'f';
        const size_t table = m_bytes.size();
        m_bytes += "xref\n";
        for (auto it = entries.begin(); it != entries.end();) {
            auto end = it;
            int count = 0;
            while (end != entries.end() && end->first == it->first + count) {
                ++end;
                ++count;
            }
            m_bytes += std::to_string(it->first) + " " + std::to_string(count) + "\n";
            for (; it != end; ++it) {
                char line[32];
                const bool inUse = it->second == 'n';
                const int generation =
                    it->first == 0 ? 65535 : (inUse ? m_generations[it->first] : m_freed[it->first]);
                std::snprintf(line, sizeof(line), "%010zu %05d %c \n", inUse ? m_offsets[it->first] : size_t{0},
                              generation, it->second);
                m_bytes += line;
            }
        }
        int highest = 0;
        for (const auto& o : m_offsets) highest = std::max(highest, o.first);
        m_bytes += "trailer\n<< /Size " + std::to_string(size >= 0 ? size : highest + 1);
        if (!m_sections.empty()) m_bytes += " /Prev " + std::to_string(m_sections.back());
        m_bytes += " " + trailerEntries + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
        m_sections.push_back(table);
        m_pending.clear();
        m_freed.clear();
        return *this;
    }

    // "startxref", the offset and the end-of-file line.
    PdfFileBuilder& startxref(size_t offset) {
        m_bytes += "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
        return *this;
    }

    // The entries of a cross-reference stream for numbers 0 to size - 1: an object listed in
    // `compressed` in its object stream, one added at its offset, `self` (the stream that holds
    // the entries, about to be added) at the current end, any other free (entry 0 with
    // generation 65535).
    std::vector<XrefEntry> crossReferenceEntries(int size, const std::map<int, Compressed>& compressed = {},
                                                 int self = -1) const {
        std::vector<XrefEntry> entries;
        for (int n = 0; n < size; ++n) {
            const auto inStream = compressed.find(n);
            const auto atOffset = m_offsets.find(n);
            if (inStream != compressed.end()) {
                entries.push_back({2, static_cast<uint32_t>(inStream->second.stream),
                                   static_cast<uint32_t>(inStream->second.index)});
            } else if (n == self) {
                entries.push_back({1, static_cast<uint32_t>(m_bytes.size()), 0});
            } else if (atOffset != m_offsets.end()) {
                entries.push_back({1, static_cast<uint32_t>(atOffset->second), 0});
            } else {
                entries.push_back({0, 0, n == 0 ? 65535u : 0u});
            }
        }
        return entries;
    }
    // Those entries as rows of /W [1 4 2].
    std::string crossReferenceRows(int size, const std::map<int, Compressed>& compressed = {}, int self = -1) const {
        return XrefRows(crossReferenceEntries(size, compressed, self));
    }

    const std::string& bytes() const { return m_bytes; }
    size_t offsetOf(int number) const { return m_offsets.at(number); }
    // The offset of each object added, by number.
    const std::map<int, size_t>& offsets() const { return m_offsets; }
    size_t sectionOffset(size_t i) const { return m_sections.at(i); }

private:
    std::string m_bytes;
    std::map<int, size_t> m_offsets;
    std::map<int, int> m_generations;
    std::vector<int> m_pending;
    std::map<int, int> m_freed;  // number to generation
    std::vector<size_t> m_sections;
};

// A catalog (1), a root /Pages (2) and pages 3, 4, ... each with one image XObject (numbered
// from 100, or after the pages when they reach it) and the given producer in /Info (50, or after
// the images when the pages reach it).
inline PdfFileBuilder FlatFile(int pages, const std::string& producer = "Other producer") {
    PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    file.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                       " /MediaBox [0 0 612 792] >>");
    const int images = pages + 3 > 100 ? pages + 3 : 100;
    for (int i = 0; i < pages; ++i)
        file.object(3 + i, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im0 " +
                               std::to_string(images + i) + " 0 R >> >> >>");
    for (int i = 0; i < pages; ++i) file.object(images + i, "<< /Type /XObject /Subtype /Image /Length 0 >>\nstream\n\nendstream");
    file.object(pages + 3 > 50 ? images + pages : 50, "<< /Title (A title) /Producer (" + producer + ") >>");
    return file;
}

}  // namespace pdffile
