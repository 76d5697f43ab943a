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
        {"<< /N 1 /Length 3144 >>", IccGray},
        {"<< /N 3 >>", IccRgb},
        {"<< /N 4 >>", IccUnsupported},
        {"<< /N 2 >>", IccUnsupported},
        {"<< /N 1 /Alternate /DeviceGray >>", IccGray},
        {"<< /N 3 /Alternate /DeviceRGB >>", IccRgb},
        {"<< /N 3 /Alternate /CalRGB >>", IccRgb},
        {"<< /N 3 /Alternate [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>", IccRgb},
        {"<< /N 1 /Alternate [/CalGray << /WhitePoint [1 1 1] >>] >>", IccGray},
        {"<< /N 4 /Alternate /DeviceCMYK >>", IccUnsupported},
        // Without a usable /N the alternate tells.
        {"<< /Alternate /DeviceGray >>", IccGray},
        {"<< /Alternate /DeviceRGB >>", IccRgb},
        {"<< /N /Three /Alternate /DeviceRGB >>", IccRgb},
        {"<< /N 3.0 /Alternate /DeviceGray >>", IccGray},
        {"<< /Alternate /DeviceCMYK >>", IccUnsupported},
        {"<< >>", IccUnsupported},
        // An alternate of another count contradicts /N.
        {"<< /N 3 /Alternate /DeviceGray >>", IccUnsupported},
        {"<< /N 1 /Alternate /DeviceRGB >>", IccUnsupported},
        {"<< /N 3 /Alternate /DeviceCMYK >>", IccUnsupported},
        {"<< /N 3 /Alternate /Lab >>", IccUnsupported},
        // Alternates that cannot be read leave /N alone.
        {"<< /N 1 /Alternate 7 0 R >>", IccGray},
        {"<< /N 3 /Alternate [] >>", IccRgb},
        {"<< /N 3 /Alternate (DeviceGray) >>", IccRgb},
        {"<< /N 03 >>", IccRgb},
        {"<< /N 301 >>", IccUnsupported},
        {"<< /N -1 >>", IccUnsupported},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.profile) + " ";
        PdfObjectsParser parser(nullptr);
        parser.setDepth(0);
        parser.setBuffer(new PdfDataBuffer(text.data(), static_cast<uint32_t>(text.size()), 0));
        PdfObject* object = parser.parseObject();
        ASSERT_EQ(object->getType(), PdfTypeDictionary) << c.profile;
        auto* profile = static_cast<PdfDictionary*>(object);
        EXPECT_EQ(ClassifyIccBased(profile->find("/N"), profile->find("/Alternate")), c.expected) << c.profile;
    }
    EXPECT_EQ(ClassifyIccBased(nullptr, nullptr), IccUnsupported);
}

}  // namespace
