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

// The dictionary of template 1 to 16 for image object I, image index k and the size; the length
// object is I + 1 and a palette I + 2. Returns the text length (as snprintf), or -1 for a template
// number outside 1 to 16.
int32_t FormatImageDictionary(char* out, size_t size, int32_t templateNumber, int32_t imageObject, int32_t imageIndex,
                              int32_t width, int32_t height);
