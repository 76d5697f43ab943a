#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <sys/wait.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "testkit/ToolCheck.h"

namespace zampdf::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zampdf-tool-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    m_path = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

uint64_t ReadCalls() {
    std::FILE* file = std::fopen("/proc/self/io", "r");
    char line[128];
    uint64_t calls = 0;
    while (file && std::fgets(line, sizeof(line), file))
        if (std::sscanf(line, "syscr: %lu", &calls) == 1) break;
    if (file) std::fclose(file);
    return calls;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Outcome RunTool(const std::string& arguments, const TempDir& dir, const std::string& before) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    // A failing command of the set-up ends the shell with a status of its own.
    constexpr int kSetUpFailed = 125;
    std::string command = (before.empty() ? std::string()
                                          : "trap 'exit " + std::to_string(kSetUpFailed) + "' ERR; " + before +
                                                "; trap - ERR; ") +
                          "exec " + std::string(ZAMPDF_BIN_DIR) + "/zampdf " + arguments + " >" + out + " 2>" + err;
    Outcome outcome;
    int status = std::system(("bash -c " + Quote(command)).c_str());
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
        // bash reports a child ended by a signal as 128 + the signal.
        if (outcome.exitCode > 128 && outcome.exitCode < 160) {
            outcome.signal = outcome.exitCode - 128;
            outcome.exitCode = -1;
        }
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    if (!before.empty() && outcome.exitCode == kSetUpFailed) ADD_FAILURE() << "the set-up failed: " << before;
    outcome.out = ReadText(out);
    outcome.err = ReadText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return outcome;
}

std::string OnCpus(size_t count) {
    if (count == 0) return "";
    const std::string cpus = toolcheck::CpuList(count);
    if (cpus.empty()) {
        ADD_FAILURE() << "this process may use fewer than " << count << " CPUs";
        return "false";
    }
    // The shell moves itself, and the program it then becomes, onto CPUs it was given.
    return "taskset -cp " + cpus + " $$ >/dev/null";
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& data, bool* ok) {
    *ok = false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(65536);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    *ok = result == Z_STREAM_END && stream.avail_in == 0;
    return out;
}

std::vector<uint8_t> DecodeG4(const std::vector<uint8_t>& data, uint32_t width, uint32_t height,
                              const std::string& scratch) {
    std::vector<uint8_t> rows;
    TIFF* tiff = TIFFOpen(scratch.c_str(), "w");
    if (!tiff) return rows;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(data.data()), static_cast<tmsize_t>(data.size()));
    TIFFClose(tiff);
    tiff = TIFFOpen(scratch.c_str(), "r");
    if (!tiff) return rows;
    const size_t rowBytes = (width + 7) / 8;
    rows.resize(rowBytes * height);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, rows.data() + rowBytes * y, y, 0) != 1) {
            rows.clear();
            break;
        }
    }
    TIFFClose(tiff);
    // The TIFF is min-is-white: 1 is black there, white in the Bilevel layout.
    for (uint8_t& byte : rows) byte = static_cast<uint8_t>(~byte);
    return rows;
}

void ClearPadding(std::vector<uint8_t>* rows, uint32_t width) {
    const size_t rowBytes = (width + 7) / 8;
    if (width % 8 == 0) return;
    const uint8_t keep = static_cast<uint8_t>(0xFF00u >> (width % 8));
    for (size_t end = rowBytes; end <= rows->size(); end += rowBytes) (*rows)[end - 1] &= keep;
}

std::vector<uint8_t> StreamOf(PageSource& page, Status* status) {
    MemorySink sink;
    *status = page.stream(sink);
    return sink.bytes;
}

