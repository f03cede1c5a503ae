// The texture block at the end of the level file: the palette, then the
// textures, each a power-of-two rectangle of palette indices.
#include "map/ttexture.h"

#include <new>

#include "map/load_error.h"
#include "map/read.h"
#include "map/write.h"

Ttexture textures[MAX_TEXTURES];
long ntextures;
unsigned char palette[768 + 4];

// Sides are powers of two so that the rasterizer wraps texels with a mask; a
// side beyond this is no texture but a broken file.
enum { TEXTURE_SIDE_MAX = 4096 };

static bool texture_side_ok(long n) { return n > 0 && n <= TEXTURE_SIDE_MAX && (n & (n - 1)) == 0; }

static bool texture_ok(Ttexture &t) {
    if (read_failed())
        return load_short();
    if (!texture_side_ok(t.xsize) || !texture_side_ok(t.ysize))
        return load_fail("a bad size in %s: %ld x %ld (sides are powers of two up to %d)", load_where().c_str(),
                         t.xsize, t.ysize, (int)TEXTURE_SIDE_MAX);
    // The size is checked against what the file still holds before the
    // pixels are allocated.
    long long left = (long long)read_left();
    if (t.xsize * t.ysize > left)
        return load_fail("truncated at byte %lld (in %s): %ld x %ld texels cannot fit in the %lld bytes left",
                         (long long)read_pos() + left, load_where().c_str(), t.xsize, t.ysize, left);
    return load_texels(t.xsize * t.ysize);
}

bool loadtextures() {
    // The textures of a level loaded before go first.
    freetextures();
    load_enterpart("the palette");
    rdbuf(palette, 768);
    bool ok = !read_failed() || load_short();
    load_enterpart("the texture block");
    long n = ok ? rdlong() : 0;
    if (ok && read_failed())
        ok = load_short();
    else if (ok && (n < 0 || n > MAX_TEXTURES))
        ok = load_fail("a bad count in the texture block: %ld textures (0 to %d)", n, (int)MAX_TEXTURES);
    for (long i = 0; ok && i < n; i++) {
        Ttexture &t = textures[i];
        load_enter(AT_TEXTURE, i);
        t.pixels = nullptr;
        t.xsize = rdlong();
        t.ysize = rdlong();
        rdbuf(t.reserved, sizeof t.reserved);
        ok = texture_ok(t);
        if (!ok)
            break;
        t.pixels = new (std::nothrow) unsigned char[t.xsize * t.ysize];
        if (!t.pixels) {
            ok = load_out_of_memory();
            break;
        }
        ntextures = i + 1;
        rdbuf(t.pixels, (unsigned)(t.xsize * t.ysize));
        ok = !read_failed() || load_short();
    }
    if (ok)
        return true;
    freetextures();
    return false;
}

void savetextures() { savetextures(palette, textures, ntextures); }

void savetextures(const unsigned char *pal, const Ttexture *tex, long n) {
    wrbuf(pal, 768);
    wrlong(n);
    for (long i = 0; i < n; i++) {
        const Ttexture &t = tex[i];
        wrlong(t.xsize);
        wrlong(t.ysize);
        wrbuf(t.reserved, sizeof t.reserved);
        wrbuf(t.pixels, (unsigned)(t.xsize * t.ysize));
    }
}

// The pointers are cleared as well, and the count, so that nothing can reach
// freed pixels and a second release is harmless.
void freetextures() {
    long n = ntextures < 0 ? 0 : ntextures > MAX_TEXTURES ? (long)MAX_TEXTURES : ntextures;
    for (long i = 0; i < n; i++) {
        delete[] textures[i].pixels;
        textures[i].pixels = nullptr;
    }
    ntextures = 0;
}
