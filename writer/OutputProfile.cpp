#include "writer/OutputProfile.h"

#include <lcms2.h>

#include <memory>

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// sRGB's tone curve: IEC 61966-2.1's parametric curve (ICC type 4), its linear part below 0.04045.
Profile GrayProfile() {
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    if (!curve) return nullptr;
    Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return profile;
}

bool Describe(cmsHPROFILE profile, const char* text) {
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    if (!description) return false;
    bool done = cmsMLUsetASCII(description, "en", "US", text) &&
                cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return done;
}

}  // namespace

const char* OutputConditionOf(bool colour) { return colour ? "sRGB IEC61966-2.1" : "Gray, sRGB tone curve, D50"; }

bool MakeOutputProfile(bool colour, std::string& bytes) {
    Profile profile(colour ? cmsCreate_sRGBProfile() : GrayProfile().release());
    if (!profile) return false;
    cmsSetProfileVersion(profile.get(), 2.1);
    if (!Describe(profile.get(), OutputConditionOf(colour))) return false;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return false;
    bytes.assign(size, '\0');
    return cmsSaveProfileToMem(profile.get(), &bytes[0], &size) != 0;
}
