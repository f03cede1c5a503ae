// The level file's map part: magic "MOOB", version 10, the start position,
// the clusters with everything below them, then the vertex table. The texture
// block follows it. Loading reads the tree, checks that every index in it
// names something that exists, and then links it (postload).
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "map/format.h"
#include "map/load_error.h"
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"
#include "player/player.h"

Tvertex *verts;
long vertsnum;
Tmap *map;
Tcluster *cur_cluster;
Tsector *cur_sector;

enum {
    MAP_MAGIC = 0x424F4F4D,
    MAP_VERSION = 10,
    CONTOUR_LINES_MAX = 256  // back, one byte, reaches 255 lines back
};

Tmap::Tmap() : clusters(nullptr), clustersnum(0), startx(0), starty(0), startz(0), drawn_all(false) {
    verts = nullptr;
    vertsnum = 0;
}

Tcluster *Tmap::getcluster(int i) { return clusters + i; }

static bool inrange(long i, long n) { return i >= 0 && i < n; }

// Postload turns indices into pointers without looking; a file whose indices
// lead outside their tables, or whose contours do not close the way the
// outline walks expect, is refused here first.
static bool check_links(Tmap *m) {
    for (long ci = 0; ci < m->clustersnum; ci++) {
        Tcluster &c = m->clusters[ci];
        load_enter(AT_CLUSTER, ci);
        for (long si = 0; si < c.sectorsnum; si++) {
            Tsector &s = c.sectors[si];
            load_enter(AT_SECTOR, si);
            // The sector's last line ends a contour.
            if (!(s.lines[s.linesnum - 1].flags & 1))
                return load_fail("a bad contour in %s: its last line (line %ld) does not close a contour",
                                 load_where().c_str(), s.linesnum - 1);
            long start = 0;
            for (long li = 0; li < s.linesnum; li++) {
                Tline &l = s.lines[li];
                load_enter(AT_LINE, li);
                for (long v : {l.vert1, l.vert2})
                    if (!inrange(v, vertsnum))
                        return load_fail("a bad index in %s: vertex %ld outside the table of %ld", load_where().c_str(),
                                         v, vertsnum);
                if (l.flags & 1) {
                    if (li - start + 1 > CONTOUR_LINES_MAX)
                        return load_fail("a bad contour in %s: it closes a contour of %ld lines (at most %d)",
                                         load_where().c_str(), li - start + 1, (int)CONTOUR_LINES_MAX);
                    start = li + 1;
                }
                for (long ii = 0; ii < l.itemsnum; ii++) {
                    Twall *w = l.items[ii];
                    load_enter(AT_ITEM, ii);
                    if (Tportal *p = dynamic_cast<Tportal *>(w)) {
                        if (!inrange(p->cluster_index, m->clustersnum))
                            return load_fail("a bad index in %s: portal cluster %ld outside the table of %ld",
                                             load_where().c_str(), p->cluster_index, m->clustersnum);
                        long n = m->clusters[p->cluster_index].sectorsnum;
                        if (!inrange(p->sector_index, n))
                            return load_fail(
                                "a bad index in %s: portal sector %ld outside the %ld sectors of cluster %ld",
                                load_where().c_str(), p->sector_index, n, p->cluster_index);
                    } else if (Thole *h = dynamic_cast<Thole *>(w)) {
                        if (!inrange(h->sector_index, c.sectorsnum))
                            return load_fail(
                                "a bad index in %s: hole sector %ld outside the %ld sectors of cluster %ld",
                                load_where().c_str(), h->sector_index, c.sectorsnum, ci);
                    }
                }
            }
        }
    }
    return true;
}

// Every texture a floor, a ceiling or a band names is one the file holds.
static bool check_textures(Tmap *m) {
    auto bad = [](const char *what, long t) {
        return load_fail("a bad texture index in %s: %s %ld outside the table of %ld", load_where().c_str(), what, t,
                         ntextures);
    };
    load_enterpart("the map");
    for (long ci = 0; ci < m->clustersnum; ci++) {
        Tcluster &c = m->clusters[ci];
        load_enter(AT_CLUSTER, ci);
        for (long si = 0; si < c.sectorsnum; si++) {
            Tsector &s = c.sectors[si];
            load_enter(AT_SECTOR, si);
            if (!inrange(s.floor_tex, ntextures))
                return bad("floor texture", s.floor_tex);
            if (!inrange(s.ceil_tex, ntextures))
                return bad("ceiling texture", s.ceil_tex);
            for (long li = 0; li < s.linesnum; li++) {
                load_enter(AT_LINE, li);
                for (long ii = 0; ii < s.lines[li].itemsnum; ii++) {
                    load_enter(AT_ITEM, ii);
                    if (!inrange(s.lines[li].items[ii]->tex, ntextures))
                        return bad("texture", s.lines[li].items[ii]->tex);
                }
            }
        }
    }
    return true;
}

