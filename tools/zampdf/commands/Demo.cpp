/*
 * Draws five sample pages pixel by pixel, encodes them in memory and writes them as one PDF
 * through the driver. Each page builder fills a canvas or an index array, compresses it, pairs the
 * bytes with matching tags and appends a MemoryPage to the shared list; the first failure stops
 * the sequence. The command settles the target folder first, builds all pages before it loads the
 * driver, and closes the output only if every page was added, otherwise abandoning it. It then
 * prints the size of each page and, if qpdf is on PATH, lets its exit status decide the result.
 */
#include "Demo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/driver/Driver.h"
#include "tools/zampdf/inputs/Jpeg.h"
#include "tools/zampdf/pages/Encoders.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// gets the same environment.
extern char** environ;

namespace zampdf {
namespace {

// 5 x 7 glyphs, one byte per row, the low five bits from left to right.
struct Glyph {
    char c;
    uint8_t rows[7];
};

// Capitals, digits and three punctuation marks only. A space has no entry and comes out blank
// because the lookup fails; lower-case letters would vanish the same way.
const Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& glyph : kFont)
        if (glyph.c == c) return &glyph;
    return nullptr;
}

// A character takes 6 font columns, 5 drawn and 1 gap, and the last gap is not counted: "ZAMPDF"
// at scale 20 is (6 * 6 - 1) * 20 = 700 pixels. Empty text is handled apart because 0 * 6 - 1
// would wrap around in size_t.
uint32_t TextWidth(const std::string& text, uint32_t scale) {
    return text.empty() ? 0 : static_cast<uint32_t>(text.size() * 6 - 1) * scale;
}

// Packs a gray canvas (0 black, anything else white) into Bilevel rows.
std::vector<uint8_t> PackBilevel(const Canvas& canvas, uint32_t y) {
    // The row starts as all zero bits, which is black, so only white pixels need setting. The
    // leftmost pixel is the high bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
    std::vector<uint8_t> row(RowBytes(PixelKind::kBilevel, canvas.width), 0);
    const uint8_t* line = canvas.pixels.data() + static_cast<size_t>(y) * canvas.width;
    for (uint32_t x = 0; x < canvas.width; ++x)
        if (line[x]) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    return row;
}

// Feeds the rows from top to bottom and then finishes the stream. After a failed row *out is left
// alone, but after a failed finish() it still receives the bytes so far, so callers must test the
// status before using it.
Status EncodeCanvasG4(const Canvas& canvas, std::vector<uint8_t>* out) {
    MemorySink sink;
    G4Encoder encoder(sink, canvas.width, canvas.height);
    for (uint32_t y = 0; y < canvas.height; ++y) {
        // The packed row is a temporary that lives until the end of this statement, so its pointer
        // is valid during the call and not after it.
        Status status = encoder.writeRow(PackBilevel(canvas, y).data());
        if (!status.ok()) return status;
    }
    Status status = encoder.finish();
    *out = std::move(sink.bytes);
    return status;
}

Status EncodeFlate(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out) {
    MemorySink sink;
    FlateEncoder encoder(sink);
    Status status = encoder.write(bytes.data(), bytes.size());
    if (status.ok()) status = encoder.finish();
    *out = std::move(sink.bytes);
    return status;
}

// Text wider than the canvas starts at column 0 and is clipped on the right; the test also keeps
// the unsigned subtraction from wrapping. A 700-pixel title on 1700 pixels starts at x = 500.
void Centered(Canvas& canvas, uint32_t y, uint32_t scale, const std::string& text, const uint8_t* value) {
    uint32_t width = TextWidth(text, scale);
    canvas.text(width < canvas.width ? (canvas.width - width) / 2 : 0, y, scale, text, value);
}

