#include "writer/ImageDictionary.h"

#include <cstdio>
#include <cstring>

#include "zampdf.h"

namespace {

struct ImageTemplate {
    const char* filter;
    int32_t bitsPerComponent;
    const char* colorSpace;  // null for the Indexed colour space with its palette object
    int32_t paletteHigh;     // highest palette index of an Indexed colour space
    bool ccitt;
    int32_t ccittK;
};

// Templates 1 to 16, in their numbering.
const ImageTemplate kTemplates[16] = {
    {"CCITTFaxDecode", 1, "/DeviceGray", 0, true, 0},
    {"CCITTFaxDecode", 1, "/DeviceGray", 0, true, -1},
    {"LZWDecode", 1, "/DeviceGray", 0, false, 0},
    {"LZWDecode", 4, "/DeviceGray", 0, false, 0},
    {"LZWDecode", 4, nullptr, 15, false, 0},
    {"LZWDecode", 8, "/DeviceGray", 0, false, 0},
    {"LZWDecode", 8, nullptr, 255, false, 0},
    {"LZWDecode", 8, "/DeviceRGB", 0, false, 0},
    {"DCTDecode", 8, "/DeviceRGB", 0, false, 0},
    {"DCTDecode", 8, "/DeviceGray", 0, false, 0},
    {"FlateDecode", 1, "/DeviceGray", 0, false, 0},
    {"FlateDecode", 4, "/DeviceGray", 0, false, 0},
    {"FlateDecode", 4, nullptr, 15, false, 0},
    {"FlateDecode", 8, "/DeviceGray", 0, false, 0},
    {"FlateDecode", 8, nullptr, 255, false, 0},
    {"FlateDecode", 8, "/DeviceRGB", 0, false, 0},
};

// LZW and Flate share one order of conditions; this is the LZW template number.
int32_t LzwTemplate(int32_t samples, int32_t bits, int32_t photometric) {
    if (samples > 1) return 8;
    if (bits == 8) return photometric == ZAMPDF_PHOTOMETRIC_PALETTE ? 7 : 6;
    if (bits == 4) return photometric == ZAMPDF_PHOTOMETRIC_PALETTE ? 5 : 4;
    return 3;
}

}  // namespace

int32_t ChooseImageTemplate(int32_t compression, int32_t samples, int32_t bits, int32_t photometric) {
    switch (compression) {
    case ZAMPDF_COMPRESSION_CCITT_G3: return 1;
    case ZAMPDF_COMPRESSION_CCITT_G4: return 2;
    case ZAMPDF_COMPRESSION_LZW: return LzwTemplate(samples, bits, photometric);
    case ZAMPDF_COMPRESSION_JPEG: return samples == 1 && photometric != ZAMPDF_PHOTOMETRIC_PALETTE ? 10 : 9;
    case ZAMPDF_COMPRESSION_FLATE: return LzwTemplate(samples, bits, photometric) + 8;
    default: return 0;
    }
}

bool TemplateHasPalette(int32_t number) {
    return number >= 1 && number <= 16 && kTemplates[number - 1].colorSpace == nullptr;
}

bool TemplateIsColour(int32_t number) {
    if (number < 1 || number > 16) return false;
    const char* space = kTemplates[number - 1].colorSpace;
    return space == nullptr || std::strcmp(space, "/DeviceRGB") == 0;
}

int32_t TemplateBitsPerComponent(int32_t number) {
    return number >= 1 && number <= 16 ? kTemplates[number - 1].bitsPerComponent : 0;
}

int32_t FormatImageDictionary(char* out, size_t size, int32_t number, int32_t imageObject, int32_t imageIndex,
                              int32_t width, int32_t height, ImagePrediction prediction) {
    if (number < 1 || number > 16) return -1;
    const ImageTemplate& t = kTemplates[number - 1];
    int used = std::snprintf(out, size,
                             "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%08d\n/Filter /%s\n"
                             "/Width %8d\n/Height %8d\n/BitsPerComponent %d\n",
                             imageObject, imageIndex, t.filter, width, height, t.bitsPerComponent);
    auto append = [&](int n) {
        if (used < 0 || n < 0) {
            used = -1;
            return;
        }
        used += n;
    };
    auto rest = [&]() -> char* { return used >= 0 && static_cast<size_t>(used) < size ? out + used : nullptr; };
    auto room = [&]() -> size_t { return used >= 0 && static_cast<size_t>(used) < size ? size - used : 0; };
    if (t.colorSpace) {
        append(std::snprintf(rest(), room(), "/ColorSpace %s\n", t.colorSpace));
    } else {
        append(std::snprintf(rest(), room(), "/ColorSpace [/Indexed /DeviceRGB %d %8d 0 R]\n", t.paletteHigh,
                             imageObject + 2));
    }
    if (t.ccitt) append(std::snprintf(rest(), room(), "/DecodeParms <</K %d /Columns %8d >>\n", t.ccittK, width));
    // Only LZW and Flate data are predicted; a predictor on other data is refused before.
    const bool predictable = !t.ccitt && t.filter[0] != 'D';
    if (predictable && prediction.predictor > ZAMPDF_PREDICTOR_NONE)
        append(std::snprintf(rest(), room(), "/DecodeParms <</Predictor %d /Colors %d /BitsPerComponent %d /Columns %8d >>\n",
                             prediction.predictor, prediction.colors, prediction.bitsPerComponent, width));
    append(std::snprintf(rest(), room(), "/Length %8d 0 R>>\nstream\n", imageObject + 1));
    return used;
}
