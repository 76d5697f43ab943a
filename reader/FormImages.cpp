/*
 * Replaces a form XObject with the image found inside it, descending form by form through each
 * one's /Resources. On request it also multiplies up the transformations met on the way, from the
 * page's content inwards, and turns the product and the page's rotation into the page's
 * orientation. The caller's stream and object number are both the input and the result, and move
 * on at each level, so after an error they may already stand for a nested form.
 */
#include "reader/FormImages.h"

#include <cstdlib>
#include <string>

#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "reader/ContentMatrix.h"
#include "reader/Orientation.h"
#include "zampdf.h"

namespace {

// Forms nested deeper than this are not followed to an image.
constexpr int32_t kMaxFormNesting = 8;

bool HasSubtype(const PdfDictionary& dictionary, const char* subtype) {
    std::string name;
    return dictionary.getName("/Subtype", name) == 0 && name == subtype;
}

// The linear parts (a b c d) of two transformations applied one after the other: first, then
// second, as PDF composes matrices on row vectors.
void Compose(const double first[4], const double second[4], double out[4]) {
    // All four results are computed before out is written, because callers pass the same array as
    // second and out. For example, first (0 1 -1 0) and second (2 0 0 3) give (0 3 -2 0).
    const double a = first[0] * second[0] + first[1] * second[2];
    const double b = first[0] * second[1] + first[1] * second[3];
    const double c = first[2] * second[0] + first[3] * second[2];
    const double d = first[2] * second[1] + first[3] * second[3];
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// A form XObject's /Matrix (the identity when absent or not six numbers).
void FormMatrix(const PdfDictionary& form, double out[4]) {
    out[0] = out[3] = 1;
    out[1] = out[2] = 0;
    const PdfArray* array = As<PdfArray>(form.find("/Matrix"));
    if (!array || array->getSize() != 6) return;
    double values[4];
    for (size_t k = 0; k < 4; ++k) {
        const PdfValue* element = As<PdfValue>(array->getAt(k));
        if (!element) return;
        const std::string& text = element->getText();
        char* stop = nullptr;
        values[k] = std::strtod(text.c_str(), &stop);
        // An empty text needs its own test: strtod then stops at the terminating zero, just as
        // after a full number.
        if (text.empty() || *stop != 0) return;
    }
    for (int k = 0; k < 4; ++k) out[k] = values[k];
}

}  // namespace

int32_t FindFormImage(ZamPdfPage* page, PdfStream*& stream, int32_t& objectNumber, bool first) {
    if (!HasSubtype(*stream, "/Form")) return 0;
    double total[4] = {1, 0, 0, 1};
    if (first && page->reading.contentCount > 0) {
        for (int k = 0; k < 4; ++k) total[k] = page->reading.firstContentMatrix[k];
    }
    for (int32_t level = 0;; ++level) {
        // Eight forms are entered, levels 0 to 7; a form that leads back to itself ends here too.
        if (level == kMaxFormNesting) return ZAMPDF_ERR_FORMAT;
        if (first) {
            double matrix[4];
            FormMatrix(*stream, matrix);
            // The inner matrix goes first: total already holds everything outside this form.
            Compose(matrix, total, total);
            // The transformation the form's content draws its XObject in.
            ContentTransform transform;
            int32_t result = ScanContentMatrix(page, *stream, objectNumber, transform);
            if (result != 0) return result;
            Compose(transform.matrix, total, total);
        }
        const PdfDictionary* resources = As<PdfDictionary>(stream->find("/Resources"));
        const PdfDictionary* names = resources ? As<PdfDictionary>(resources->find("/XObject")) : nullptr;
        if (!names) return ZAMPDF_ERR_FORMAT;
        PdfStream* image = nullptr;
        PdfStream* form = nullptr;
        // An image ends the search and wins even over a form listed before it; otherwise the first
        // form listed is followed.
        for (size_t i = 0; i < names->getSize() && !image; ++i) {
            PdfStream* candidate = As<PdfStream>(names->getAt(i)->getValue());
            if (!candidate) continue;
            if (HasSubtype(*candidate, "/Image")) {
                image = candidate;
            } else if (!form && HasSubtype(*candidate, "/Form")) {
                form = candidate;
            }
        }
        PdfStream* next = image ? image : form;
        if (!next || next->getObjectNumber() < 0) return ZAMPDF_ERR_FORMAT;
        stream = next;
        objectNumber = next->getObjectNumber();
        if (image) break;
    }
    if (first) page->orientation = ApplyPageRotate(OrientationFromValues(total[0], total[1], total[2], total[3]), page->reading.rotate);
    return 0;
}
