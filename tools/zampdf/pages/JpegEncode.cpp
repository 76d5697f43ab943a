/*
 * Compresses gray or RGB pixels in memory to a JPEG in memory through libjpeg. EncodeJpeg screens
 * the arguments and owns the output buffer, while Compress makes the library calls and turns a
 * fatal error into false. The caller sees any failure as an empty vector.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "tools/zampdf/inputs/Jpeg.h"

namespace zampdf {
namespace {

// The manager must stay the first member: libjpeg keeps a pointer to it, which OnJpegError casts
// back to the whole struct to find the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void OnJpegMessage(j_common_ptr) {}

// Only plain data lives in this frame, since libjpeg leaves it by longjmp.
bool Compress(const uint8_t* pixels, uint32_t width, uint32_t height, int components, int quality, int dpi,
              unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    // Set before the first call that can fail; a libjpeg error lands here a second time with the
    // value 1.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (dpi > 0) {
        info.write_JFIF_header = TRUE;
        // Unit 1 is dots per inch in JFIF.
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(dpi);
        info.Y_density = static_cast<UINT16>(dpi);
    }
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        // Rows lie without padding, 300 bytes apart for 100 RGB pixels; jpeg_write_scanlines
        // advances next_scanline.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, uint32_t width, uint32_t height, int components, int quality,
                                int dpi) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> bytes;
    if ((components == 1 || components == 3) && width > 0 && height > 0 &&
        Compress(pixels, width, height, components, quality, dpi, &out, &size))
        bytes.assign(out, out + size);
    // libjpeg allocates the buffer with malloc because out starts null; it is freed after failures
    // too.
    std::free(out);
    return bytes;
}

}  // namespace zampdf