// At the 200 dpi set below, 1700 x 2200 pixels make 8.5 x 11 inches.
Status BilevelPage(PageList* pages) {
    Canvas canvas(1700, 2200, 1, 255);
    const uint8_t black = 0;
    // A frame, the title, rings and a checkerboard.
    canvas.fill(100, 100, 1500, 12, &black);
    // The frame spans 100 to 2099 vertically, so a bar 12 pixels thick starts at 2088; the right
    // bar starts at 1588 for the same reason.
    canvas.fill(100, 2088, 1500, 12, &black);
    canvas.fill(100, 100, 12, 2000, &black);
    canvas.fill(1588, 100, 12, 2000, &black);
    Centered(canvas, 220, 20, "ZAMPDF", &black);
    Centered(canvas, 420, 6, "DEMO PAGE 1: BILEVEL CCITT G4", &black);
    for (uint32_t y = 600; y < 1400; ++y)
        for (uint32_t x = 450; x < 1250; ++x) {
            // The distance from the centre is cut into bands 25 pixels wide and the even ones are
            // black: r = 30 is in band 1 and stays white, r = 60 is in band 2 and turns black.
            double r = std::hypot(static_cast<double>(x) - 850.0, static_cast<double>(y) - 1000.0);
            if (r < 400 && static_cast<int>(r / 25) % 2 == 0) *canvas.at(x, y) = black;
        }
    for (uint32_t y = 1500; y < 1900; ++y)
        for (uint32_t x = 250; x < 1450; ++x)
            if (((x - 250) / 50 + (y - 1500) / 50) % 2 == 0) *canvas.at(x, y) = black;
    Centered(canvas, 1960, 5, "200 DPI LETTER", &black);
    std::vector<uint8_t> bytes;
    Status status = EncodeCanvasG4(canvas, &bytes);
    if (!status.ok()) return status;
    PageTags tags = TagsFor(PixelKind::kBilevel, canvas.width, canvas.height, kCompressionG4);
    // Must not be zero: the report divides the pixel size by it to get inches.
    tags.resolution = 200;
    pages->push_back(std::make_unique<MemoryPage>("demo page 1", tags, std::move(bytes), "bilevel, CCITT G4"));
    return Status::success();
}

// components is 1 for gray or 3 for RGB, and also selects the picture, caption and page name. The
// tags are read back from the header of the encoded JPEG, so they describe the data that is really
// stored.
Status JpegPage(PageList* pages, int components) {
    Canvas canvas(1200, 800, components, 0);
    for (uint32_t y = 0; y < canvas.height; ++y)
        for (uint32_t x = 0; x < canvas.width; ++x) {
            uint8_t* p = canvas.at(x, y);
            if (components == 1) {
                double r = std::hypot(static_cast<double>(x) - 600.0, static_cast<double>(y) - 400.0);
                // The corner at (0, 0) is about 721 pixels from the centre, which makes 1 - r /
                // 720 slightly negative. The clamp to 0 matters because converting a negative
                // double to uint8_t is undefined.
                p[0] = static_cast<uint8_t>(255.0 * std::max(0.0, 1.0 - r / 720.0));
            } else {
                // Hue runs from 0 to 6 across the width, while brightness falls from 1 at the top
                // towards 0.2 at the bottom.
                double hue = 6.0 * x / canvas.width;
                double light = 1.0 - 0.8 * y / canvas.height;
                double channel[3];
                for (int c = 0; c < 3; ++c) {
                    double h = std::fmod(hue + 2.0 * c, 6.0);
                    // A trapezoid over the colour circle: it rises in 0-1, holds 1 up to 3, falls
                    // in 3-4 and is 0 up to 6. The three channels read it 2 apart. At x = 0 only
                    // channel[1] is 1, giving blue; x = 400 gives red and x = 800 green.
                    double v = h < 1 ? h : h < 3 ? 1 : h < 4 ? 4 - h : 0;
                    channel[c] = v * light;
                }
                p[0] = static_cast<uint8_t>(255.0 * channel[0]);
                p[1] = static_cast<uint8_t>(255.0 * channel[2]);
                p[2] = static_cast<uint8_t>(255.0 * channel[1]);
            }
        }
    // Drawing copies as many bytes as the canvas has channels, so gray uses only the first: black
    // on the bright centre. RGB uses all three for white.
    const uint8_t ink[3] = {components == 1 ? uint8_t(0) : uint8_t(255), 255, 255};
    Centered(canvas, 340, 14, components == 1 ? "GRAY JPEG" : "RGB JPEG", ink);
    std::vector<uint8_t> bytes = EncodeJpeg(canvas.pixels.data(), canvas.width, canvas.height, components, 90, 150);
    if (bytes.empty()) return Status::inputError("the demo's JPEG could not be encoded");
    JpegInfo info;
    MemoryReader reader(bytes.data(), bytes.size());
    Status status = ParseJpegHeader(reader, &info);
    PageTags tags;
    if (status.ok()) status = JpegPageTags(info, &tags);
    if (!status.ok()) return Status::inputError("the demo's JPEG " + status.message());
    pages->push_back(std::make_unique<MemoryPage>(components == 1 ? "demo page 2" : "demo page 3", tags,
                                                  std::move(bytes),
                                                  components == 1 ? "8-bit gray, JPEG" : "RGB, JPEG"));
    return Status::success();
}

