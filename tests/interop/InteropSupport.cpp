/*
 * Runs the external tools through the shell, turns what they print or draw into structs and 8-bit
 * rasters, and reads a PDF page by page through the driver's own calls, so that tests can hold one
 * result against the other. The functions that call a tool go through RunCommand, with file names
 * passed through Quote, and work from the exit code and text it returns. Pictures travel as
 * Raster, rows from the top and without padding; an empty one stands for a failed read or
 * rendering, and Compare reports it as not the same size. ReadThroughDriver calls PageDataSize
 * before it reads a page and ExpectToldSizeDelivered afterwards.
 */
#include "InteropSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "DocumentProbe.h"
#include "zampdf.h"

namespace interop {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zampdf-interop-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable copy that ends in a
    // zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    m_path = name.data();
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports a failed removal there instead of throwing, which
    // would end the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string Quote(const std::string& argument) {
    std::string quoted = "'";
    // Inside single quotes the shell takes every character literally except the quote itself. Each
    // quote in the argument therefore closes the string, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'. An empty argument becomes '' and still counts as one.
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string Zampdf() { return std::string(ZAMPDF_BIN_DIR) + "/zampdf"; }

RunResult RunCommand(const std::string& command) {
    // A directory for each run keeps the output files of different runs apart. It is removed on
    // return, so both files are read into the result before that.
    ScratchDir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    RunResult result;
    // The parentheses make the redirections cover the whole command line, also when it is a
    // pipeline or several commands.
    int status = std::system(("(" + command + ") >" + Quote(out) + " 2>" + Quote(err)).c_str());
    // system returns a wait status, from which the exit code has to be unpacked. A shell that
    // could not be started or was ended by a signal gives -1; a program the shell cannot find
    // gives its usual 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto bytes = ReadBytes(out);
    result.out.assign(bytes.begin(), bytes.end());
    bytes = ReadBytes(err);
    result.err.assign(bytes.begin(), bytes.end());
    return result;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Raster ReadPnm(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The raster's fields are filled in only after the format and length checks, so each early
    // return gives width 0 and no pixels.
    Raster raster;
    size_t at = 0;
    // Skips white space and comments, which run from # to the end of the line, then reads decimal
    // digits. It leaves at on the first byte after the number and returns false when no digit is
    // found.
    auto number = [&](int* value) {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else
                ++at;
        }
        if (at >= bytes.size() || !std::isdigit(bytes[at])) return false;
        *value = 0;
        while (at < bytes.size() && std::isdigit(bytes[at])) *value = *value * 10 + (bytes[at++] - '0');
        return true;
    };
    if (bytes.size() < 3 || bytes[0] != 'P') return raster;
    const char format = static_cast<char>(bytes[1]);
    at = 2;
    // A P4 header has no maxval, so max is read for the other formats only.
    int width = 0, height = 0, max = 1;
    if (!number(&width) || !number(&height)) return raster;
    if (format != '4' && !number(&max)) return raster;
    // Exactly one white space byte ends the header. Skipping more would swallow pixels whose
    // values happen to be white space, such as 10 or 32.
    ++at;
    if (format == '4') {
        // P4 rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes, the last
        // six bits unused.
        size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        if (bytes.size() - at < rowBytes * height) return raster;
        raster.width = width;
        raster.height = height;
        raster.channels = 1;
        raster.pixels.resize(static_cast<size_t>(width) * height);
        // The leftmost pixel is the highest bit, and a set bit is black. Column 10 is read from
        // byte 1 with a shift of 7 - 2 = 5.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                raster.pixels[static_cast<size_t>(y) * width + x] =
                    (bytes[at + rowBytes * y + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        return raster;
    }
    // Samples with a maxval above 255 take two bytes each and smaller ones would need scaling, so
    // both are refused. A file from WriteDeepPnm therefore reads as empty.
    if ((format != '5' && format != '6') || max != 255) return raster;
    int channels = format == '6' ? 3 : 1;
    size_t size = static_cast<size_t>(width) * height * channels;
    if (bytes.size() - at < size) return raster;
    raster.width = width;
    raster.height = height;
    raster.channels = channels;
    raster.pixels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return raster;
}

void WritePnm(const std::string& path, const Raster& raster, bool bilevel) {
    std::ostringstream header;
    std::vector<uint8_t> bytes;
    if (bilevel) {
        header << "P4\n" << raster.width << " " << raster.height << "\n";
        size_t rowBytes = (static_cast<size_t>(raster.width) + 7) / 8;
        std::string text = header.str();
        bytes.assign(text.begin(), text.end());
        // A clear bit is white, so starting from zeros only the black pixels need setting, and the
        // padding bits stay 0.
        std::vector<uint8_t> rows(rowBytes * raster.height, 0);
        // Only the first channel decides: an RGB pixel with red 0 is written black whatever its
        // green and blue. Column 10 sets 0x80 >> 2 = 0x20 in byte 1.
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x)
                if (raster.at(x, y)[0] == 0) rows[rowBytes * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        bytes.insert(bytes.end(), rows.begin(), rows.end());
    } else {
        header << (raster.channels == 3 ? "P6\n" : "P5\n") << raster.width << " " << raster.height << "\n255\n";
        std::string text = header.str();
        bytes.assign(text.begin(), text.end());
        bytes.insert(bytes.end(), raster.pixels.begin(), raster.pixels.end());
    }
    WriteBytes(path, bytes);
}

Raster ToRgb(const Raster& raster) {
    // Three-channel input is returned unchanged; otherwise each sample is taken as a gray pixel
    // and repeated three times.
    if (raster.channels == 3) return raster;
    Raster rgb;
    rgb.width = raster.width;
    rgb.height = raster.height;
    rgb.channels = 3;
    rgb.pixels.reserve(raster.pixels.size() * 3);
    for (uint8_t value : raster.pixels) rgb.pixels.insert(rgb.pixels.end(), {value, value, value});
    return rgb;
}

Raster Oriented(const Raster& stored, int orientation) {
    // Orientations 5 to 8 exchange rows and columns, so the shown picture swaps width and height.
    const bool turned = orientation >= 5;
    Raster shown;
    shown.width = turned ? stored.height : stored.width;
    shown.height = turned ? stored.width : stored.height;
    shown.channels = stored.channels;
    shown.pixels.resize(stored.pixels.size());
    const int W = stored.width, H = stored.height;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int x = c, y = r;  // where stored row r, column c is shown
            // For a stored picture 3 wide and 2 high, orientation 6 puts the first pixel at x = 2
            // - 1 - 0 = 1, y = 0, the top right of a picture 2 wide and 3 high: a quarter turn
            // clockwise. Orientation 8 puts it at x = 0, y = 2, the bottom left. Value 1 and
            // values outside 2 to 8 leave it in place.
            switch (orientation) {
            case 2: x = W - 1 - c; break;
            case 3: x = W - 1 - c, y = H - 1 - r; break;
            case 4: y = H - 1 - r; break;
            case 5: x = r, y = c; break;
            case 6: x = H - 1 - r, y = c; break;
            case 7: x = H - 1 - r, y = W - 1 - c; break;
            case 8: x = r, y = W - 1 - c; break;
            default: break;
            }
            // The mapping is one to one, so each pixel of the shown picture is written exactly
            // once.
            std::memcpy(shown.at(x, y), stored.at(c, r), static_cast<size_t>(stored.channels));
        }
    return shown;
}

Raster Pattern(int width, int height, int channels, int salt) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.channels = channels;
    raster.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = raster.at(x, y);
            // Cells of 16 x 16 pixels are flat along every third diagonal, and salt moves the
            // diagonals. With salt 0, the first and fourth cells of the top row are flat and the
            // two between them hold gradients.
            bool block = ((x / 16) + (y / 16) + salt) % 3 == 0;
            for (int c = 0; c < channels; ++c) {
                // With salt 1 a flat cell has the channel values 37, 127 and 217. Gradients wrap
                // at 256, which adds hard edges, and their slopes differ by channel: channel 0
                // rises by 3 across and 5 down, channel 2 by 5 and 3, so exchanged channels show.
                int value = block ? (c * 90 + salt * 37) % 256 : (x * (3 + c) + y * (5 - c) + salt * 11) % 256;
                // One column and one row are inverted off the centre, which helps mirrored or
                // turned pictures to differ.
                if (x == width / 3 || y == height / 4) value = 255 - value;
                p[c] = static_cast<uint8_t>(value);
            }
        }
    return raster;
}

