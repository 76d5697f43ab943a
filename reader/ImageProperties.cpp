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
#include "reader/JpxHeader.h"
#include "handle/DocumentHandle.h"
#include "reader/PageReadState.h"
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

// The colour spaces whose samples reach the host as they are: the components of a sample, and
// whether it is RGB as the device space or an ICC profile of three components gives it (JPEG
// data of such a space is described as RGB).
struct SampleSpace {
    int32_t components;   // 1 gray, 3 RGB, 4 CMYK
    bool rgbSource;
};

// How a colour space is named in the error text: its name, or its family's.
std::string SpaceName(const PdfObject* space) {
    std::string name;
    if (const PdfArray* array = As<PdfArray>(space)) {
        if (array->getSize() != 0 && getName(array->getAt(0), name) == 0) return name;
        return "an array";
    }
    return getName(space, name) == 0 ? name : std::string("a colour space");
}

// A device, calibrated or ICC-based space: 0, or ZAMPDF_ERR_COLOR_SPACE for another one (Lab,
// Separation, DeviceN, Pattern, Indexed) whose name goes into refused.
int32_t ReadSampleSpace(const PdfObject* space, SampleSpace& out, std::string& refused) {
    out = SampleSpace{0, false};
    std::string name;
    const PdfArray* array = As<PdfArray>(space);
    if (array && array->getSize() != 0) {
        const PdfObject* family = array->getAt(0);
        // The calibrated spaces are taken as the device spaces they calibrate.
        if (IsName(family, "/CalRGB")) {
            out.components = 3;
        } else if (IsName(family, "/CalGray")) {
            out.components = 1;
        } else if (IsName(family, "/ICCBased")) {
            const IccColour colour = IccSpaceColour(*array);
            if (colour == kIccUnsupported) {
                refused = "colour space /ICCBased of a profile with neither 1, 3 nor 4 components";
                return ZAMPDF_ERR_COLOR_SPACE;
            }
            out.components = colour;
            out.rgbSource = colour == kIccRgb;
        }
    } else if (getName(space, name) == 0) {
        if (name == "/DeviceRGB" || name == "/RGB") {
            out.components = 3;
            out.rgbSource = true;
        } else if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") {
            out.components = 1;
        } else if (name == "/CalRGB") {
            out.components = 3;
        } else if (name == "/DeviceCMYK" || name == "/CMYK") {
            out.components = 4;
        }
    }
    if (out.components != 0) return 0;
    refused = "colour space " + SpaceName(space);
    return ZAMPDF_ERR_COLOR_SPACE;
}

// Leaves the reason of a refused image in the document's error text.
int32_t Refuse(ZamPdfPage* page, int32_t error, const std::string& text) {
    PublishErrorText(page->document, text + " not supported");
    return error;
}

// A table written as a string, literal or hexadecimal: its bytes, decrypted with the key of
// the object that holds the string (none for an inline image, whose content is decrypted whole).
int32_t ReadStringLookup(ZamPdfPage* page, const PdfString& lookup, int32_t holder, int32_t components) {
    std::string bytes = StringBytes(lookup);
    if (holder >= 0) DecryptString(page->document->pdfDocument->encrypt(), bytes, holder);
    const size_t wanted = static_cast<size_t>(components * page->colorMapCount);
    uint8_t table[sizeof page->document->colorMap];
    std::memset(table, 0, sizeof table);
    std::memcpy(table, bytes.data(), bytes.size() < wanted ? bytes.size() : wanted);
    std::memcpy(page->document->colorMap, table, wanted);
    return 0;
}

