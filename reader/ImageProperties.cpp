#include "reader/ImageProperties.h"

#include <cstring>
#include <string>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfStreamPipeline.h"
#include "pdf/PdfStringValue.h"
#include "reader/ContentDecoder.h"
#include "reader/IccColour.h"
#include "reader/ImageFilter.h"
#include "reader/security/ObjectKeys.h"
#include "support/FileReader.h"
#include "support/IOLayer.h"
#include "zampdf.h"

namespace {

constexpr int32_t kColorMapEntries = 256;

const PdfObject* FindEither(const PdfDictionary& dictionary, const char* key, const char* shortKey) {
    const PdfObject* value = dictionary.find(key);
    return value ? value : dictionary.find(shortKey);
}

int32_t IntOfEither(const PdfDictionary& dictionary, const char* key, const char* shortKey, int32_t& out) {
    if (dictionary.getInt(key, out) == 0) return 0;
    return dictionary.getInt(shortKey, out) == 0 ? 0 : ZAMPDF_ERR_FORMAT;
}

bool IsName(const PdfObject* object, const char* name) {
    std::string text;
    return getName(object, text) == 0 && text == name;
}

// An ICCBased space by its profile's component count (/N, or /Alternate without it).
IccColour IccSpaceColour(const PdfArray& array) {
    if (array.getSize() < 2) return kIccUnsupported;
    const PdfStream* stream = As<PdfStream>(array.getAt(1));
    if (!stream) return kIccUnsupported;
    return ClassifyIccBased(stream->find("/N"), stream->find("/Alternate"));
}

// A table written as a string, literal or hexadecimal: its bytes, decrypted with the key of
// the object that holds the string (none for an inline image, whose content is decrypted whole).
int32_t ReadStringLookup(ZamPdfPage* page, const PdfString& lookup, int32_t holder) {
    std::string bytes = StringBytes(lookup);
    if (holder >= 0) DecryptString(page->document->pdfDocument->encrypt(), bytes, holder);
    const size_t wanted = static_cast<size_t>(3 * page->colorMapCount);
    uint8_t table[3 * kColorMapEntries];
    std::memset(table, 0, sizeof table);
    std::memcpy(table, bytes.data(), bytes.size() < wanted ? bytes.size() : wanted);
    std::memcpy(page->document->colorMap, table, wanted);
    return 0;
}

int32_t ReadColorLookup(ZamPdfPage* page, const PdfArray& space, int32_t holder) {
    ZamPdfDoc* document = page->document;
    if (space.getSize() < 4) return ZAMPDF_ERR_FORMAT;
    if (const PdfString* string = As<PdfString>(space.getAt(3))) return ReadStringLookup(page, *string, holder);
    PdfStream* lookup = As<PdfStream>(space.getAt(3));
    if (!lookup) return ZAMPDF_ERR_FORMAT;
    int32_t length = 0;
    if (lookup->getInt("/Length", length) != 0) return ZAMPDF_ERR_FORMAT;
    bool filtered = false;
    FilterType filter = FilterType::kUnknown;
    int32_t result = ReadLookupFilter(*lookup, filtered, filter);
    if (result != 0) return result;
    result = lookup->loadData(document->pdfDocument->file());
    if (result != 0) return result;
    // An encrypted table is decrypted with its own object's key before it is decoded.
    const ObjectCipher cipher =
        CipherOf(document->pdfDocument->encrypt(), lookup->getObjectNumber(), CipherTarget::kStream);
    std::string data(lookup->getData(), 0, length >= 0 && static_cast<size_t>(length) < lookup->getData().size()
                                               ? static_cast<size_t>(length)
                                               : lookup->getData().size());
    result = cipher.decryptWhole(data);
    if (result != 0) return result;

    const int32_t wanted = 3 * page->colorMapCount;
    const int32_t available = static_cast<int32_t>(data.size());
    const auto* input = reinterpret_cast<const uint8_t*>(data.data());
    uint8_t table[3 * kColorMapEntries];
    // Entries the table does not give are black, not left from an earlier page.
    std::memset(table, 0, sizeof table);
    PdfStreamPipeline pipeline;
    pipeline.openMemory(input, available);
    const FilterStage stage{filter, true, nullptr, false};
    result = pipeline.stack(&stage, filtered ? 1 : 0, Predictors::kIgnored);
    int32_t produced = 0;
    if (result == 0) result = pipeline.readFull(table, wanted, &produced);
    if (result != 0) return result;
    std::memcpy(document->colorMap, table, static_cast<size_t>(wanted));
    return 0;
}

int32_t ReadIndexedSpace(ZamPdfPage* page, const PdfArray& space, ImageDescription& record, int32_t holder) {
    if (space.getSize() < 2) return ZAMPDF_ERR_FORMAT;
    const PdfObject* base = space.getAt(1);
    bool grayBase = false;
    if (const PdfName* baseName = As<PdfName>(base)) {
        const std::string& name = baseName->getText();
        grayBase = name == "/DeviceGray" || name == "/G" || name == "/CalGray";
        if (!grayBase && name != "/DeviceRGB" && name != "/RGB" && name != "/CalRGB") return ZAMPDF_ERR_COLOR_SPACE;
    } else if (const PdfArray* array = As<PdfArray>(base)) {
        // The calibrated spaces are taken as the device spaces they calibrate, as they are
        // when an image names them directly (tiff2pdf bases a palette on CalRGB when the TIFF
        // gives a white point).
        const PdfObject* family = array->getSize() != 0 ? array->getAt(0) : nullptr;
        if (family && IsName(family, "/CalRGB")) {
            grayBase = false;
        } else if (family && IsName(family, "/CalGray")) {
            grayBase = true;
        } else {
            const IccColour colour = family && IsName(family, "/ICCBased") ? IccSpaceColour(*array) : kIccUnsupported;
            if (colour == kIccUnsupported) return ZAMPDF_ERR_COLOR_SPACE;
            grayBase = colour == kIccGray;
        }
    } else {
        return ZAMPDF_ERR_FORMAT;
    }
    record.samplesPerPixel = 1;
    int32_t hival = 0;
    if (space.getSize() < 3 || getInt(space.getAt(2), hival) != 0 || hival <= 0) return ZAMPDF_ERR_FORMAT;
    // The colour map holds 256 entries: a larger hival keeps the first 256.
    page->colorMapCount = hival >= kColorMapEntries ? kColorMapEntries : hival + 1;
    int32_t result = ReadColorLookup(page, space, space.getObjectNumber() >= 0 ? space.getObjectNumber() : holder);
    if (result != 0) return result;
    if (grayBase) {
        uint8_t* map = page->document->colorMap;
        for (int32_t i = page->colorMapCount - 1; i >= 0; --i) {
            uint8_t gray = map[i];
            map[3 * i] = map[3 * i + 1] = map[3 * i + 2] = gray;
        }
    }
    return 0;
}

// The position of the first "~>" at or after offset in the file, searched window by window so
// that memory stays the same whatever the data's size; -1 when the length holds none.
int32_t FindBase85End(ZamPdfDoc* document, int32_t objectNumber, int32_t offset, int32_t length, int32_t* found) {
    PdfStreamPipeline pipeline;
    pipeline.openFile(TrackedFileReader(document), offset, length,
                      CipherOf(document->pdfDocument->encrypt(), objectNumber, CipherTarget::kStream));
    uint8_t window[4096 + 1];
    int32_t done = 0;
    uint8_t carried = 0;  // the last byte of the previous window, '~' matters
    bool haveCarried = false;
    while (done < length) {
        int32_t count = pipeline.read(window + 1, 4096);
        if (count < 0) return count;
        if (count == 0) break;
        window[0] = carried;
        const uint8_t* start = haveCarried ? window : window + 1;
        int32_t span = haveCarried ? count + 1 : count;
        const uint8_t* at = FindBytes(start, span, "~>");
        if (at) {
            *found = done + static_cast<int32_t>(at - (window + 1));
            return 0;
        }
        carried = window[count];
        haveCarried = true;
        done += count;
    }
    *found = -1;
    return 0;
}

}  // namespace

