// A directed edge of a sector, vert1 -> vert2, with its stack of items.
// The front of a line is its right-hand side walking from vert1 to vert2
// (x right, y up); a sector's lines face into the sector.
#pragma once
#include "map/tmapitem.h"

class Twall;

// The band rule. A stack whose band tops follow the sectors around its line
// alternates solid band, opening, solid band, ..., solid band (an odd number of
// bands, the solid ones at even positions), every opening a hole or a portal
// into a sector, with at most OPENINGS_MAX openings.
enum { OPENINGS_MAX = 5 };
// What a band is to the rule: solid (flags bit 0), an opening, or open but no
// hole or portal into a sector.
enum { BAND_SOLID, BAND_OPENING, BAND_NO_PASSAGE };
// The first of n bands out of place (0 when n is even), or -1 when the stack
// alternates as the rule asks. The count of openings is not looked at.
long band_misplaced(const unsigned char *kind, long n);

class Tline : public Tmap_item {
public:
    // flags bit 0: last line of its contour (its successor is this - back).
    Twall **items;  // itemsnum owned items, bottom band first
    long itemsnum;
    long vert1, vert2;   // indices into verts
    float len;           // horizontal length (derived)
    unsigned char back;  // on a contour's last line: lines back to its first (derived)

    Tline();
    bool load();
    void postload(Tmap *m, Tcluster *c, Tsector *s);
    void unload();
    void save(Tmap *m, Tcluster *c, Tsector *s);
    void changeheight(Tsector *s, bool both);
    // The band tops that the sectors around the line give its stack, bottom
    // up, as (z1, z2) pairs: for each opening (a hole or portal without the
    // solid bit), the neighbour's floor below it and the neighbour's ceiling at
    // its top, both held between this sector's floor and ceiling; then this
    // sector's ceiling. Writes at most 2 * OPENINGS_MAX + 1 pairs and returns
    // how many there are, or -1 for more openings than that.
    int band_tops(const Tsector *s, double z[][2]) const;

    // Collision
    bool collide(double z, double zf, double zc, double t);
    bool before(Tline *other);

    // Rendering
    void draw(Tsector *s);
};
