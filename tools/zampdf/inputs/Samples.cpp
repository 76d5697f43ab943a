#include "Samples.h"

#include <cstring>

namespace zampdf {
namespace {

uint32_t NaturalMax(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

void PutSample(uint8_t* row, size_t index, int bits, uint32_t value) {
    switch (bits) {
    case 1:
        if (value) row[index >> 3] |= static_cast<uint8_t>(0x80u >> (index & 7));
        break;
    case 4: row[index >> 1] |= static_cast<uint8_t>((index & 1) ? value : value << 4); break;
    default: row[index] = static_cast<uint8_t>(value); break;
    }
}

}  // namespace

bool RowConverter::Supports(const SampleLayout& in, PixelKind out) {
    bool bitsKnown = in.bits == 1 || in.bits == 2 || in.bits == 4 || in.bits == 8 || in.bits == 16;
    if (!bitsKnown || in.extraSamples < 0 || in.extraSamples > 8) return false;
    if (in.maxValue != 0 && (in.maxValue > NaturalMax(in.bits))) return false;
    switch (out) {
    case PixelKind::Bilevel:
        return in.bits == 1 && in.colourSamples == 1 && in.extraSamples == 0 && in.maxValue == 0;
    case PixelKind::Gray4:
    case PixelKind::Gray8: return in.colourSamples == 1;
    case PixelKind::Palette4:
    case PixelKind::Palette8:
        return in.colourSamples == 1 && !in.minIsWhite && in.maxValue == 0 &&
               in.bits <= BitsPerSample(out);
    case PixelKind::Rgb8: return in.colourSamples == 3 && !in.minIsWhite;
    }
    return false;
}

PixelKind KindForLayout(const SampleLayout& in, bool palette) {
    if (palette) return in.bits <= 4 ? PixelKind::Palette4 : PixelKind::Palette8;
    if (in.colourSamples == 3) return PixelKind::Rgb8;
    if (in.bits == 1 && in.extraSamples == 0 && in.maxValue == 0) return PixelKind::Bilevel;
    uint32_t max = in.maxValue ? in.maxValue : NaturalMax(in.bits);
    return max <= 15 ? PixelKind::Gray4 : PixelKind::Gray8;
}

RowConverter::RowConverter(const SampleLayout& in, PixelKind out, uint32_t width)
    : in_(in),
      out_(out),
      width_(width),
      inMax_(in.maxValue ? in.maxValue : NaturalMax(in.bits)),
      outMax_(NaturalMax(BitsPerSample(out))),
      outBits_(BitsPerSample(out)),
      inputRowBytes_((static_cast<size_t>(width) * (in.colourSamples + in.extraSamples) * in.bits + 7) / 8),
      outputRowBytes_(RowBytes(out, width)) {
    bool sameLayout = in.bits == outBits_ && in.extraSamples == 0 && inMax_ == outMax_ &&
                      in.colourSamples == SamplesPerPixel(out);
    identity_ = sameLayout && !in.minIsWhite;
    invertOnly_ = sameLayout && in.minIsWhite;
}

void RowConverter::SetPaletteAlpha(std::vector<uint8_t> alpha) {
    paletteAlpha_ = std::move(alpha);
    identity_ = identity_ && paletteAlpha_.empty();
    invertOnly_ = invertOnly_ && paletteAlpha_.empty();
}

void RowConverter::SetTransparentColour(std::vector<uint32_t> colour) {
    transparent_ = std::move(colour);
    identity_ = identity_ && transparent_.empty();
    invertOnly_ = invertOnly_ && transparent_.empty();
}

bool RowConverter::mayRefuse() const {
    if (in_.extraSamples > 0 || !transparent_.empty()) return true;
    if (inMax_ > outMax_ && !IsPalette(out_)) return true;
    for (uint8_t alpha : paletteAlpha_)
        if (alpha != 255) return true;
    // PNM samples above their maxval.
    return in_.maxValue != 0 && in_.maxValue != NaturalMax(in_.bits);
}

uint32_t RowConverter::Sample(const uint8_t* row, size_t index) const {
    switch (in_.bits) {
    case 1: return (row[index >> 3] >> (7 - (index & 7))) & 1u;
    case 2: return (row[index >> 2] >> (6 - 2 * (index & 3))) & 3u;
    case 4: return (row[index >> 1] >> ((index & 1) ? 0 : 4)) & 15u;
    case 8: return row[index];
    default: {
        const uint8_t* p = row + 2 * index;
        if (in_.bigEndian16) return (static_cast<uint32_t>(p[0]) << 8) | p[1];
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }
    }
}

Status RowConverter::Convert(const uint8_t* in, uint8_t* out) const {
    if (identity_) {
        std::memcpy(out, in, outputRowBytes_);
        return Status::Ok();
    }
    if (invertOnly_) {
        // With the full range, max - v is the complement of v's bits.
        for (size_t i = 0; i < outputRowBytes_; ++i) out[i] = static_cast<uint8_t>(~in[i]);
        return Status::Ok();
    }
    std::memset(out, 0, outputRowBytes_);
    const int colours = in_.colourSamples;
    const size_t stride = static_cast<size_t>(colours + in_.extraSamples);
    const bool palette = IsPalette(out_);
    const uint32_t extraMax = NaturalMax(in_.bits);
    for (size_t x = 0; x < width_; ++x) {
        size_t base = x * stride;
        for (int e = 0; e < in_.extraSamples; ++e)
            if (Sample(in, base + colours + e) != extraMax) return Status::InputError("has transparent pixels");
        if (!transparent_.empty()) {
            bool same = true;
            for (int c = 0; c < colours && same; ++c) same = Sample(in, base + c) == transparent_[c];
            if (same) return Status::InputError("has transparent pixels");
        }
        for (int c = 0; c < colours; ++c) {
            uint32_t value = Sample(in, base + c);
            if (palette) {
                if (value < paletteAlpha_.size() && paletteAlpha_[value] != 255)
                    return Status::InputError("has transparent pixels");
            } else {
                if (value > inMax_) return Status::InputError("has a sample above its largest value");
                if (in_.minIsWhite) value = inMax_ - value;
                if (inMax_ < outMax_) {
                    value = (value * outMax_ + inMax_ / 2) / inMax_;
                } else if (inMax_ > outMax_) {
                    uint64_t scaled = static_cast<uint64_t>(value) * outMax_;
                    if (scaled % inMax_ != 0) return Status::InputError("has 16-bit samples that 8 bits cannot hold exactly");
                    value = static_cast<uint32_t>(scaled / inMax_);
                }
            }
            PutSample(out, x * colours + c, outBits_, value);
        }
    }
    return Status::Ok();
}

// ---- ConvertedRows --------------------------------------------------------------------------

ConvertedRows::ConvertedRows(std::unique_ptr<Raw> raw, RowConverter converter, std::string name)
    : raw_(std::move(raw)), converter_(std::move(converter)), name_(std::move(name)) {}

Status ConvertedRows::Open() {
    row_ = 0;
    buffer_.assign(converter_.inputRowBytes(), 0);
    return raw_->Open();
}

Status ConvertedRows::ReadRow(uint8_t* row) {
    Status status = raw_->ReadRow(buffer_.data());
    if (!status.ok()) return status;
    status = converter_.Convert(buffer_.data(), row);
    ++row_;
    if (!status.ok())
        return Status::InputError(name_ + " " + status.message() + " (row " + std::to_string(row_) +
                                  "); it cannot be carried into the PDF as it is");
    return Status::Ok();
}

void ConvertedRows::Close() {
    raw_->Close();
    buffer_.clear();
    buffer_.shrink_to_fit();
}

}  // namespace zampdf
