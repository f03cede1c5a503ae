#include "image.h"

#include "render/pixel16.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

ImageKind image_kind(const std::string &path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return ImageKind::none;
    std::string ext = path.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "pgm") == 0)
        return ImageKind::pgm;
    if (strcasecmp(ext.c_str(), "png") == 0)
        return ImageKind::png;
    return ImageKind::none;
}

namespace {

// libpng reports errors through longjmp; the writer keeps no C++ objects with
// destructors alive across the calls that may jump.
struct PngError {
    char msg[256];
};

void png_fail(png_structp png, png_const_charp msg) {
    PngError *e = (PngError *)png_get_error_ptr(png);
    std::snprintf(e->msg, sizeof e->msg, "%s", msg);
    png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

// err lives in the caller's frame, so its contents are sound after the jump.
bool write_png(std::FILE *f, const unsigned char *rgb, int w, int h, PngError *err,
               std::string *error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, png_fail, png_warn);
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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = err->msg[0] ? err->msg : "PNG encoding failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++)
        png_write_row(png, (png_const_bytep)(rgb + (size_t)y * w * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The 16-bit pixel widened back to 8 bits per channel, repeating the top bits
// into the low ones so that full intensity stays 255.
void pixel16_to_rgb(uint16_t p, unsigned char *rgb) {
    unsigned r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
    rgb[0] = (unsigned char)((r5 << 3) | (r5 >> 2));
    rgb[1] = (unsigned char)((g6 << 2) | (g6 >> 4));
    rgb[2] = (unsigned char)((b5 << 3) | (b5 >> 2));
}

std::string dir_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

bool write_image(const std::string &path, ImageKind kind, const unsigned char *frame, int w,
                 int h, const unsigned char *pal, std::string *error) {
    std::string tmpl = dir_of(path) + "/.quorl-shot-XXXXXX";
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; an image is an ordinary user file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE *f = fdopen(fd, "wb");
    if (!f) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        close(fd);
        unlink(tmp.data());
        return false;
    }

    bool ok = true;
    std::string why;
    if (kind == ImageKind::pgm) {
        std::fprintf(f, "P5\n%d %d\n255\n", w, h);
        std::fwrite(frame, 1, (size_t)w * h, f);
    } else {
        uint16_t table[256];
        for (int i = 0; i < 256; i++)
            table[i] = pixel16(pal, i);
        std::vector<unsigned char> rgb((size_t)w * h * 3);
        for (size_t i = 0; i < (size_t)w * h; i++)
            pixel16_to_rgb(table[frame[i]], &rgb[i * 3]);
        PngError err = {};
        ok = write_png(f, rgb.data(), w, h, &err, &why);
    }
    if (std::ferror(f)) {
        ok = false;
        why = std::strerror(errno);
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && std::rename(tmp.data(), path.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        unlink(tmp.data());
        *error = "cannot write '" + path + "': " + why;
    }
    return ok;
}
