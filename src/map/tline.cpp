// A line record: flags, vert1, vert2, itemsnum (13 bytes), then its items,
// bottom band first.
#include <cmath>
#include <new>

#include "map/format.h"
#include "map/load_error.h"
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

Tline::Tline() : items(nullptr), itemsnum(0), vert1(0), vert2(0), len(0), back(0) {}

static bool known_item(int type) { return type == ITEM_WALL || type == ITEM_HOLE || type == ITEM_PORTAL; }

// A band of a known type, or none when memory runs out: a level too large for
// the memory left is refused like any other, and leaves nothing behind.
static Twall *newitem(int type) {
    switch (type) {
    case ITEM_WALL: return new (std::nothrow) Twall;
    case ITEM_HOLE: return new (std::nothrow) Thole;
    case ITEM_PORTAL: return new (std::nothrow) Tportal;
    }
    return nullptr;
}

bool Tline::load() {
    Tmap_item::load();
    vert1 = rdlong();
    vert2 = rdlong();
    long n = rdlong();
    if (!load_count(n, 1, ITEM_BYTES_MIN, "item", "items"))
        return false;
    items = new (std::nothrow) Twall *[n];
    if (!items)
        return load_out_of_memory(n, "item", "items");
    for (long i = 0; i < n; i++) {
        load_enter(AT_ITEM, i);
        // An unknown type byte is a broken file: there is no telling how long
        // the record is.
        int type = rdchar() & 0xFF;
        Twall *w = read_failed() ? nullptr : newitem(type);
        if (w && w->load() && !read_failed()) {
            items[i] = w;
            continue;
        }
        if (read_failed())
            load_short();
        else if (known_item(type))
            load_out_of_memory();
        else
            load_fail("a bad item type in %s: %d (1 wall, 2 hole, 3 portal)", load_where().c_str(), type);
        delete w;
        for (long j = 0; j < i; j++)
            delete items[j];
        delete[] items;
        items = nullptr;
        return false;
    }
    itemsnum = n;
    return true;
}

void Tline::postload(Tmap *m, Tcluster *c, Tsector *s) {
    double dx = verts[vert2].x - verts[vert1].x;
    double dy = verts[vert2].y - verts[vert1].y;
    len = (float)std::sqrt(dx * dx + dy * dy);
    for (long i = 0; i < itemsnum; i++)
        items[i]->postload(m, c, s, this);
}

void Tline::unload() {
    if (items) {
        for (long i = 0; i < itemsnum; i++)
            delete items[i];
        delete[] items;
    }
    items = nullptr;
}

void Tline::save(Tmap *m, Tcluster *c, Tsector *s) {
    Tmap_item::save();
    wrlong(vert1);
    wrlong(vert2);
    wrlong(itemsnum);
    for (long i = 0; i < itemsnum; i++)
        items[i]->save(m, c, s, this);
}

long band_misplaced(const unsigned char *kind, long n) {
    if (n % 2 == 0)
        return 0;
    for (long i = 0; i < n; i++) {
        bool open = kind[i] != BAND_SOLID;
        if (open != (i % 2 == 1) || kind[i] == BAND_NO_PASSAGE)
            return i;
    }
    return -1;
}

int Tline::band_tops(const Tsector *s, double z[][2]) const {
    const Tvertex p1 = verts[vert1], p2 = verts[vert2];
    double F1 = s->getzf(p1.x, p1.y), F2 = s->getzf(p2.x, p2.y);
    double C1 = s->getzc(p1.x, p1.y), C2 = s->getzc(p2.x, p2.y);
    auto clampz = [](double z, double lo, double hi) {
        if (z < lo)
            z = lo;
        if (z > hi)
            z = hi;
        return z;
    };
    int n = 0;
    for (long i = 0; i < itemsnum; i++) {
        const Thole *h = dynamic_cast<const Thole *>(items[i]);
        if ((items[i]->flags & 1) || !h || !h->sector)
            continue;
        if (n == 2 * OPENINGS_MAX)
            return -1;
        const Tsector *o = h->sector;
        z[n][0] = clampz(o->getzf(p1.x, p1.y), F1, C1);
        z[n][1] = clampz(o->getzf(p2.x, p2.y), F2, C2);
        n++;
        z[n][0] = clampz(o->getzc(p1.x, p1.y), F1, C1);
        z[n][1] = clampz(o->getzc(p2.x, p2.y), F2, C2);
        n++;
    }
    z[n][0] = C1;
    z[n][1] = C2;
    return n + 1;
}

// Rebuilds the top edges of a stack solid, opening, solid, ..., solid from the
// sectors around the line (band_tops). With both set, the neighbour's line
// running the other way is rebuilt the same way from its side.
//
// Only a stack that keeps the band rule has a meaning here; any other stack is
// left as it is, since there is no telling which band should follow which
// neighbour.
void Tline::changeheight(Tsector *s, bool both) {
    if (!items || itemsnum < 1 || itemsnum > 2 * OPENINGS_MAX + 1)
        return;
    unsigned char kind[2 * OPENINGS_MAX + 1];
    for (long i = 0; i < itemsnum; i++) {
        Thole *h = dynamic_cast<Thole *>(items[i]);
        kind[i] = (items[i]->flags & 1) ? BAND_SOLID : h && h->sector ? BAND_OPENING : BAND_NO_PASSAGE;
    }
    if (band_misplaced(kind, itemsnum) >= 0)
        return;
    double z[2 * OPENINGS_MAX + 1][2];
    band_tops(s, z);
    for (long i = 0; i < itemsnum; i++) {
        items[i]->z1 = z[i][0];
        items[i]->z2 = z[i][1];
    }
    if (!both)
        return;
    for (long i = 1; i < itemsnum; i += 2) {
        Tsector *o = static_cast<Thole *>(items[i])->sector;
        Tline *l = o->getline((int)vert2, (int)vert1);
        if (l)
            l->changeheight(o, false);
    }
}
