/*
 * Encodes pixels to PNG in memory: frame_rgb turns palette indices into RGB, and encode_png feeds
 * the rows to libpng, whose write callback appends to the caller's vector. The PngSink on
 * encode_png's stack links the two sides, holding the output pointer and the error text. A failure
 * inside libpng goes through png_fail, which stores the message and jumps back into encode_png,
 * where the structures are freed and false is returned.
 */
#include "common/png_image.h"

#include <png.h>

#include <cstdio>
#include <new>

namespace qtools {

namespace {

// libpng reports errors through longjmp; the encoder keeps no C++ objects with
// destructors alive across the calls that may jump, and the output vector is
// reached only through a pointer.
struct PngSink {
    std::vector<unsigned char> *out;
    char msg[256];
};

void png_fail(png_structp png, png_const_charp msg) {
    PngSink *s = (PngSink *)png_get_error_ptr(png);
    std::snprintf(s->msg, sizeof s->msg, "%s", msg);
    png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t n) {
    PngSink *s = (PngSink *)png_get_io_ptr(png);
    bool grown = true;
    try {
        s->out->insert(s->out->end(), data, data + n);
    } catch (const std::bad_alloc &) {
        // Only note the failure here: png_error leaves by longjmp, which must not jump out of a
        // catch handler while its exception is still alive.
        grown = false;
    }
    if (!grown)
        png_error(png, "out of memory");
}

void png_no_flush(png_structp) {}

}  // namespace

bool encode_png(const unsigned char *rgb, int w, int h, std::vector<unsigned char> *out, std::string *error) {
    out->clear();
    PngSink sink = {out, {0}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_fail, png_warn);
    if (!png) {
        *error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // A jump from any libpng call below lands here with a nonzero value, so the setjmp must come
    // before them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = sink.msg[0] ? sink.msg : "PNG encoding failed";
        return false;
    }
    png_set_write_fn(png, &sink, png_append, png_no_flush);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Casting y first makes the whole offset size_t arithmetic, so a large image does not overflow
    // int.
    for (int y = 0; y < h; y++)
        png_write_row(png, (png_const_bytep)(rgb + (size_t)y * w * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool encode_frame_png(const unsigned char *frame, int w, int h, const unsigned char *pal,
                      std::vector<unsigned char> *png, std::string *error) {
    std::vector<unsigned char> rgb = frame_rgb(frame, w, h, pal);
    return encode_png(rgb.data(), w, h, png, error);
}

}  // namespace qtools