std::vector<uint8_t> DecodedRows(PageSource& page, const std::string& scratch, Status* status) {
    std::vector<uint8_t> stream = StreamOf(page, status);
    if (!status->ok()) return {};
    const PageTags& tags = page.tags();
    if (tags.compression == kCompressionG4)
        return DecodeG4(stream, static_cast<uint32_t>(tags.width), static_cast<uint32_t>(tags.height), scratch);
    bool ok = false;
    std::vector<uint8_t> rows = Inflate(stream, &ok);
    if (!ok) *status = Status::inputError("the Flate stream does not inflate");
    const size_t rowBytes = (static_cast<size_t>(tags.width) * tags.bitsPerSample * tags.samplesPerPixel + 7) / 8;
    if (ok && tags.predictor == kPredictorPng) return UndoPngFilters(rows, rowBytes, tags.bitsPerSample * tags.samplesPerPixel, status);
    if (ok && tags.predictor == kPredictorHorizontal) {
        // Each sample after the first of a row holds its difference from the one before.
        const size_t step = static_cast<size_t>(tags.samplesPerPixel);
        for (size_t row = 0; row + rowBytes <= rows.size(); row += rowBytes)
            for (size_t i = step; i < rowBytes; ++i) rows[row + i] = static_cast<uint8_t>(rows[row + i] + rows[row + i - step]);
    }
    return rows;
}

std::vector<uint8_t> UndoPngFilters(const std::vector<uint8_t>& filtered, size_t rowBytes, int bitsPerPixel,
                                    Status* status) {
    const size_t pixel = std::max<size_t>(1, static_cast<size_t>(bitsPerPixel) / 8);
    std::vector<uint8_t> rows, previous(rowBytes, 0), current(rowBytes);
    for (size_t at = 0; at + rowBytes + 1 <= filtered.size(); at += rowBytes + 1) {
        const uint8_t type = filtered[at];
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixel ? current[i - pixel] : 0, b = previous[i], c = i >= pixel ? previous[i - pixel] : 0;
            int predicted = 0;
            switch (type) {
            case 0: break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: *status = Status::inputError("a PNG row of an unknown filter type"); return {};
            }
            current[i] = static_cast<uint8_t>(filtered[at + 1 + i] + predicted);
        }
        rows.insert(rows.end(), current.begin(), current.end());
        previous = current;
    }
    return rows;
}

bool WriteTiff(const std::string& path, const std::vector<TiffPagePlan>& pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    bool ok = true;
    for (size_t n = 0; n < pages.size() && ok; ++n) {
        const TiffPagePlan& p = pages[n];
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, p.planarConfig);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, p.fillOrder);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, p.orientation);
        if (p.predictor != 1) TIFFSetField(tiff, TIFFTAG_PREDICTOR, p.predictor);
        if (p.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, p.group3Options);
        if (p.extraSamples) {
            std::vector<uint16_t> types(p.extraSamples, EXTRASAMPLE_UNASSALPHA);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, p.extraSamples, types.data());
        }
        if (p.resolution > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, p.resolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, p.resolution);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
        }
        if (!p.colourMap.empty()) {
            size_t entries = p.colourMap.size() / 3;
            TIFFSetField(tiff, TIFFTAG_COLORMAP, p.colourMap.data(), p.colourMap.data() + entries,
                         p.colourMap.data() + 2 * entries);
        }
        if (p.subfileType) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, p.subfileType);
        if (pages.size() > 1) {
            if (!p.subfileType) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(n), static_cast<uint16_t>(pages.size()));
        }
        const int samples = p.samplesPerPixel;
        const size_t contiguousRow = (static_cast<size_t>(p.width) * samples * p.bitsPerSample + 7) / 8;
        const size_t sampleBytes = p.bitsPerSample / 8;
        if (p.tileSize) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, p.tileSize);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, p.tileSize);
            const int planes = p.planarConfig == PLANARCONFIG_SEPARATE ? samples : 1;
            const size_t pixelBytes = p.planarConfig == PLANARCONFIG_SEPARATE ? sampleBytes : sampleBytes * samples;
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
            for (int plane = 0; plane < planes && ok; ++plane)
                for (uint32_t y0 = 0; y0 < p.height && ok; y0 += p.tileSize)
                    for (uint32_t x0 = 0; x0 < p.width && ok; x0 += p.tileSize) {
                        std::fill(tile.begin(), tile.end(), 0);
                        for (uint32_t y = 0; y < p.tileSize && y0 + y < p.height; ++y)
                            for (uint32_t x = 0; x < p.tileSize && x0 + x < p.width; ++x)
                                for (size_t b = 0; b < pixelBytes; ++b) {
                                    size_t from = contiguousRow * (y0 + y) +
                                                  (planes > 1 ? ((x0 + x) * samples + plane) * sampleBytes + b
                                                              : (x0 + x) * pixelBytes + b);
                                    tile[(y * p.tileSize + x) * pixelBytes + b] = p.pixels[from];
                                }
                        ok = TIFFWriteTile(tiff, tile.data(), x0, y0, 0, static_cast<uint16_t>(plane)) >= 0;
                    }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
            if (p.planarConfig == PLANARCONFIG_SEPARATE && samples > 1) {
                std::vector<uint8_t> line(static_cast<size_t>(p.width) * sampleBytes);
                for (int plane = 0; plane < samples && ok; ++plane)
                    for (uint32_t y = 0; y < p.height && ok; ++y) {
                        for (uint32_t x = 0; x < p.width; ++x)
                            for (size_t b = 0; b < sampleBytes; ++b)
                                line[x * sampleBytes + b] = p.pixels[contiguousRow * y + (x * samples + plane) * sampleBytes + b];
                        ok = TIFFWriteScanline(tiff, line.data(), y, static_cast<uint16_t>(plane)) == 1;
                    }
            } else {
                std::vector<uint8_t> line(contiguousRow);
                for (uint32_t y = 0; y < p.height && ok; ++y) {
                    std::copy(p.pixels.begin() + contiguousRow * y, p.pixels.begin() + contiguousRow * (y + 1), line.begin());
                    ok = TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
                }
            }
        }
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

