// The image XObject dictionaries a written page starts with: sixteen fixed templates, chosen by
// compression, samples per pixel, bits per sample and photometric interpretation.
#pragma once

#include <cstddef>
#include <cstdint>

// Template 1 to 16, or 0 when the compression has no PDF filter here (anything but 3, 4, 5, 6
// and 50013).
int32_t ChooseImageTemplate(int32_t compression, int32_t samplesPerPixel, int32_t bitsPerSample, int32_t photometric);

// Whether the template refers to a palette object (an Indexed colour space).
bool TemplateHasPalette(int32_t templateNumber);

// Whether the template draws in colour: DeviceRGB, or Indexed over DeviceRGB.
bool TemplateIsColour(int32_t templateNumber);

// The bits per component the template writes.
int32_t TemplateBitsPerComponent(int32_t templateNumber);

// The prediction of LZW or Flate data (ZAMPDF_TAG_PREDICTOR): predictor 0 (none) writes the
// template as it stands; 2 or 10 to 15 add "/DecodeParms <</Predictor P /Colors C /BitsPerComponent
// B /Columns W >>" before /Length, the columns in eight characters like the width.
struct ImagePrediction {
    int32_t predictor;
    int32_t colors;
    int32_t bitsPerComponent;
};

// The dictionary of template 1 to 16 for image object I, image index k and the size; the length
// object is I + 1 and a palette I + 2. Returns the text length (as snprintf), or -1 for a template
// number outside 1 to 16.
int32_t FormatImageDictionary(char* out, size_t size, int32_t templateNumber, int32_t imageObject, int32_t imageIndex,
                              int32_t width, int32_t height, ImagePrediction prediction = ImagePrediction{});
