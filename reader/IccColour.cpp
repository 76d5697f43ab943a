#include "reader/IccColour.h"

#include <string>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"

namespace {

// 1, 3 or 4 for a gray, RGB or CMYK alternate space, -1 for another named space (Lab, an ICC
// profile), 0 for none or one that cannot be read.
int32_t AlternateCount(const PdfObject* alternate) {
    if (!alternate) return 0;
    if (const PdfArray* array = As<PdfArray>(alternate)) {
        if (array->getSize() == 0) return 0;
        alternate = array->getAt(0);
    }
    std::string name;
    if (getName(alternate, name) != 0) return 0;
    if (name == "/DeviceGray" || name == "/CalGray") return 1;
    if (name == "/DeviceRGB" || name == "/CalRGB") return 3;
    if (name == "/DeviceCMYK") return 4;
    return -1;
}

// /N as a whole positive integer, else 0.
int32_t ComponentCount(const PdfObject* components) {
    const PdfValue* value = As<PdfValue>(components);
    int32_t count = 0;
    if (!value || value->getText().size() > 2 || !ReadInteger(value->getText(), count, kDigitsOnly)) return 0;
    return count;
}

}  // namespace

IccColour ClassifyIccBased(const PdfObject* components, const PdfObject* alternate) {
    int32_t count = ComponentCount(components);
    int32_t alternateCount = AlternateCount(alternate);
    if (count == 0) count = alternateCount;
    // An alternate of another count (CMYK for /N 3, say) leaves the samples' meaning in doubt.
    if (alternateCount != 0 && alternateCount != count) return kIccUnsupported;
    if (count == 1) return kIccGray;
    if (count == 3) return kIccRgb;
    if (count == 4) return kIccCmyk;
    return kIccUnsupported;
}