int32_t ReadImageWidth(const PdfDictionary& stream, ImageDescription& record) {
    return IntOfEither(stream, "/Width", "/W", record.width);
}

int32_t ReadImageHeight(const PdfDictionary& stream, ImageDescription& record) {
    return IntOfEither(stream, "/Height", "/H", record.height);
}

int32_t ReadImageBits(const PdfDictionary& stream, ImageDescription& record) {
    record.imageMask = false;
    int32_t mask = 0;
    if (stream.getBool("/ImageMask", mask) == 0) record.imageMask = mask;
    if (record.imageMask) {
        record.bitsPerSample = 1;
        return 0;
    }
    return IntOfEither(stream, "/BitsPerComponent", "/BPC", record.bitsPerSample);
}

int32_t ReadImageDecode(ZamPdfPage* page, const PdfDictionary& stream) {
    page->decodeInverted = false;
    const PdfArray* array = As<PdfArray>(FindEither(stream, "/Decode", "/D"));
    if (!array || array->getSize() != 2) return 0;
    int32_t first = -1, second = -1;
    if (getInt(array->getAt(0), first) != 0) first = -1;
    if (getInt(array->getAt(1), second) != 0) second = -1;
    if (first == 1 && second == 0) page->decodeInverted = true;
    return 0;
}