// Colours the Mandelbrot set by escape time. The window is 3.0 wide over 1200 pixels and 2.0 high
// over 800, so both steps are 0.0025 and the shape is not stretched.
Status PalettePage(PageList* pages) {
    const uint32_t width = 1200, height = 800;
    std::vector<uint8_t> indexes(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            double cr = -2.2 + 3.0 * x / width, ci = -1.0 + 2.0 * y / height;
            double zr = 0, zi = 0;
            int n = 0;
            while (n < 255 && zr * zr + zi * zi < 4) {
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                ++n;
            }
            // Points that do not escape in 255 steps get index 0. The others get 1 to 254 (n = 253
            // gives 254, n = 254 wraps to 1), which leaves 255 free for the caption.
            indexes[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(n == 255 ? 0 : 1 + n % 254);
        }
    Canvas text(width, height, 1, 0);
    const uint8_t mark = 255;
    text.text(40, 40, 8, "8-BIT PALETTE", &mark);
    // The caption is drawn on a separate canvas and used as a mask, so that index 255 replaces the
    // picture beneath the letters.
    for (size_t i = 0; i < indexes.size(); ++i)
        if (text.pixels[i]) indexes[i] = 255;
    std::vector<uint8_t> palette(256 * 3);
    // Entries 1 to 254 run through three sine cycles, with green and blue shifted by about a third
    // of a cycle each. Entry 0 is skipped and stays black from the zero fill.
    for (int i = 1; i < 255; ++i) {
        double t = (i - 1) / 253.0;
        palette[3 * i] = static_cast<uint8_t>(127.5 * (1 + std::sin(6.28318 * t * 3)));
        palette[3 * i + 1] = static_cast<uint8_t>(127.5 * (1 + std::sin(6.28318 * (t * 3 + 0.33))));
        palette[3 * i + 2] = static_cast<uint8_t>(127.5 * (1 + std::sin(6.28318 * (t * 3 + 0.66))));
    }
    palette[3 * 255] = palette[3 * 255 + 1] = palette[3 * 255 + 2] = 255;
    std::vector<uint8_t> bytes;
    Status status = EncodeFlate(indexes, &bytes);
    if (!status.ok()) return status;
    PageTags tags = TagsFor(PixelKind::kPalette8, width, height, kCompressionFlate);
    tags.resolution = 150;
    tags.palette = palette;
    pages->push_back(std::make_unique<MemoryPage>("demo page 4", tags, std::move(bytes), "8-bit palette, Flate"));
    return Status::success();
}

// Drawn upright, stored turned so that TIFF orientation 6 (row 0 on the right, column 0 at the
// top) shows it upright again.
Status OrientedPage(PageList* pages) {
    Canvas upright(850, 1100, 1, 235);
    const uint8_t dark = 30;
    upright.fill(405, 300, 40, 500, &dark);
    for (uint32_t y = 150; y < 350; ++y) {
        // The arrow head widens downwards around x = 425: half is 0 at y = 150, where nothing is
        // drawn, and 149 at y = 349. It overlaps the top of the shaft, which starts at y = 300.
        uint32_t half = (y - 150) * 3 / 4;
        upright.fill(425 - half, y, 2 * half, 1, &dark);
    }
    Centered(upright, 880, 8, "ORIENTATION 6", &dark);
    Centered(upright, 980, 5, "THIS SIDE UP", &dark);
    const uint32_t width = upright.height, height = upright.width;  // stored size
    std::vector<uint8_t> stored(static_cast<size_t>(width) * height);
    // Stored row r is upright column 849 - r, and stored column c is upright row c. The first
    // stored sample is therefore the upright page's top right corner.
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            stored[static_cast<size_t>(r) * width + c] = *upright.at(upright.width - 1 - r, c);
    std::vector<uint8_t> bytes;
    Status status = EncodeFlate(stored, &bytes);
    if (!status.ok()) return status;
    PageTags tags = TagsFor(PixelKind::kGray8, width, height, kCompressionFlate);
    tags.resolution = 100;
    tags.orientation = 6;
    pages->push_back(std::make_unique<MemoryPage>("demo page 5", tags, std::move(bytes), "8-bit gray, Flate"));
    return Status::success();
}

// Runs a program found on PATH with its output and errors collected; its exit status, or -1 when
// it cannot be run.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams share one pipe, so messages are collected in the order the child writes
    // them. The child has no use for the read end and closes it.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must stay unchanged until the spawn
    // has returned. The closing null marks the end of the list.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end: while it is open, read() would not report the end
    // of the output and the loop below would hang.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is emptied before waitpid(), because a child that fills it would block on writing
    // while the parent waits for it to exit.
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output->append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string paths(path);
    size_t start = 0;
    // The bound includes paths.size() so that an empty entry after a trailing colon is tried too;
    // an empty entry means the current folder. "a:" yields "a" and then "".
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string dir = paths.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

Canvas::Canvas(uint32_t w, uint32_t h, int c, uint8_t fill)
    : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * h * c, fill) {}