namespace {

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

bool WritePngFrame(FILE* file, const PngPlan& plan, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, plan.width, plan.height, plan.bitDepth, plan.colourType,
                 plan.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!plan.palette.empty()) {
        std::vector<png_color> colours(plan.palette.size() / 3);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = {plan.palette[3 * i], plan.palette[3 * i + 1], plan.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    if (!plan.paletteAlpha.empty())
        png_set_tRNS(png, info, plan.paletteAlpha.data(), static_cast<int>(plan.paletteAlpha.size()), nullptr);
    if (!plan.transparent.empty()) {
        png_color_16 colour{};
        if (plan.transparent.size() == 1) {
            colour.gray = plan.transparent[0];
        } else {
            colour.red = plan.transparent[0];
            colour.green = plan.transparent[1];
            colour.blue = plan.transparent[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (plan.pixelsPerMetre)
        png_set_pHYs(png, info, plan.pixelsPerMetre, plan.pixelsPerMetreY ? plan.pixelsPerMetreY : plan.pixelsPerMetre,
                     PNG_RESOLUTION_METER);
    if (!plan.iccProfile.empty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, plan.iccProfile.data(),
                     static_cast<png_uint_32>(plan.iccProfile.size()));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> IccProfile(bool rgb) {
    // Ghostscript's own profiles (libgs-common, installed with ghostscript).
    return ReadFile(std::string("/usr/share/color/icc/ghostscript/") + (rgb ? "srgb.icc" : "sgray.icc"));
}

bool WritePng(const std::string& path, const PngPlan& plan) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    int channels = plan.colourType == PNG_COLOR_TYPE_RGB         ? 3
                   : plan.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                   : plan.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
    size_t rowBytes = (static_cast<size_t>(plan.width) * channels * plan.bitDepth + 7) / 8;
    std::vector<png_bytep> rows(plan.height);
    for (uint32_t y = 0; y < plan.height; ++y) rows[y] = const_cast<png_bytep>(plan.pixels.data() + rowBytes * y);
    bool ok = WritePngFrame(file, plan, rows.data());
    std::fclose(file);
    return ok;
}

}  // namespace zampdf::testing