int32_t ReadColorSpace(ZamPdfPage* page, const PdfDictionary& stream, ImageDescription& record) {
    const PdfObject* space = FindEither(stream, "/ColorSpace", "/CS");
    if (!space) {
        record.samplesPerPixel = 1;
        return 0;
    }
    if (const PdfName* spaceName = As<PdfName>(space)) {
        const std::string& name = spaceName->getText();
        if (name == "/DeviceRGB" || name == "/RGB") {
            record.samplesPerPixel = 3;
            page->rgbSource = true;
        } else if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") {
            record.samplesPerPixel = 1;
        } else if (name == "/CalRGB") {
            record.samplesPerPixel = 3;
        } else {
            return ZAMPDF_ERR_COLOR_SPACE;
        }
        page->colorMapCount = 0;
        return 0;
    }
    const PdfArray* array = As<PdfArray>(space);
    if (!array) return ZAMPDF_ERR_FORMAT;
    if (array->getSize() == 0) return ZAMPDF_ERR_COLOR_SPACE;
    const PdfObject* family = array->getAt(0);
    if (IsName(family, "/CalRGB")) {
        record.samplesPerPixel = 3;
        page->colorMapCount = 0;
        return 0;
    }
    if (IsName(family, "/CalGray")) {
        record.samplesPerPixel = 1;
        page->colorMapCount = 0;
        return 0;
    }
    if (IsName(family, "/Indexed") || IsName(family, "/I")) {
        return ReadIndexedSpace(page, *array, record, stream.getObjectNumber());
    }
    if (IsName(family, "/ICCBased")) {
        const IccColour colour = IccSpaceColour(*array);
        if (colour == kIccUnsupported) return ZAMPDF_ERR_COLOR_SPACE;
        record.samplesPerPixel = colour == kIccGray ? 1 : 3;
        page->colorMapCount = 0;
        if (colour == kIccRgb) page->rgbSource = true;
        return 0;
    }
    return ZAMPDF_ERR_COLOR_SPACE;
}

int32_t ReadDataLocation(ZamPdfPage* page, PdfStream& stream, int32_t slot, int32_t dataEncoding) {
    page->reading.imageOffsets[slot] = stream.getDataOffset();
    page->reading.imageLengths[slot] = stream.getLength();
    // AES data is delivered from after its initialisation vector, as long as its plain text.
    // Images inline in content are decrypted with the content, in memory.
    const ObjectCipher cipher =
        CipherOf(page->document->pdfDocument->encrypt(), stream.getObjectNumber(), CipherTarget::kStream);
    if (!page->reading.inlineImage && cipher.isAes()) {
        int32_t plain = 0;
        int32_t status = cipher.plainLength(TrackedFileReader(page->document), stream.getDataOffset(),
                                            stream.getLength(), &plain);
        if (status != 0) return status == ZAMPDF_ERR_MEMORY ? status : ZAMPDF_ERR_FORMAT;
        if (stream.getLength() > 0) page->reading.imageOffsets[slot] = stream.getDataOffset() + 16;
        page->reading.imageLengths[slot] = plain;
        stream.setLength(plain);
    }
    if (dataEncoding != kEncodingAscii85) return 0;
    int32_t end = -1;
    int32_t result = 0;
    if (!stream.getData().empty() || stream.getDataOffset() < 0) {
        const std::string& data = stream.getData();
        const uint8_t* at = FindBytes(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()), "~>");
        end = at ? static_cast<int32_t>(at - reinterpret_cast<const uint8_t*>(data.data())) : -1;
    } else {
        result = FindBase85End(page->document, stream.getObjectNumber(), page->reading.imageOffsets[slot], stream.getLength(), &end);
    }
    if (result != 0) return result;
    if (end < 0) return ZAMPDF_ERR_FORMAT;
    stream.setLength(end);
    page->reading.imageLengths[slot] = end;
    return 0;
}
