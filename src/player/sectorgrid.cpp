// The sector grid behind the collision test.
//
// A uniform grid over the map in which every sector is listed in the cells
// that its bounding rectangle, grown by a little more than the nearness
// distance, overlaps. A sector can matter to a test at (x, y) only
// when (x, y) lies in that grown rectangle: it contains the point, or one of
// its lines (which lie within its rectangle) comes within 100 of it. Each cell
// lists sectors in map order (clusters in order, sectors in order), so the
// test visits its candidates in the order of the full scan. Sectors that would
// cover many cells are kept in one list checked everywhere, merged in order.
//
// The grid notes the load generation of the map it was built for and is built
// again once that has moved on, so a map released and another loaded at the
// same address is never served from the old grid.
#include "player/sectorgrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "map/map.h"

namespace {

struct Tsectorgrid {
    bool built = false;
    bool usable = false;
    unsigned long generation = 0;  // map_generation of the load it was built for
    Tmap *m = nullptr;
    Tvertex *v = nullptr;
    long vnum = 0;
    double x0 = 0, y0 = 0, cell = 1;
    long nx = 0, ny = 0;
    std::vector<uint32_t> start;  // per cell: offset into ids; one extra at the end
    std::vector<uint32_t> ids;    // sector numbers in map order, cell after cell
    std::vector<uint32_t> big;    // sectors listed in no cell, in map order
    std::vector<Tsectorref> all;  // sector number -> cluster and sector
};

Tsectorgrid grid;

const double GRID_MARGIN = 101;  // the nearness distance, and a little more
const long BIG_CELLS = 64;       // more cells than this: the sector goes to big

void build_grid(Tmap *m) {
    grid = Tsectorgrid();
    grid.built = true;
    grid.generation = map_generation;
    grid.m = m;
    grid.v = verts;
    grid.vnum = vertsnum;
    for (long c = 0; c < m->clustersnum; c++)
        for (long i = 0; i < m->clusters[c].sectorsnum; i++)
            grid.all.push_back({&m->clusters[c], &m->clusters[c].sectors[i]});
    if (grid.all.empty() || grid.all.size() > UINT32_MAX / 2)
        return;

    double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
    for (const Tsectorref &r : grid.all) {
        const Tsector *s = r.sector;
        if (!std::isfinite(s->minx) || !std::isfinite(s->maxx) || !std::isfinite(s->miny) || !std::isfinite(s->maxy) ||
            s->minx > s->maxx || s->miny > s->maxy)
            return;  // such a map is scanned in full
        lx = std::fmin(lx, s->minx - GRID_MARGIN);
        ly = std::fmin(ly, s->miny - GRID_MARGIN);
        hx = std::fmax(hx, s->maxx + GRID_MARGIN);
        hy = std::fmax(hy, s->maxy + GRID_MARGIN);
    }
    double w = hx - lx, h = hy - ly;
    if (!(w < 1e12 && h < 1e12))
        return;

    // About four cells per sector, at most a million cells in all.
    double cells = std::fmin(4.0 * (double)grid.all.size(), 1048576.0);
    double cell = std::sqrt(w * h / cells);
    if (!(cell >= 64))
        cell = 64;
    while ((std::floor(w / cell) + 1) * (std::floor(h / cell) + 1) > 1048576.0)
        cell *= 2;
    grid.x0 = lx;
    grid.y0 = ly;
    grid.cell = cell;
    grid.nx = (long)std::floor(w / cell) + 1;
    grid.ny = (long)std::floor(h / cell) + 1;

    auto span = [](double lo, double hi, double origin, double size, long n, long *a, long *b) {
        *a = (long)std::floor((lo - origin) / size);
        *b = (long)std::floor((hi - origin) / size);
        if (*a < 0)
            *a = 0;
        if (*b > n - 1)
            *b = n - 1;
    };
    std::vector<uint32_t> count((size_t)(grid.nx * grid.ny) + 1, 0);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            grid.start.assign(count.size(), 0);
            for (size_t i = 1; i < count.size(); i++)
                grid.start[i] = grid.start[i - 1] + count[i - 1];
            grid.ids.assign(grid.start.back(), 0);
            std::fill(count.begin(), count.end(), 0);
        }
        for (size_t n = 0; n < grid.all.size(); n++) {
            const Tsector *s = grid.all[n].sector;
            long ax, bx, ay, by;
            span(s->minx - GRID_MARGIN, s->maxx + GRID_MARGIN, grid.x0, grid.cell, grid.nx, &ax, &bx);
            span(s->miny - GRID_MARGIN, s->maxy + GRID_MARGIN, grid.y0, grid.cell, grid.ny, &ay, &by);
            if ((bx - ax + 1) * (by - ay + 1) > BIG_CELLS) {
                if (pass == 0)
                    grid.big.push_back((uint32_t)n);
                continue;
            }
            for (long cy = ay; cy <= by; cy++)
                for (long cx = ax; cx <= bx; cx++) {
                    size_t k = (size_t)(cy * grid.nx + cx);
                    if (pass == 1)
                        grid.ids[grid.start[k] + count[k]] = (uint32_t)n;
                    count[k]++;
                }
        }
    }
    grid.usable = true;
}

}  // namespace

// Whether the grid was built for this map as it is now.
static bool current(Tmap *m) {
    return grid.built && grid.generation == map_generation && grid.m == m && grid.v == verts && grid.vnum == vertsnum;
}

void sectorgrid_prepare(Tmap *m) {
    if (m && !current(m))
        build_grid(m);
}

bool sectorgrid_candidates(Tmap *m, double x, double y, Tsectorcands *c) {
    sectorgrid_prepare(m);
    if (!grid.usable || !std::isfinite(x) || !std::isfinite(y))
        return false;
    c->cell = c->cell_end = nullptr;
    double fx = std::floor((x - grid.x0) / grid.cell), fy = std::floor((y - grid.y0) / grid.cell);
    if (fx >= 0 && fy >= 0 && fx < (double)grid.nx && fy < (double)grid.ny) {
        size_t k = (size_t)((long)fy * grid.nx + (long)fx);
        c->cell = grid.ids.data() + grid.start[k];
        c->cell_end = grid.ids.data() + grid.start[k + 1];
    }
    c->big = grid.big.data();
    c->big_end = c->big + grid.big.size();
    c->all = grid.all.data();
    return true;
}
