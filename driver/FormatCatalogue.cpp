#include "driver/FormatCatalogue.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "support/Memory.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "zamlocn.h"
#include "zampdf.h"

namespace {

// Every text the host may show is followed by a second one: the file pattern of the format.
constexpr char kDriverName[] = "Acrobat Portable Doc. Format (*.PDF)\0*.pdf";
constexpr char kFormatName[] = "ADOBE (*.PDF)\0*.pdf";

constexpr uint16_t kRequiredMajor = 51;
constexpr uint16_t kRequiredMinor = 180;

constexpr char kCaption[] = "Can't load file driver";
constexpr char kLineDriver[] = "Couldn't load file driver for %s files.";
constexpr char kLineRequired[] = "It requires a ZAMTIFF library of version %d.%d or newer.";
constexpr char kLineLoaded[] = "The loaded version of ZAMTIFF %s.";
constexpr char kLineOthers[] = "You may receive this warning for other file drivers also.";
constexpr char kPhraseNoVersion[] = "has no version information";
constexpr char kPhraseVersion[] = "is version %d.%d";
constexpr char kSeparator[] = "\n";

constexpr size_t kMessageSize = 260;
constexpr size_t kPhraseSize = 40;
constexpr size_t kPathSize = 260;

std::atomic<int32_t> g_major{-1};
std::atomic<int32_t> g_minor{-1};

// An English text's localised form, fetched into a buffer of the driver's memory, or the English
// text itself when there is none (or no memory for it).
class LocalText {
public:
    explicit LocalText(const char* english) : m_text(english) {
        int32_t size = 0;
        const void* found = LocTextFind(english, &size);
        if (!found || size <= 0) return;
        m_buffer = static_cast<char*>(MemAlloc(static_cast<size_t>(size), kMemZero));
        if (!m_buffer) return;
        LocTextFetch(m_buffer, found, size);
        m_text = m_buffer;
    }
    ~LocalText() {
        if (m_buffer) MemFree(m_buffer);
    }
    LocalText(const LocalText&) = delete;
    LocalText& operator=(const LocalText&) = delete;
    const char* get() const { return m_text; }

private:
    const char* m_text;
    char* m_buffer = nullptr;
};

// The conversions of a format text in order ('s', 'd'), or false when it holds any other use of
// '%' than these and "%%".
bool Conversions(const char* format, char* kinds, size_t size, size_t* count) {
    *count = 0;
    for (const char* at = std::strchr(format, '%'); at; at = std::strchr(at, '%')) {
        char kind = at[1];
        if (kind == '%') {
            at += 2;
            continue;
        }
        if ((kind != 's' && kind != 'd') || *count == size) return false;
        kinds[(*count)++] = kind;
        at += 2;
    }
    return true;
}

// A translated format text is used only when it takes the same arguments as the English one:
// a catalogue is outside input, and a conversion it adds or changes would read arguments that
// were never passed.
class LocalFormat {
public:
    explicit LocalFormat(const char* english) : m_local(english), m_english(english) {}
    const char* get() const {
        char expected[4], found[4];
        size_t expectedCount = 0, foundCount = 0;
        bool same = Conversions(m_english, expected, sizeof(expected), &expectedCount) &&
                    Conversions(m_local.get(), found, sizeof(found), &foundCount) && expectedCount == foundCount &&
                    std::memcmp(expected, found, expectedCount) == 0;
        return same ? m_local.get() : m_english;
    }

private:
    LocalText m_local;
    const char* m_english;
};

// Appends to a text buffer of size bytes that holds *used characters, cutting what does not fit.
void AppendFormatted(char* buffer, size_t size, size_t* used, const char* format, ...) {
    if (*used + 1 >= size) return;
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(buffer + *used, size - *used, format, arguments);
    va_end(arguments);
    if (written < 0) {
        buffer[*used] = '\0';
        return;
    }
    *used += static_cast<size_t>(written);
    if (*used > size - 1) *used = size - 1;
}

void AppendText(char* buffer, size_t size, size_t* used, const char* text) {
    AppendFormatted(buffer, size, used, "%s", text);
}

void SetDefault(int32_t* out, int32_t id, int32_t value) {
    for (int32_t i = 0; i < out[0]; ++i) {
        if (out[1 + 2 * i] == id) out[2 + 2 * i] = value;
    }
}

// A version text folded the way the host's check reads it: each character before the first '.'
// as a digit of the major number, every one after it (later dots included, each counting as -2)
// as a digit of the minor number. The folding wraps instead of overflowing on long texts.
void ParseFileVersion(const char* text, uint32_t length, int32_t* major, int32_t* minor) {
    uint32_t at = 0;
    uint32_t value = 0;
    while (at < length && text[at] && text[at] != '.') value = value * 10u + static_cast<uint32_t>(text[at++] - '0');
    *major = static_cast<int32_t>(value);
    if (at >= length || !text[at]) return;
    ++at;
    if (at >= length || !text[at]) return;
    value = 0;
    while (at < length && text[at]) value = value * 10u + static_cast<uint32_t>(text[at++] - '0');
    *minor = static_cast<int32_t>(value);
}

// The localised copy of one of the driver's texts, for the exports that hand out names.
class LocalName {
public:
    explicit LocalName(const char* english) {
        int32_t size = LocTextLength(english) + 1;
        m_buffer = static_cast<char*>(MemAlloc(static_cast<size_t>(size), kMemZero));
        if (m_buffer) LocTextGet(m_buffer, english, size);
    }
    ~LocalName() {
        if (m_buffer) MemFree(m_buffer);
    }
    LocalName(const LocalName&) = delete;
    LocalName& operator=(const LocalName&) = delete;
    const char* get() const { return m_buffer; }

private:
    char* m_buffer = nullptr;
};

}  // namespace