// Clips at the right and bottom edges, so shapes may reach past the canvas. value must point to at
// least one byte per channel.
void Canvas::fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* value) {
    for (uint32_t j = y; j < y + h && j < height; ++j)
        for (uint32_t i = x; i < x + w && i < width; ++i) std::memcpy(at(i, j), value, static_cast<size_t>(channels));
}

void Canvas::text(uint32_t x, uint32_t y, uint32_t scale, const std::string& text, const uint8_t* value) {
    for (size_t k = 0; k < text.size(); ++k) {
        const Glyph* glyph = FindGlyph(text[k]);
        if (!glyph) continue;
        // The position comes from the character's index, so a character without a glyph still
        // takes its 6 columns, in agreement with TextWidth().
        const uint32_t left = x + static_cast<uint32_t>(k) * 6 * scale;
        for (uint32_t row = 0; row < 7; ++row)
            for (uint32_t column = 0; column < 5; ++column)
                if (glyph->rows[row] & (0x10u >> column)) fill(left + column * scale, y + row * scale, scale, scale, value);
    }
}

// The order is fixed: the builders carry their page numbers in their names, and the demo's report
// numbers pages by position.
Status MakeDemoPages(PageList* pages) {
    Status status = BilevelPage(pages);
    if (status.ok()) status = JpegPage(pages, 1);
    if (status.ok()) status = JpegPage(pages, 3);
    if (status.ok()) status = PalettePage(pages);
    if (status.ok()) status = OrientedPage(pages);
    return status;
}

