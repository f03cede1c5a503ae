// A sector record: flags, the floor and ceiling planes (six floats), floor_tex,
// ceil_tex and linesnum (37 bytes), then its lines, contour after contour.
#include <new>

#include "map/format.h"
#include "map/load_error.h"
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

Tsector::Tsector()
    : lines(nullptr), linesnum(0), floor_a(0), floor_b(0), floor_c(0), ceil_a(0), ceil_b(0), ceil_c(0), floor_tex(0),
      ceil_tex(0), minx(0), maxx(0), miny(0), maxy(0) {}

bool Tsector::load() {
    Tmap_item::load();
    floor_a = rdfloat();
    floor_b = rdfloat();
    floor_c = rdfloat();
    ceil_a = rdfloat();
    ceil_b = rdfloat();
    ceil_c = rdfloat();
    floor_tex = rdlong();
    ceil_tex = rdlong();
    long n = rdlong();
    if (!load_count(n, 1, LINE_BYTES_MIN, "line", "lines"))
        return false;
    lines = new (std::nothrow) Tline[n];
    if (!lines)
        return load_out_of_memory(n, "line", "lines");
    for (long i = 0; i < n; i++) {
        load_enter(AT_LINE, i);
        if (!lines[i].load()) {
            for (long j = i; j >= 0; j--)
                lines[j].unload();
            delete[] lines;
            lines = nullptr;
            return false;
        }
    }
    linesnum = n;
    return true;
}

// The bounding rectangle comes from the vert1 ends only: every contour is
// closed, so they are all of the sector's vertices. A contour's last line
// learns how far back its first line is, so that walks along the outline wrap
// without a search.
void Tsector::postload(Tmap *m, Tcluster *c) {
    minx = 1000000;
    maxx = -1000000;
    miny = 1000000;
    maxy = -1000000;
    long start = 0;
    for (long i = 0; i < linesnum; i++) {
        Tline &l = lines[i];
        if (l.flags & 1) {
            l.back = (unsigned char)(i - start);
            start = i + 1;
        }
        const Tvertex &p = verts[l.vert1];
        if (p.x < minx)
            minx = p.x;
        if (p.y < miny)
            miny = p.y;
        if (p.x > maxx)
            maxx = p.x;
        if (p.y > maxy)
            maxy = p.y;
        l.postload(m, c, this);
    }
}

void Tsector::unload() {
    if (lines) {
        for (long i = 0; i < linesnum; i++)
            lines[i].unload();
        delete[] lines;
    }
    lines = nullptr;
}

void Tsector::save(Tmap *m, Tcluster *c) {
    Tmap_item::save();
    wrfloat(floor_a);
    wrfloat(floor_b);
    wrfloat(floor_c);
    wrfloat(ceil_a);
    wrfloat(ceil_b);
    wrfloat(ceil_c);
    wrlong(floor_tex);
    wrlong(ceil_tex);
    wrlong(linesnum);
    for (long i = 0; i < linesnum; i++)
        lines[i].save(m, c, this);
}

double Tsector::getzf(double x, double y) const { return floor_a * x + floor_b * y + floor_c; }

double Tsector::getzc(double x, double y) const { return ceil_a * x + ceil_b * y + ceil_c; }

Tline *Tsector::getline(int a, int b) {
    for (long i = 0; i < linesnum; i++)
        if (lines[i].vert1 == a && lines[i].vert2 == b)
            return &lines[i];
    return nullptr;
}

void Tsector::changeheight() {
    for (long i = 0; i < linesnum; i++)
        lines[i].changeheight(this, true);
}