int32_t ReadColorLookup(ZamPdfPage* page, const PdfArray& space, int32_t holder, int32_t components) {
    ZamPdfDoc* document = page->document;
    if (space.getSize() < 4) return ZAMPDF_ERR_FORMAT;
    if (const PdfString* string = As<PdfString>(space.getAt(3))) return ReadStringLookup(page, *string, holder, components);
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

    const int32_t wanted = components * page->colorMapCount;
    const int32_t available = static_cast<int32_t>(data.size());
    const auto* input = reinterpret_cast<const uint8_t*>(data.data());
    uint8_t table[sizeof document->colorMap];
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
    if (!As<PdfName>(base) && !As<PdfArray>(base)) return ZAMPDF_ERR_FORMAT;
    SampleSpace baseSpace;
    std::string refused;
    if (ReadSampleSpace(base, baseSpace, refused) != 0) {
        return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "/Indexed over " + refused);
    }
    record.samplesPerPixel = 1;
    int32_t hival = 0;
    if (space.getSize() < 3 || getInt(space.getAt(2), hival) != 0 || hival <= 0) return ZAMPDF_ERR_FORMAT;
    // The colour map holds 256 entries: a larger hival keeps the first 256.
    page->colorMapCount = hival >= kColorMapEntries ? kColorMapEntries : hival + 1;
    page->paletteEntries = hival == INT32_MAX ? INT32_MAX : hival + 1;
    // A CMYK table keeps its four bytes an entry; gray and RGB become RGB triples.
    const int32_t components = baseSpace.components == 4 ? 4 : baseSpace.components == 1 ? 1 : 3;
    int32_t result = ReadColorLookup(page, space, space.getObjectNumber() >= 0 ? space.getObjectNumber() : holder,
                                     components);
    if (result != 0) return result;
    page->separated = components == 4;
    if (components == 1) {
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

// Where a stream's data to deliver lies: AES data from after its initialisation vector, as long
// as its plain text; other data as stored. Images inline in content are decrypted with the
// content, in memory.
int32_t StoredRange(ZamPdfPage* page, const PdfStream& stream, int32_t* offset, int32_t* length) {
    *offset = stream.getDataOffset();
    *length = stream.getLength();
    const ObjectCipher cipher =
        CipherOf(page->document->pdfDocument->encrypt(), stream.getObjectNumber(), CipherTarget::kStream);
    if (!page->reading.inlineImage && cipher.isAes()) {
        int32_t plain = 0;
        int32_t status = cipher.plainLength(TrackedFileReader(page->document), stream.getDataOffset(),
                                            stream.getLength(), &plain);
        if (status != 0) return status == ZAMPDF_ERR_MEMORY ? status : ZAMPDF_ERR_FORMAT;
        if (stream.getLength() > 0) *offset = stream.getDataOffset() + 16;
        *length = plain;
    }
    return 0;
}

// The JBIG2 globals of the image in slot, which become the delivery's prefix: their stream as
// stored with every one of its filters removed.
int32_t ReadJbig2Globals(ZamPdfPage* page, const PdfStream& stream, int32_t slot) {
    PageReadState* state = ReadStateOf(page);
    if (slot == 0 && state) state->prefix.objectNumber = 0;
    FilterChain chain;
    ReadFilterChain(stream, FilterNames::kWithAbbreviations, chain);
    if (chain.form == FilterChain::kAbsent || chain.form == FilterChain::kOther || chain.count == 0 ||
        chain.count > kMaxFilterStages || chain.stages[chain.count - 1].type != FilterType::kJbig2) {
        return 0;
    }
    if (slot != 0) return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "JBIG2 images stacked");
    const PdfDictionary* parameters = chain.stages[chain.count - 1].parameters;
    const PdfObject* globalsObject = parameters ? parameters->find("/JBIG2Globals") : nullptr;
    if (!globalsObject || !state) return 0;
    const PdfStream* globals = As<PdfStream>(globalsObject);
    if (!globals || globals->getObjectNumber() <= 0 || page->reading.inlineImage) return ZAMPDF_ERR_FORMAT;
    FilterChain globalsChain;
    ReadFilterChain(*globals, FilterNames::kFull, globalsChain);
    DeliveryPrefix prefix{};
    if (globalsChain.form == FilterChain::kArray || globalsChain.form == FilterChain::kName) {
        if (globalsChain.count > static_cast<size_t>(kMaxRemovedStages)) {
            return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "JBIG2 globals of more than 4 filters");
        }
        for (size_t k = 0; k < globalsChain.count; ++k) {
            const FilterStage& stage = globalsChain.stages[k];
            const bool removable = stage.type == FilterType::kAsciiHex || stage.type == FilterType::kAscii85 ||
                                   stage.type == FilterType::kRunLength || stage.type == FilterType::kFlate ||
                                   stage.type == FilterType::kLzw;
            int32_t predictor = 1;
            if (stage.parameters && stage.parameters->getInt("/Predictor", predictor) != 0) predictor = 1;
            if (!stage.named || !removable || predictor != 1) {
                return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "JBIG2 globals filter chain " + FilterChainText(*globals));
            }
            prefix.removedStages[prefix.removedCount++] = stage.type;
        }
    }
    int32_t result = StoredRange(page, *globals, &prefix.offset, &prefix.length);
    if (result != 0) return result;
    prefix.objectNumber = globals->getObjectNumber();
    state->prefix = prefix;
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
    // An inline image names it /IM (Ghostscript writes its masks so).
    if (stream.getBool("/ImageMask", mask) == 0 || stream.getBool("/IM", mask) == 0) record.imageMask = mask;
    if (record.imageMask) {
        record.bitsPerSample = 1;
        return 0;
    }
    return IntOfEither(stream, "/BitsPerComponent", "/BPC", record.bitsPerSample);
}

