// Textures and the palette: 8-bit palette-indexed textures, sizes powers of two;
// texel (u, v) = pixels[(v & (ysize - 1)) * xsize + (u & (xsize - 1))].
#pragma once

struct Ttexture {
    long xsize;                  // texels per row, a power of two
    long ysize;                  // rows, a power of two
    unsigned char reserved[32];  // kept as read, written back unchanged
    unsigned char *pixels;       // xsize * ysize palette indices, row 0 first
};

// At most 256 textures, and 64 Mi texels in all (sixteen of 2048 x 2048):
// far more than any level draws, and a bound on what a file can make the
// loader allocate.
enum { MAX_TEXTURES = 256, MAX_TEXELS = 1 << 26 };
extern Ttexture textures[MAX_TEXTURES];
extern long ntextures;
// 256 entries of red, green, blue; one more byte follows so that an entry can
// be read as a 4-byte word.
extern unsigned char palette[768 + 4];

// Reads the texture block; false when it is truncated or invalid (more than 256
// textures, a size that is not a power of two or too large, more than
// MAX_TEXELS in all), with the reason for map_error. On failure every texture
// read so far is released and ntextures is 0.
bool loadtextures();
void savetextures();
// Writes the texture block of a palette (768 bytes) and n textures that are not
// the loaded level's.
void savetextures(const unsigned char *pal, const Ttexture *tex, long n);
// Releases the textures' pixels and leaves no textures (ntextures 0).
void freetextures();