const ZamFormatTable kFormatTable = {
    1, 0xFFFF, 21, kFormatName, ZAMPDF_FORMAT_PDF, 1, 113, 6,
    {
        {1, "Binary", 0x00800000, 4,
         {{"CCITT Group 4", ZAMPDF_COMPRESSION_CCITT_G4},
          {"CCITT Group 3", ZAMPDF_COMPRESSION_CCITT_G3},
          {"ZIP", ZAMPDF_COMPRESSION_FLATE},
          {"LZW", ZAMPDF_COMPRESSION_LZW}}},
        {1, "4 bit Gray", 0x03000000, 2, {{"LZW", ZAMPDF_COMPRESSION_LZW}, {"ZIP", ZAMPDF_COMPRESSION_FLATE}}},
        {1, "8 bit Gray", 0x07000000, 3,
         {{"JPEG", ZAMPDF_COMPRESSION_JPEG}, {"LZW", ZAMPDF_COMPRESSION_LZW}, {"ZIP", ZAMPDF_COMPRESSION_FLATE}}},
        {1, "4 bit Palette", 0x03200000, 2, {{"LZW", ZAMPDF_COMPRESSION_LZW}, {"ZIP", ZAMPDF_COMPRESSION_FLATE}}},
        {1, "8 bit Palette", 0x07200000, 2, {{"LZW", ZAMPDF_COMPRESSION_LZW}, {"ZIP", ZAMPDF_COMPRESSION_FLATE}}},
        {1, "24 bit Color", 0x07300000, 3,
         {{"JPEG", ZAMPDF_COMPRESSION_JPEG}, {"LZW", ZAMPDF_COMPRESSION_LZW}, {"ZIP", ZAMPDF_COMPRESSION_FLATE}}},
    },
    -1};

