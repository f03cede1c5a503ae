// The level file's map part: magic "MOOB", version 10, the start position,
// the clusters with everything below them, then the vertex table. The texture
// block follows it. Loading reads the tree, checks that every index in it
// names something that exists, and then links it (postload).
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "map/map.h"
#include "map/read.h"
#include "map/write.h"
#include "player/collide.h"
#include "player/player.h"

Tvertex *verts;
long vertsnum;
Tmap *map;
Tcluster *cur_cluster;
Tsector *cur_sector;

enum {
    MAP_MAGIC = 0x424F4F4D,
    MAP_VERSION = 10,
    CLUSTER_BYTES_MIN = 5,  // flags and sectorsnum
    VERTEX_BYTES = 8,       // x and y as floats
    CONTOUR_LINES_MAX = 256 // back, one byte, reaches 255 lines back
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
        for (long si = 0; si < c.sectorsnum; si++) {
            Tsector &s = c.sectors[si];
            // The sector's last line ends a contour.
            if (!(s.lines[s.linesnum - 1].flags & 1))
                return false;
            long start = 0;
            for (long li = 0; li < s.linesnum; li++) {
                Tline &l = s.lines[li];
                if (!inrange(l.vert1, vertsnum) || !inrange(l.vert2, vertsnum))
                    return false;
                if (l.flags & 1) {
                    if (li - start + 1 > CONTOUR_LINES_MAX)
                        return false;
                    start = li + 1;
                }
                for (long ii = 0; ii < l.itemsnum; ii++) {
                    Twall *w = l.items[ii];
                    if (Tportal *p = dynamic_cast<Tportal *>(w)) {
                        if (!inrange(p->cluster_index, m->clustersnum) ||
                            !inrange(p->sector_index, m->clusters[p->cluster_index].sectorsnum))
                            return false;
                    } else if (Thole *h = dynamic_cast<Thole *>(w)) {
                        if (!inrange(h->sector_index, c.sectorsnum))
                            return false;
                    }
                }
            }
        }
    }
    return true;
}

// Every texture a floor, a ceiling or a band names is one the file holds.
static bool check_textures(Tmap *m) {
    for (long ci = 0; ci < m->clustersnum; ci++) {
        Tcluster &c = m->clusters[ci];
        for (long si = 0; si < c.sectorsnum; si++) {
            Tsector &s = c.sectors[si];
            if (!inrange(s.floor_tex, ntextures) || !inrange(s.ceil_tex, ntextures))
                return false;
            for (long li = 0; li < s.linesnum; li++)
                for (long ii = 0; ii < s.lines[li].itemsnum; ii++)
                    if (!inrange(s.lines[li].items[ii]->tex, ntextures))
                        return false;
        }
    }
    return true;
}

bool Tmap::load() {
    unload();
    clustersnum = 0;
    vertsnum = 0;
    if (rdlong() != MAP_MAGIC)
        return false;
    if (rdlong() != MAP_VERSION)
        return false;
    startx = rdfloat();
    starty = rdfloat();
    startz = rdfloat();
    long n = rdlong();
    if (read_failed() || n < 0 || n > read_left() / CLUSTER_BYTES_MIN)
        return false;
    if (n) {
        clusters = new (std::nothrow) Tcluster[n];
        if (!clusters)
            return false;
        for (long i = 0; i < n; i++)
            if (!clusters[i].load()) {
                for (long j = i; j >= 0; j--)
                    clusters[j].unload();
                delete[] clusters;
                clusters = nullptr;
                return false;
            }
    }
    clustersnum = n;

    long vn = rdlong();
    if (read_failed() || vn < 0 || vn > read_left() / VERTEX_BYTES) {
        unload();
        return false;
    }
    verts = new (std::nothrow) Tvertex[vn];
    if (!verts) {
        unload();
        return false;
    }
    vertsnum = vn;
    for (long i = 0; i < vn; i++) {
        verts[i].x = rdfloat();
        verts[i].y = rdfloat();
    }
    if (read_failed() || !check_links(this)) {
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

void map_done() {
    collision_index_reset();  // the sector grid points into the map
    if (!map)
        return;
    map->unload();
    delete map;
    map = nullptr;
}

// Loads the level at path (none: an empty level) and puts the player at its
// start. A file that fails anywhere, in the map part or in the texture block,
// leaves no map and no textures behind.
static std::string load_error;

const char *map_error() { return load_error.c_str(); }

bool map_init(const char *path) {
    load_error.clear();
    map_done();
    cur_cluster = nullptr;  // they pointed into the map just released
    cur_sector = nullptr;
    freetextures();
    ntextures = 0;
    map = new Tmap;
    verts = nullptr;
    vertsnum = 0;
    if (path) {
        bool opened = read_start(path);
        int open_errno = errno;
        bool ok = opened && map->load() && loadtextures() && check_textures(map);
        read_end();
        if (!ok) {
            if (!opened)
                load_error = open_errno == ENOENT ? "no such file" : std::strerror(open_errno);
            else
                load_error = "not a level file the viewer can load";
            map_done();
            freetextures();
            ntextures = 0;
            return false;
        }
    }
    collision_index_build();
    player_init(map->startx, map->starty, map->startz);
    return true;
}
