// /ICCBased colour spaces by their component count: /N with and without /Alternate, the
// alternate alone, and contradictions.
#include <gtest/gtest.h>

#include <string>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/IccColour.h"

namespace {

TEST(IccColour, ComponentCountAndAlternate) {
    struct Case {
        const char* profile;  // the stream's dictionary
        IccColour expected;
    };
    const Case cases[] = {
        {"<< /N 1 /Length 3144 >>", kIccGray},
        {"<< /N 3 >>", kIccRgb},
        {"<< /N 4 >>", kIccCmyk},
        {"<< /N 2 >>", kIccUnsupported},
        {"<< /N 1 /Alternate /DeviceGray >>", kIccGray},
        {"<< /N 3 /Alternate /DeviceRGB >>", kIccRgb},
        {"<< /N 3 /Alternate /CalRGB >>", kIccRgb},
        {"<< /N 3 /Alternate [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>", kIccRgb},
        {"<< /N 1 /Alternate [/CalGray << /WhitePoint [1 1 1] >>] >>", kIccGray},
        {"<< /N 4 /Alternate /DeviceCMYK >>", kIccCmyk},
        {"<< /N 4 /Alternate /DeviceRGB >>", kIccUnsupported},
        // Without a usable /N the alternate tells.
        {"<< /Alternate /DeviceGray >>", kIccGray},
        {"<< /Alternate /DeviceRGB >>", kIccRgb},
        {"<< /N /Three /Alternate /DeviceRGB >>", kIccRgb},
        {"<< /N 3.0 /Alternate /DeviceGray >>", kIccGray},
        {"<< /Alternate /DeviceCMYK >>", kIccCmyk},
        {"<< /Alternate /Lab >>", kIccUnsupported},
        {"<< >>", kIccUnsupported},
        // An alternate of another count contradicts /N.
        {"<< /N 3 /Alternate /DeviceGray >>", kIccUnsupported},
        {"<< /N 1 /Alternate /DeviceRGB >>", kIccUnsupported},
        {"<< /N 3 /Alternate /DeviceCMYK >>", kIccUnsupported},
        {"<< /N 3 /Alternate /Lab >>", kIccUnsupported},
        // Alternates that cannot be read leave /N alone.
        {"<< /N 1 /Alternate 7 0 R >>", kIccGray},
        {"<< /N 3 /Alternate [] >>", kIccRgb},
        {"<< /N 3 /Alternate (DeviceGray) >>", kIccRgb},
        {"<< /N 03 >>", kIccRgb},
        {"<< /N 301 >>", kIccUnsupported},
        {"<< /N -1 >>", kIccUnsupported},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.profile) + " ";
        PdfObjectsParser parser(nullptr);
        parser.setDepth(0);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        PdfObject* object = parser.parseObject();
        ASSERT_EQ(object->getType(), kPdfTypeDictionary) << c.profile;
        auto* profile = static_cast<PdfDictionary*>(object);
        EXPECT_EQ(ClassifyIccBased(profile->find("/N"), profile->find("/Alternate")), c.expected) << c.profile;
    }
    EXPECT_EQ(ClassifyIccBased(nullptr, nullptr), kIccUnsupported);
}

}  // namespace