const int32_t kDefaultTags[1 + 2 * kDefaultTagCount] = {kDefaultTagCount,
                                                          ZAMPDF_TAG_COMPRESSION, ZAMPDF_COMPRESSION_CCITT_G4,
                                                          ZAMPDF_TAG_HOST_1687, 1,
                                                          ZAMPDF_TAG_HOST_1688, 1,
                                                          ZAMPDF_TAG_HOST_1685, 1,
                                                          ZAMPDF_TAG_SAMPLES_PER_PIXEL, 1,
                                                          ZAMPDF_TAG_BITS_PER_SAMPLE, 1,
                                                          ZAMPDF_TAG_FILL_ORDER, 1,
                                                          ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO,
                                                          ZAMPDF_TAG_PLANAR_CONFIG, 1};

extern "C" int32_t TagDefaultsCallback(const int32_t* entry, int32_t, int32_t* out) {
    if (!entry || !out) return ZAMPDF_ERR_RANGE;
    int32_t pixelType = entry[5];
    int32_t compression = entry[6];
    std::memcpy(out, kDefaultTags, sizeof(kDefaultTags));
    SetDefault(out, ZAMPDF_TAG_COMPRESSION, compression);
    for (int32_t id : {ZAMPDF_TAG_SAMPLES_PER_PIXEL, ZAMPDF_TAG_BITS_PER_SAMPLE, ZAMPDF_TAG_FILL_ORDER,
                       ZAMPDF_TAG_PLANAR_CONFIG})
        SetDefault(out, id, 1);
    const bool lzwOrFlate = compression == ZAMPDF_COMPRESSION_LZW || compression == ZAMPDF_COMPRESSION_FLATE;
    SetDefault(out, ZAMPDF_TAG_PHOTOMETRIC,
               lzwOrFlate ? ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO : ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO);
    switch (pixelType) {
    case 0x03000000:
        SetDefault(out, ZAMPDF_TAG_BITS_PER_SAMPLE, 4);
        SetDefault(out, ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO);
        break;
    case 0x03200000:
        SetDefault(out, ZAMPDF_TAG_BITS_PER_SAMPLE, 4);
        SetDefault(out, ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_PHOTOMETRIC_PALETTE);
        break;
    case 0x07000000:
        SetDefault(out, ZAMPDF_TAG_BITS_PER_SAMPLE, 8);
        SetDefault(out, ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO);
        break;
    case 0x07200000:
        SetDefault(out, ZAMPDF_TAG_BITS_PER_SAMPLE, 8);
        SetDefault(out, ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_PHOTOMETRIC_PALETTE);
        break;
    case 0x07300000:
        SetDefault(out, ZAMPDF_TAG_SAMPLES_PER_PIXEL, 3);
        SetDefault(out, ZAMPDF_TAG_BITS_PER_SAMPLE, 8);
        SetDefault(out, ZAMPDF_TAG_PHOTOMETRIC,
                   compression == ZAMPDF_COMPRESSION_JPEG ? ZAMPDF_PHOTOMETRIC_JPEG_COLOR : ZAMPDF_PHOTOMETRIC_RGB);
        break;
    default: break;  // Binary, and any other code
    }
    return 0;
}

void ReadHostLibraryVersion() {
    int32_t major = 0, minor = 0;
    platform::ModuleHandle module = platform::ModuleFindLoaded("zamtiffn");
    char path[kPathSize];
    void* block = nullptr;
    if (!module || !platform::ModuleFileName(module, path, sizeof(path))) {
        minor = -1;
    } else if (uint32_t size = platform::VersionInfoSize(module); size == 0) {
        minor = -1;
    } else if (!(block = MemAlloc(size, kMemZero))) {
        minor = -1;
    } else if (platform::VersionInfoRead(module, block, size)) {
        const void* value = nullptr;
        uint32_t length = 0;
        if (!platform::VersionQueryValue(block, "\\VarFileInfo\\Translation", &value, &length)) {
            minor = -1;
        } else if (length >= 4) {
            uint16_t translation[2];
            std::memcpy(translation, value, sizeof(translation));
            char query[64];
            std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0],
                          translation[1]);
            if (!platform::VersionQueryValue(block, query, &value, &length)) {
                minor = -1;
            } else if (length > 0) {
                ParseFileVersion(static_cast<const char*>(value), length, &major, &minor);
            }
        }
    }
    if (block) MemFree(block);
    if (module) platform::ModuleRelease(module);
    g_major.store(major);
    g_minor.store(minor);
}