void WriteDeepPnm(const std::string& path, int width, int height, int channels) {
    std::string text = std::string(channels == 1 ? "P5" : "P6") + " " + std::to_string(width) + " " +
                       std::to_string(height) + " 65535\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < channels; ++k) {
                // At x = 1, y = 0 the first channel is 1031, or 0x0407, written as the bytes 04
                // 07.
                const uint32_t value = (static_cast<uint32_t>(x) * 1031u + static_cast<uint32_t>(y) * 613u +
                                        static_cast<uint32_t>(k) * 20011u) % 65536u;
                bytes.push_back(static_cast<uint8_t>(value >> 8));
                bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            }
        }
    }
    WriteBytes(path, bytes);
}

Difference Compare(const Raster& a, const Raster& b) {
    Difference d;
    // Both sides become RGB first, so a gray picture equals an RGB one whose three channels repeat
    // its values.
    Raster x = ToRgb(a), y = ToRgb(b);
    // On a mismatch largest and mean stay 0, so they mean something only when sameSize is true.
    // Two empty rasters count as a mismatch too.
    if (x.width != y.width || x.height != y.height || x.pixels.size() != y.pixels.size() || x.pixels.empty()) return d;
    d.sameSize = true;
    double sum = 0;
    for (size_t i = 0; i < x.pixels.size(); ++i) {
        int diff = std::abs(static_cast<int>(x.pixels[i]) - static_cast<int>(y.pixels[i]));
        d.largest = std::max(d.largest, diff);
        sum += diff;
    }
    // The mean is over samples, not pixels: in a 10 x 10 picture, one channel of one pixel off by
    // 30 gives 30 / 300 = 0.1.
    d.mean = sum / static_cast<double>(x.pixels.size());
    return d;
}