int32_t ReadImageDecode(ZamPdfPage* page, const PdfDictionary& stream) {
    page->decodeInverted = false;
    page->invertedComponents = 0;
    const PdfArray* array = As<PdfArray>(FindEither(stream, "/Decode", "/D"));
    if (!array) return 0;
    // Each pair [0 1] keeps a component and [1 0] inverts it; other values mark the array as
    // one the tags cannot tell (-1), which only a CMYK image refuses.
    const size_t pairs = array->getSize() / 2;
    for (size_t k = 0; k < pairs && k < 31; ++k) {
        int32_t first = -1, second = -1;
        if (getInt(array->getAt(2 * k), first) != 0) first = -1;
        if (getInt(array->getAt(2 * k + 1), second) != 0) second = -1;
        if (first == 1 && second == 0) {
            if (page->invertedComponents >= 0) page->invertedComponents |= 1 << k;
        } else if (first != 0 || second != 1) {
            page->invertedComponents = -1;
        }
    }
    if (array->getSize() % 2 != 0) page->invertedComponents = -1;
    if (array->getSize() == 2 && page->invertedComponents == 1) page->decodeInverted = true;
    return 0;
}

int32_t ReadColorSpace(ZamPdfPage* page, const PdfDictionary& stream, ImageDescription& record) {
    page->separated = false;
    page->paletteEntries = 0;
    const PdfObject* space = FindEither(stream, "/ColorSpace", "/CS");
    if (!space) {
        record.samplesPerPixel = 1;
        return 0;
    }
    const PdfArray* array = As<PdfArray>(space);
    if (!array && !As<PdfName>(space)) return ZAMPDF_ERR_FORMAT;
    if (array && array->getSize() != 0 && (IsName(array->getAt(0), "/Indexed") || IsName(array->getAt(0), "/I"))) {
        return ReadIndexedSpace(page, *array, record, stream.getObjectNumber());
    }
    SampleSpace sampleSpace;
    std::string refused;
    if (ReadSampleSpace(space, sampleSpace, refused) != 0) return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, refused);
    record.samplesPerPixel = sampleSpace.components;
    page->colorMapCount = 0;
    if (sampleSpace.rgbSource) page->rgbSource = true;
    if (sampleSpace.components == 4) {
        page->separated = true;
        // Only whole inversions of components can be told (ZAMPDF_TAG_DOT_RANGE).
        if (page->invertedComponents < 0 || page->invertedComponents > 15) {
            return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "/Decode other than [0 1] or [1 0] for each CMYK component");
        }
    }
    return 0;
}