void EnsureHostLibraryVersion() {
    if (g_major.load() == -1 && g_minor.load() == -1) ReadHostLibraryVersion();
}

void HostLibraryVersion(int32_t* major, int32_t* minor) {
    *major = g_major.load();
    *minor = g_minor.load();
}

void ResetHostLibraryVersion() {
    g_major.store(-1);
    g_minor.store(-1);
}

int32_t CheckHostLibraryVersion(uint16_t requiredMajor, uint16_t requiredMinor, const char* formatName) {
    EnsureHostLibraryVersion();
    int32_t major = g_major.load(), minor = g_minor.load();
    if ((major == -1 && minor == -1) || (major == 0 && minor == -1)) return 0;
    bool noVersion = major == 0 && minor == 0;
    if (!noVersion && (major > requiredMajor || (major == requiredMajor && minor >= requiredMinor))) return 0;

    char phrase[kPhraseSize];
    if (noVersion) {
        size_t used = 0;
        phrase[0] = '\0';
        AppendText(phrase, sizeof(phrase), &used, LocalText(kPhraseNoVersion).get());
    } else {
        size_t used = 0;
        phrase[0] = '\0';
        AppendFormatted(phrase, sizeof(phrase), &used, LocalFormat(kPhraseVersion).get(), major, minor);
    }
    char message[kMessageSize];
    message[0] = '\0';
    size_t used = 0;
    LocalText separator(kSeparator);
    AppendFormatted(message, sizeof(message), &used, LocalFormat(kLineDriver).get(), formatName ? formatName : "");
    AppendText(message, sizeof(message), &used, separator.get());
    AppendFormatted(message, sizeof(message), &used, LocalFormat(kLineRequired).get(), static_cast<int>(requiredMajor),
                    static_cast<int>(requiredMinor));
    AppendText(message, sizeof(message), &used, separator.get());
    AppendFormatted(message, sizeof(message), &used, LocalFormat(kLineLoaded).get(), phrase);
    AppendText(message, sizeof(message), &used, separator.get());
    AppendText(message, sizeof(message), &used, LocalText(kLineOthers).get());
    platform::MessageBoxShow(message, LocalText(kCaption).get(),
                             platform::kMessageBoxOk | platform::kMessageBoxIconExclamation);
    return ZAMPDF_ERR_HOST_VERSION;
}

extern "C" {

int32_t ZamPdfGetName(char* buffer) {
    if (!buffer) return ZAMPDF_ERR_RANGE;
    LocalName name(kDriverName);
    if (!name.get()) return ZAMPDF_ERR_MEMORY;
    std::memcpy(buffer, name.get(), std::strlen(name.get()) + 1);
    return 0;
}

int32_t ZamPdfGetFormatCount(int32_t a, int32_t b, uint16_t* count) {
    LocalName name(kFormatName);
    int32_t check = CheckHostLibraryVersion(kRequiredMajor, kRequiredMinor, name.get() ? name.get() : kFormatName);
    if (count) *count = 0;
    if (check != 0) return 0;
    return FormatTableCount(a, b, count, 1, &kFormatTable);
}

int32_t ZamPdfGetFormatName(int32_t a, int32_t b, int32_t c, char* name, int32_t* value) {
    LocalName formatName(kFormatName);
    int32_t check =
        CheckHostLibraryVersion(kRequiredMajor, kRequiredMinor, formatName.get() ? formatName.get() : kFormatName);
    if (value) *value = 0;
    if (name) name[0] = '\0';
    if (check != 0) return ZAMPDF_ERR_HOST_VERSION;
    return FormatTableName(a, b, c, name, value, 1, &kFormatTable, TagDefaultsCallback);
}

}  // extern "C"