bool QpdfAccepts(const std::string& pdf, std::string* report) {
    RunResult result = RunCommand("qpdf --check " + Quote(pdf));
    *report = result.out + result.err;
    // The closing message is required besides the exit code, so a run that printed nothing is not
    // taken for acceptance.
    return result.exitCode == 0 && report->find("WARNING") == std::string::npos &&
           report->find("No syntax or stream encoding errors found") != std::string::npos;
}

bool PythonReadersAccept(const std::string& pdf, int pages, std::string* report) {
    // pypdf in its strict mode and pikepdf (qpdf's library) each open the file, count its pages
    // and turn its /CreationDate into a date; both print the date in ISO form.
    static const char kScript[] =
        "import sys, pypdf, pikepdf\n"
        "from pikepdf.models.metadata import decode_pdf_date\n"
        "reader = pypdf.PdfReader(sys.argv[1], strict=True)\n"
        "print('pypdf', len(reader.pages), reader.metadata.creation_date.isoformat())\n"
        "with pikepdf.open(sys.argv[1]) as pdf:\n"
        "    print('pikepdf', len(pdf.pages), decode_pdf_date(str(pdf.docinfo['/CreationDate'])).isoformat())\n";
    // -W error turns Python warnings into exceptions, so a warning from either library normally
    // ends the script with a failure.
    RunResult result = RunCommand("/usr/bin/python3 -W error -c " + Quote(kScript) + " " + Quote(pdf));
    *report = result.out + result.err;
    std::istringstream lines(result.out);
    std::string name, date, firstDate;
    int count = 0, seen = 0;
    while (lines >> name >> count >> date) {
        // An ISO date with its time to the second has at least 19 characters, as in
        // 2001-02-03T04:05:06. The date is compared from the second line on, once there is one to
        // compare with.
        if (count != pages || date.size() < 19 || (seen && date != firstDate)) return false;
        firstDate = date;
        ++seen;
    }
    // Two lines must have been read, one from each library; a script that stops after pypdf leaves
    // seen at 1.
    return result.exitCode == 0 && seen == 2 && result.err.empty();
}