int32_t ReadJpxDescription(ZamPdfPage* page, const PdfStream& stream, int32_t slot, bool bits, bool colour,
                           ImageDescription& record) {
    constexpr int32_t kHeaderReach = 65536;
    ZamPdfDoc* document = page->document;
    std::string head;
    if (!stream.getData().empty() || stream.getDataOffset() < 0) {
        // Inline data, in memory with its content.
        head.assign(stream.getData(), 0, kHeaderReach);
    } else {
        PdfStreamPipeline pipeline;
        pipeline.openFile(TrackedFileReader(document), page->reading.imageOffsets[slot], page->reading.imageLengths[slot],
                          CipherOf(document->pdfDocument->encrypt(), stream.getObjectNumber(), CipherTarget::kStream));
        FilterStage stages[kMaxRemovedStages];
        for (int32_t k = 0; k < record.removedCount && k < kMaxRemovedStages; ++k)
            stages[k] = FilterStage{record.removedStages[k], true, nullptr, false};
        int32_t result = pipeline.stack(stages, static_cast<size_t>(record.removedCount), Predictors::kIgnored);
        head.assign(static_cast<size_t>(kHeaderReach), '\0');
        int32_t produced = 0;
        if (result == 0) result = pipeline.readFull(reinterpret_cast<uint8_t*>(&head[0]), kHeaderReach, &produced);
        if (result == ZAMPDF_ERR_MEMORY) return result;
        head.resize(static_cast<size_t>(produced));
    }
    const std::string lacking = bits && colour ? "/ColorSpace and /BitsPerComponent" : bits ? "/BitsPerComponent" : "/ColorSpace";
    JpxHeader header;
    std::string problem;
    if (!ParseJpxHeader(reinterpret_cast<const uint8_t*>(head.data()), head.size(), header, problem)) {
        PublishErrorText(document, "JPEG 2000 image without " + lacking + ": its data has " + problem);
        return ZAMPDF_ERR_FORMAT;
    }
    if (bits) record.bitsPerSample = header.bits;
    if (!colour) return 0;
    const int32_t enumerated = EnumeratedSpaceColours(header.enumeratedSpace);
    const int32_t samples = enumerated > 0 ? enumerated : header.components;
    if (samples != 1 && samples != 3 && samples != 4) {
        return Refuse(page, ZAMPDF_ERR_COLOR_SPACE,
                      "JPEG 2000 image without /ColorSpace of " + std::to_string(samples) + " components");
    }
    record.samplesPerPixel = samples;
    page->colorMapCount = 0;
    page->separated = samples == 4;
    if (samples == 4 && (page->invertedComponents < 0 || page->invertedComponents > 15))
        return Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "/Decode other than [0 1] or [1 0] for each CMYK component");
    return 0;
}

void RefuseFilterChain(ZamPdfPage* page, const PdfDictionary& stream) {
    Refuse(page, ZAMPDF_ERR_COLOR_SPACE, "filter chain " + FilterChainText(stream));
}

void SetRemovedStages(ZamPdfPage* page, const ImageDescription& record) {
    PageReadState* state = ReadStateOf(page);
    if (!state) return;
    state->removedCount = record.removedCount;
    bool decoded = record.removedCount > 1;
    for (int32_t k = 0; k < record.removedCount && k < kMaxRemovedStages; ++k) {
        state->removedStages[k] = record.removedStages[k];
        if (record.removedStages[k] == FilterType::kFlate || record.removedStages[k] == FilterType::kLzw) decoded = true;
    }
    state->decodedDelivery = decoded;
}

int32_t ReadDataLocation(ZamPdfPage* page, PdfStream& stream, int32_t slot, int32_t dataEncoding) {
    int32_t offset = 0, length = 0;
    int32_t result = StoredRange(page, stream, &offset, &length);
    if (result != 0) return result;
    page->reading.imageOffsets[slot] = offset;
    page->reading.imageLengths[slot] = length;
    if (!page->reading.inlineImage) stream.setLength(length);
    result = ReadJbig2Globals(page, stream, slot);
    if (result != 0) return result;
    if (dataEncoding != kEncodingAscii85) return 0;
    int32_t end = -1;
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
