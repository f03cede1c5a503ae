// The texture block at the end of the level file: the palette, then the
// textures, each a power-of-two rectangle of palette indices.
#include "map/ttexture.h"

#include <new>

#include "map/read.h"
#include "map/write.h"

Ttexture textures[MAX_TEXTURES];
long ntextures;
unsigned char palette[768 + 4];

// Sides are powers of two so that the rasterizer wraps texels with a mask; a
// side beyond this is no texture but a broken file.
enum { TEXTURE_SIDE_MAX = 4096 };

static bool texture_side_ok(long n) { return n > 0 && n <= TEXTURE_SIDE_MAX && (n & (n - 1)) == 0; }

bool loadtextures() {
    // The textures of a level loaded before go first.
    freetextures();
    ntextures = 0;
    rdbuf(palette, 768);
    long n = rdlong();
    bool ok = !read_failed() && n >= 0 && n <= MAX_TEXTURES;
    for (long i = 0; ok && i < n; i++) {
        Ttexture &t = textures[i];
        t.pixels = nullptr;
        t.xsize = rdlong();
        t.ysize = rdlong();
        rdbuf(t.reserved, sizeof t.reserved);
        // The size is checked against what the file still holds before the
        // pixels are allocated.
        ok = !read_failed() && texture_side_ok(t.xsize) && texture_side_ok(t.ysize) &&
             t.xsize * t.ysize <= read_left();
        if (!ok)
            break;
        t.pixels = new (std::nothrow) unsigned char[t.xsize * t.ysize];
        if (!t.pixels) {
            ok = false;
            break;
        }
        ntextures = i + 1;
        rdbuf(t.pixels, (unsigned)(t.xsize * t.ysize));
        ok = !read_failed();
    }
    if (ok)
        return true;
    freetextures();
    ntextures = 0;
    return false;
}

void savetextures() {
    wrbuf(palette, 768);
    wrlong(ntextures);
    for (long i = 0; i < ntextures; i++) {
        const Ttexture &t = textures[i];
        wrlong(t.xsize);
        wrlong(t.ysize);
        wrbuf(t.reserved, sizeof t.reserved);
        wrbuf(t.pixels, (unsigned)(t.xsize * t.ysize));
    }
}

// The pointers are cleared as well, so that nothing can reach freed pixels and
// a second release is harmless.
void freetextures() {
    long n = ntextures < 0 ? 0 : ntextures > MAX_TEXTURES ? (long)MAX_TEXTURES : ntextures;
    for (long i = 0; i < n; i++) {
        delete[] textures[i].pixels;
        textures[i].pixels = nullptr;
    }
}
