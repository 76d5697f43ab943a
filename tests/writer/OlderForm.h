// Files of the writer's layout turned into its older form, whose tables list the numbers without
// an object in use at offset 0, whose creation date is a ctime text and whose page boxes and
// matrices are whole points: the fixtures of files written that way.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace writertest {

// A length written as a PDF number ("115.2", "-609.8824", "612") in whole points, its fraction
// cut off or, with roundUp, rounded up.
inline long WholePoints(const std::string& number, bool roundUp) {
    const size_t point = number.find('.');
    const long whole = std::strtol(number.c_str(), nullptr, 10);
    if (point == std::string::npos || !roundUp) return whole;
    return whole < 0 ? whole - 1 : whole + 1;
}

// The file in the older form of the same layout: numbers without an object listed in use at
// offset 0, date (a ctime text, its line feed included) as the creation date, boxes rounded up
// to whole points and the matrices' lengths cut down to them. The file is read from its start;
// each change that makes it longer or shorter moves what follows, and the offsets of the tables
// and of startxref, which all point back, move with it.
inline std::string OlderForm(const std::string& file, const std::string& date) {
    std::string out;
    std::vector<std::pair<size_t, long>> shifts;  // from this position of file on, this shift
    auto moved = [&](long at) {
        long shift = 0;
        for (const auto& s : shifts)
            if (s.first <= static_cast<size_t>(at)) shift = s.second;
        return at + shift;
    };
    // Replaces file[from, to) by text.
    size_t at = 0;
    auto replace = [&](size_t from, size_t to, const std::string& text) {
        out.append(file, at, from - at);
        out += text;
        at = to;
        const long shift = shifts.empty() ? 0 : shifts.back().second;
        shifts.emplace_back(to, shift + static_cast<long>(text.size()) - static_cast<long>(to - from));
    };
    const char* const kKeys[] = {"/CreationDate (", "/MediaBox [ 0 0 ", " cm\n/Im", "\nxref\n0 ", "startxref\n"};
    for (;;) {
        size_t next = std::string::npos;
        int key = -1;
        for (int k = 0; k < 5; ++k) {
            const size_t found = file.find(kKeys[k], at);
            if (found < next) next = found, key = k;
        }
        if (key < 0) break;
        const size_t start = next + std::strlen(kKeys[key]);
        if (key == 0) {  // the date
            const size_t end = file.find(')', start);
            replace(start, end, date);
        } else if (key == 1) {  // the box
            const size_t end = file.find(" ]", start);
            std::istringstream numbers(file.substr(start, end - start));
            std::string width, height;
            numbers >> width >> height;
            replace(start, end,
                    std::to_string(WholePoints(width, true)) + " " + std::to_string(WholePoints(height, true)));
        } else if (key == 2) {  // the matrix, and the length of the content it starts
            const size_t line = file.rfind("stream\n", next) + 7;
            std::istringstream numbers(file.substr(line, next - line));
            std::string older, number;
            while (numbers >> number) older += std::to_string(WholePoints(number, false)) + " ";
            older.pop_back();
            const long change = static_cast<long>(older.size()) - static_cast<long>(next - line);
            const size_t lengthLine = file.find(" 0 obj\n", file.find("endobj\n", next)) + 7;
            const size_t lengthEnd = file.find('\n', lengthLine);
            const long length = std::strtol(file.c_str() + lengthLine, nullptr, 10) + change;
            replace(line, next, older);
            replace(lengthLine, lengthEnd, std::to_string(length));
        } else if (key == 3) {  // the table
            const long size = std::strtol(file.c_str() + start, nullptr, 10);
            const size_t entries = file.find('\n', start) + 1;
            std::string table;
            for (long n = 0; n < size; ++n) {
                const char* entry = file.c_str() + entries + 20 * n;
                char text[21];
                if (n == 0) std::snprintf(text, sizeof(text), "%010d 65535 f \n", 0);
                else if (entry[17] == 'f') std::snprintf(text, sizeof(text), "%010d 00000 n \n", 0);
                else std::snprintf(text, sizeof(text), "%010ld 00000 n \n", moved(std::strtol(entry, nullptr, 10)));
                table += text;
            }
            replace(entries, entries + 20 * static_cast<size_t>(size), table);
        } else {  // the offset of the table
            const size_t end = file.find('\n', start);
            replace(start, end, std::to_string(moved(std::strtol(file.c_str() + start, nullptr, 10))));
        }
    }
    out.append(file, at, std::string::npos);
    return out;
}

}  // namespace writertest