namespace {

int RunDemo(const Arguments& arguments) {
    std::string directory = arguments.operands().empty() ? std::string() : arguments.operands()[0];
    if (directory.empty()) {
        // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the
        // root.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zampdf-demo-XXXXXX";
        // mkdtemp() replaces the X characters in place, so it needs a writable, null-terminated
        // copy; the folder's real name is read back from it.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            std::fprintf(stderr, "zampdf: cannot make a temporary folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            return kExitUsage;
        }
        directory = name.data();
    } else {
        struct stat st {};
        if (stat(directory.c_str(), &st) != 0) {
            // Makes only the last folder of the path, so a missing parent is reported as an error.
            if (mkdir(directory.c_str(), 0777) != 0) {
                std::fprintf(stderr, "zampdf: cannot make the folder %s: %s\n", directory.c_str(), std::strerror(errno));
                return kExitUsage;
            }
        } else if (!S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "zampdf: %s is not a folder\n", directory.c_str());
            return kExitUsage;
        }
    }
    const std::string path = directory + "/demo.pdf";

    PageList pages;
    Status status = MakeDemoPages(&pages);
    if (!status.ok()) {
        std::fprintf(stderr, "zampdf: %s\n", status.message().c_str());
        return kExitUsage;
    }
    DriverLibrary driver;
    // The result is not tested at once: creating the file and adding pages are each skipped unless
    // status is still good, and a failed load ends in the same error report as they do.
    status = driver.load();
    PdfOutput output(driver);
    DocumentInfo info;
    info.title = "zampdf demo";
    info.author = "zampdf";
    info.subject = "Sample pages written through the zampdf driver";
    info.keywords = "CCITT G4, JPEG, Flate, palette, orientation";
    if (status.ok()) status = output.create(path, info);
    for (size_t i = 0; i < pages.size() && status.ok(); ++i) status = output.addPage(*pages[i]);
    if (status.ok()) {
        status = output.close();
    } else {
        output.abandon();
    }
    if (!status.ok()) {
        std::fprintf(stderr, "zampdf: %s\n", status.message().c_str());
        return status.isDriverError() ? kExitDriver : kExitUsage;
    }

    struct stat st {};
    stat(path.c_str(), &st);
    std::printf("wrote %s: %zu pages, %lld bytes\n", path.c_str(), pages.size(), static_cast<long long>(st.st_size));
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageTags& t = pages[i]->tags();
        // Orientations 5 to 8 swap the axes, so the shown width comes from the stored height. Page
        // 5 is stored 1100 x 850 at 100 dpi and reported as 8.50 x 11.00 in.
        const bool turned = t.orientation >= 5;
        const double inchesWide = static_cast<double>(turned ? t.height : t.width) / t.resolution;
        const double inchesHigh = static_cast<double>(turned ? t.width : t.height) / t.resolution;
        std::string orientation =
            t.orientation == 1 ? "" : ", EXIF/TIFF orientation " + std::to_string(t.orientation);
        std::printf("  page %zu: %s, %d x %d at %d dpi%s: %.2f x %.2f in\n", i + 1, pages[i]->how().c_str(), t.width,
                    t.height, t.resolution, orientation.c_str(), inchesWide, inchesHigh);
    }
    // A missing qpdf is no failure: the PDF has been written and the command still succeeds.
    if (!OnPath("qpdf")) {
        std::printf("qpdf is not installed: the check is skipped\n");
        return kExitOk;
    }
    std::string report;
    int result = RunProgram({"qpdf", "--check", path}, &report);
    std::printf("qpdf --check %s: exit status %d\n", path.c_str(), result);
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        // The last line may lack a newline; it then runs to the end of the report.
        if (end == std::string::npos) end = report.size();
        std::printf("  %s\n", report.substr(start, end - start).c_str());
        start = end + 1;
    }
    // qpdf exits with 3 for warnings only, 2 for errors: a file of the driver has neither.
    if (result != 0) {
        std::fprintf(stderr, "zampdf: qpdf found %s in %s\n", result == 3 ? "warnings" : "errors", path.c_str());
        return kExitDriver;
    }
    return kExitOk;
}

}  // namespace

const Command& DemoCommand() {
    static const Command command = {
        "demo",
        "[DIR]",
        "sample pages written to DIR/demo.pdf and checked by qpdf",
        "Makes sample pages in memory (bilevel CCITT G4, gray and RGB JPEG, 8-bit\n"
        "palette, a page with orientation 6), writes DIR/demo.pdf (DIR defaults to a\n"
        "new temporary folder), prints what it wrote and runs qpdf --check on it when\n"
        "qpdf is installed.\n",
        {},
        0,
        1,
        RunDemo,
    };
    return command;
}

}  // namespace zampdf