std::vector<ListedImage> PdfImagesList(const std::string& pdf) {
    std::vector<ListedImage> images;
    RunResult result = RunCommand("pdfimages -list " + Quote(pdf));
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        // An inline image has "[inline]" in the two columns of the object and its generation.
        const size_t inlineColumn = line.find("[inline]");
        // Two zeros keep the number of columns the same, so the fields after them still line up
        // and the object number reads as 0.
        if (inlineColumn != std::string::npos) line.replace(inlineColumn, 8, "0 0");
        std::istringstream fields(line);
        ListedImage image;
        int number = 0;
        std::string interpolate;
        int generation = 0;
        // The heading and the dashed line have no number in the first column, so they fail here
        // and are skipped.
        if (!(fields >> image.page >> number >> image.type >> image.width >> image.height >> image.colour >>
              image.components >> image.bits >> image.encoding))
            continue;
        // An image whose later columns cannot be read is still listed, with object 0.
        if (!(fields >> interpolate >> image.object >> generation >> image.xPpi >> image.yPpi)) image.object = 0;
        images.push_back(image);
    }
    return images;
}

std::vector<PageSize> PdfInfoPageSizes(const std::string& pdf) {
    std::vector<PageSize> sizes;
    // Given a page range, pdfinfo prints a numbered size line for each page, such as "Page    1
    // size: 612 x 792 pts". Without one it prints a single "Page size:" line, which the pattern
    // below does not match.
    RunResult result = RunCommand("pdfinfo -f 1 -l 100000 " + Quote(pdf));
    const std::regex size(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
    std::istringstream lines(result.out);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, size)) sizes.push_back({std::stod(match[1]), std::stod(match[2])});
    return sizes;
}

const char* RendererName(Renderer renderer) { return renderer == Renderer::kPoppler ? "pdftoppm" : "mutool"; }

Raster Render(const std::string& pdf, int page, int dpi, Renderer renderer, const std::string& scratch,
              int* unevenBlocks) {
    *unevenBlocks = 0;
    const int factor = renderer == Renderer::kPoppler ? 4 : 1;
    const std::string number = std::to_string(page), resolution = std::to_string(dpi * factor);
    // The name depends on the page number alone, so a later rendering of the same page into the
    // same directory replaces this one.
    std::string output = scratch + "/render-" + number;
    std::string command;
    if (renderer == Renderer::kPoppler) {
        command = "pdftoppm -aa no -aaVector no -r " + resolution + " -f " + number + " -l " + number +
                  " -singlefile " + Quote(pdf) + " " + Quote(output);
        // pdftoppm adds the extension itself, so it is appended only after the command is built;
        // mutool is given the full name.
        output += ".ppm";
    } else {
        output += ".ppm";
        command = "mutool draw -q -A 0 -c rgb -F pnm -r " + resolution + " -o " + Quote(output) + " " + Quote(pdf) +
                  " " + number;
    }
    RunResult result = RunCommand(command);
    if (result.exitCode != 0) return Raster();
    Raster drawn = ReadPnm(output);
    // MuPDF's page is returned as drawn, with *unevenBlocks still 0.
    if (factor == 1 || drawn.pixels.empty()) return drawn;
    Raster reduced;
    // Whole blocks only: a drawn width of 2451 gives 612 pixels, and the three columns left over
    // are dropped.
    reduced.width = drawn.width / factor;
    reduced.height = drawn.height / factor;
    reduced.channels = drawn.channels;
    reduced.pixels.resize(static_cast<size_t>(reduced.width) * reduced.height * reduced.channels);
    const size_t pixel = static_cast<size_t>(drawn.channels);
    for (int y = 0; y < reduced.height; ++y)
        for (int x = 0; x < reduced.width; ++x) {
            // With factor 4, pixel 5 of a row covers the drawn columns 20 to 23 and takes its
            // value from column 22.
            const uint8_t* sample = drawn.at(factor * x + factor / 2, factor * y + factor / 2);
            std::memcpy(reduced.at(x, y), sample, pixel);
            bool even = true;
            // Compares the block's pixels with the sample and stops at the first that differs, so
            // a block is counted once at most.
            for (int j = 0; j < factor && even; ++j)
                for (int i = 0; i < factor && even; ++i)
                    even = std::memcmp(drawn.at(factor * x + i, factor * y + j), sample, pixel) == 0;
            if (!even) ++*unevenBlocks;
        }
    return reduced;
}

int32_t PageDataSize(ZamPdfPage* page) {
    int32_t value = -2;
    ZamTag* tag = TagListFind(ZamPdfPageTags(page), ZAMPDF_TAG_DATA_SIZE);
    // A tag that is there but cannot be read also gives -2, which stays distinct from the -1 of a
    // page that tells no size.
    if (!tag || TagGetValue(tag, &value) < 0) return -2;
    return value;
}