bool Tmap::load() {
    unload();
    clustersnum = 0;
    vertsnum = 0;
    load_reset();
    long magic = rdlong();
    if (read_failed())
        return load_short();
    if (magic != MAP_MAGIC)
        return load_fail("not a level file (wrong magic)");
    long version = rdlong();
    if (read_failed())
        return load_short();
    if (version != MAP_VERSION)
        return load_fail("version %ld, expected %d", version, (int)MAP_VERSION);
    startx = rdfloat();
    starty = rdfloat();
    startz = rdfloat();
    long n = rdlong();
    if (!load_count(n, 0, CLUSTER_BYTES_MIN, "cluster", "clusters"))
        return false;
    if (n) {
        clusters = new (std::nothrow) Tcluster[n];
        if (!clusters)
            return load_fail("out of memory for %ld clusters", n);
        for (long i = 0; i < n; i++) {
            load_enter(AT_CLUSTER, i);
            if (!clusters[i].load()) {
                for (long j = i; j >= 0; j--)
                    clusters[j].unload();
                delete[] clusters;
                clusters = nullptr;
                return false;
            }
        }
    }
    clustersnum = n;

    load_enterpart("the vertex table");
    long vn = rdlong();
    if (!load_count(vn, 0, VERTEX_BYTES, "vertex", "vertices")) {
        unload();
        return false;
    }
    verts = new (std::nothrow) Tvertex[vn];
    if (!verts) {
        unload();
        return load_fail("out of memory for %ld vertices", vn);
    }
    vertsnum = vn;
    for (long i = 0; i < vn; i++) {
        verts[i].x = rdfloat();
        verts[i].y = rdfloat();
    }
    if (read_failed() ? load_short() : !check_links(this)) {
        unload();
        return false;
    }
    postload();
    return true;
}

void Tmap::postload() {
    for (long i = 0; i < clustersnum; i++)
        clusters[i].postload(this);
}

void Tmap::unload() {
    if (clusters) {
        for (long i = 0; i < clustersnum; i++)
            clusters[i].unload();
        delete[] clusters;
    }
    clusters = nullptr;
    delete[] verts;
    verts = nullptr;
}

void Tmap::save() {
    wrlong(MAP_MAGIC);
    wrlong(MAP_VERSION);
    wrfloat((float)startx);
    wrfloat((float)starty);
    wrfloat((float)startz);
    wrlong(clustersnum);
    for (long i = 0; i < clustersnum; i++)
        clusters[i].save(this);
    wrlong(vertsnum);
    for (long i = 0; i < vertsnum; i++) {
        wrfloat((float)verts[i].x);
        wrfloat((float)verts[i].y);
    }
}

unsigned long map_generation;

void map_done() {
    map_generation++;  // what was derived from the map belongs to an earlier load
    if (!map)
        return;
    map->unload();
    delete map;
    map = nullptr;
}

const char *map_error() { return load_reason(); }

// What every load starts from: no map, no textures, an empty level in place.
static void map_begin() {
    load_reset();
    map_done();
    cur_cluster = nullptr;  // they pointed into the map just released
    cur_sector = nullptr;
    freetextures();
    map = new Tmap;
    verts = nullptr;
    vertsnum = 0;
}

// Reads the level from the current stream (opened: whether it opened) and
// ends the stream.
static bool map_read(bool opened) {
    bool ok = opened && map->load() && loadtextures() && check_textures(map);
    read_end();
    if (!ok) {
        if (!*load_reason())
            load_fail("not a level file the viewer can load");
        map_done();
        freetextures();
        return false;
    }
    player_init(map->startx, map->starty, map->startz);
    return true;
}

// Loads the level at path (none: an empty level) and puts the player at its
// start. A file that fails anywhere, in the map part or in the texture block,
// leaves no map and no textures behind, and map_error says why.
bool map_init(const char *path) {
    map_begin();
    if (!path) {
        player_init(map->startx, map->starty, map->startz);
        return true;
    }
    bool ok = read_start(path);
    if (!ok) {
        int e = errno;
        load_fail("%s", e == ENOENT ? "no such file" : e ? load_oserror(e).c_str() : "cannot open the file");
    }
    return map_read(ok);
}

bool map_init_memory(const void *data, size_t size) {
    map_begin();
    read_start_memory(data, size);
    return map_read(true);
}