void ExpectToldSizeDelivered(const std::string& where, int32_t dataSize, int32_t readError, size_t delivered) {
    EXPECT_GE(dataSize, -1) << where << ": no data size tag";
    // Both -1 and -2 end here, but -2 has already failed the expectation above.
    if (dataSize < 0) return;
    EXPECT_EQ(readError, ZAMPDF_ERR_NO_DATA) << where;
    EXPECT_EQ(static_cast<size_t>(dataSize), delivered) << where << ": the data size tag against the bytes read";
}

std::vector<DeliveredPage> ReadThroughDriver(const std::string& pdf, int32_t mode, const std::vector<int32_t>& tagIds,
                                             uint32_t seed, int32_t maxPiece, int32_t* openResult, int32_t lastPage) {
    std::vector<DeliveredPage> pages;
    ZamPdfDoc* document = nullptr;
    *openResult = ZamPdfNew(&document);
    if (*openResult != 0) return pages;
    ZamTagList* tags = ZamPdfDocTags(document);
    // The file name, open flags and image mode are set before the open, which is the call they are
    // meant for.
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, pdf.c_str());
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_IMAGE_MODE), mode);
    *openResult = ZamPdfDocOpen(document);
    if (*openResult == 0) {
        // One generator serves all pages, so the same seed and calls repeat the same piece sizes,
        // and a page's sizes depend on the reads of the pages before it.
        std::mt19937 sizes(seed);
        std::vector<char> buffer(static_cast<size_t>(maxPiece));
        const int32_t count = ZamPdfDocPageCount(document);
        // A lastPage of 0, below 0 or beyond the count means every page.
        const int32_t last = lastPage > 0 && lastPage < count ? lastPage : count;
        for (int32_t number = 1; number <= last; ++number) {
            DeliveredPage page;
            ZamPdfPage* handle = nullptr;
            page.result = ZamPdfPageOpen(document, &handle, number, 0);
            // Taken straight after the refusal, before any other page is opened.
            if (page.result != 0) page.errorText = DocumentTagText(document, ZAMPDF_TAG_ERROR_TEXT);
            if (page.result == 0) {
                ZamTagList* own = ZamPdfPageTags(handle);
                for (int32_t id : tagIds) {
                    ZamTag* tag = TagListFind(own, id);
                    int32_t value = -1;
                    if (!tag || TagGetValue(tag, &value) < 0) value = -1;
                    page.tags[id] = value;
                }
                ZamTag* dotRange = TagListFind(own, ZAMPDF_TAG_DOT_RANGE);
                int32_t shorts = 0;
                if (dotRange && TagGetCount(dotRange, &shorts) >= 0 && shorts > 0) {
                    std::vector<uint16_t> values(static_cast<size_t>(shorts));
                    if (TagGetValues(dotRange, 0, ZAM_SHORT, shorts, values.data()) >= 0)
                        page.dotRange.assign(values.begin(), values.end());
                }
                // Asked before the first read, so it is what the page told at its open and not a
                // count gathered while reading.
                page.dataSize = PageDataSize(handle);
                for (;;) {
                    // With maxPiece 100 the remainder is 0 to 99 and the size 1 to 100: never an
                    // empty request and never more than the buffer holds. maxPiece must be at
                    // least 1.
                    const int32_t size = 1 + static_cast<int32_t>(sizes() % static_cast<uint32_t>(maxPiece));
                    const int32_t got = ZamPdfPageRead(handle, buffer.data(), size);
                    // The normal end of the data also comes as a negative result, so the error
                    // code is fetched at once to tell it from a failure.
                    if (got < 0) {
                        page.readError = ZamPdfError(document);
                        break;
                    }
                    // Appended by length, because image data may contain zero bytes.
                    page.data.append(buffer.data(), static_cast<size_t>(got));
                }
                ExpectToldSizeDelivered(pdf + " page " + std::to_string(number), page.dataSize, page.readError,
                                        page.data.size());
                ZamPdfPageClose(handle);
            }
            // A refused page is added as well, so entry n - 1 is page n.
            pages.push_back(page);
        }
        ZamPdfDocClose(document);
    }
    // The document is freed whether or not it opened, but closed only after a successful open.
    ZamPdfFree(document);
    return pages;
}

}  // namespace interop
