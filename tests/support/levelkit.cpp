/*
 * Builds levels out of vertices, lines and stacked wall items, and writes them as the bytes that
 * the map's loader reads. Sectors and pillars are laid down as closed contours whose corners go
 * through one shared vertex list. Linking then finds neighbours by comparing vertex numbers, so it
 * has to run after the last sector is added and before the bytes are made; a sector added later
 * stays walled off. Serialising walks clusters, sectors, lines and items in file order and leaves
 * the level unchanged.
 */
#include "levelkit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "map/map.h"

long KitLevel::vertex(double x, double y) {
    // The match is exact, with no tolerance: corners at 10 and 10.001 become two vertices, and
    // link() will then see no shared edge.
    for (size_t i = 0; i < verts.size(); i++)
        if (verts[i].first == x && verts[i].second == y)
            return (long)i;
    verts.push_back({x, y});
    return (long)verts.size() - 1;
}

// Shoelace sum: positive when pts run anticlockwise with y up, so the box from (0, 0) to (10, 10)
// made by kit_box gives +100.
static double signed_area(const std::vector<std::pair<double, double>> &pts) {
    double a = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        const auto &p = pts[i];
        const auto &q = pts[(i + 1) % pts.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return a / 2;
}

// The front of a line is its right-hand side, so a contour that faces into its
// sector runs clockwise (negative area with y up); a pillar runs the other way.
static void add_contour(KitLevel &k, KitSector &s, std::vector<std::pair<double, double>> pts, bool clockwise) {
    if ((signed_area(pts) < 0) != clockwise)
        std::reverse(pts.begin(), pts.end());
    size_t first = s.lines.size();
    for (size_t i = 0; i < pts.size(); i++) {
        KitLine l;
        l.v1 = k.vertex(pts[i].first, pts[i].second);
        l.v2 = k.vertex(pts[(i + 1) % pts.size()].first, pts[(i + 1) % pts.size()].second);
        KitItem w;
        w.type = 1;
        w.flags = 1;
        w.tex = s.wall_tex;
        // An item's z is its top edge; the stack starts at the floor, so one item reaching the
        // ceiling closes the whole line.
        w.z1 = s.zc(pts[i].first, pts[i].second);
        w.z2 = s.zc(pts[(i + 1) % pts.size()].first, pts[(i + 1) % pts.size()].second);
        l.items.push_back(w);
        s.lines.push_back(l);
    }
    if (s.lines.size() > first)
        s.lines.back().last = true;
}

int KitLevel::add_sector(int c, const std::vector<std::pair<double, double>> &pts, double floor, double ceil,
                         long tex) {
    while ((int)clusters.size() <= c)
        clusters.emplace_back();
    KitSector s;
    s.floor_c = (float)floor;
    s.ceil_c = (float)ceil;
    s.floor_tex = s.ceil_tex = s.wall_tex = tex;
    add_contour(*this, s, pts, true);
    clusters[c].sectors.push_back(s);
    return (int)clusters[c].sectors.size() - 1;
}

void KitLevel::add_pillar(int c, int s, const std::vector<std::pair<double, double>> &pts) {
    add_contour(*this, clusters[c].sectors[s], pts, false);
}

// The items are computed afresh from the sector planes, so calling link() twice gives the same
// result; when several sectors share the reversed edge, the last one found wins.
void KitLevel::link() {
    for (size_t c = 0; c < clusters.size(); c++)
        for (size_t s = 0; s < clusters[c].sectors.size(); s++)
            for (auto &l : clusters[c].sectors[s].lines) {
                KitSector &me = clusters[c].sectors[s];
                for (size_t c2 = 0; c2 < clusters.size(); c2++)
                    for (size_t s2 = 0; s2 < clusters[c2].sectors.size(); s2++) {
                        if (c2 == c && s2 == s)
                            continue;
                        const KitSector &o = clusters[c2].sectors[s2];
                        for (const auto &ol : o.lines) {
                            // Neighbours run along a shared edge in opposite directions, since
                            // both contours keep their sector on the right. Edges that merely
                            // overlap share no vertex pair and stay solid.
                            if (ol.v1 != l.v2 || ol.v2 != l.v1)
                                continue;
                            double x1 = verts[l.v1].first, y1 = verts[l.v1].second;
                            double x2 = verts[l.v2].first, y2 = verts[l.v2].second;
                            auto clampz = [](double z, double lo, double hi) { return std::min(std::max(z, lo), hi); };
                            double F1 = me.zf(x1, y1), F2 = me.zf(x2, y2);
                            double C1 = me.zc(x1, y1), C2 = me.zc(x2, y2);
                            KitItem lo, open, hi;
                            lo.flags = 1;
                            lo.tex = hi.tex = me.wall_tex;
                            // Clamping to this sector's own floor and ceiling keeps the three tops
                            // in rising order: from a room of 0 to 512 into one of 128 to 384 they
                            // are 128, 384 and 512, while an equal floor gives a lower band of no
                            // height.
                            lo.z1 = clampz(o.zf(x1, y1), F1, C1);
                            lo.z2 = clampz(o.zf(x2, y2), F2, C2);
                            open.type = c2 == c ? 2 : 3;
                            open.flags = c2 == c ? 0 : 2;
                            open.tex = me.wall_tex;
                            open.z1 = clampz(o.zc(x1, y1), F1, C1);
                            open.z2 = clampz(o.zc(x2, y2), F2, C2);
                            open.sector = (long)s2;
                            open.cluster = (long)c2;
                            hi.flags = 1;
                            hi.z1 = C1;
                            hi.z2 = C2;
                            l.items = {lo, open, hi};
                        }
                    }
            }
}

namespace {
struct Out {
    std::vector<unsigned char> b;
    void u8(int v) { b.push_back((unsigned char)v); }
    void i32(long v) {
        uint32_t u = (uint32_t)v;
        for (int i = 0; i < 4; i++)
            b.push_back((unsigned char)(u >> (8 * i)));
    }
    // The float's bit pattern goes out as an integer, lowest byte first, so the host's byte order
    // does not matter.
    void f32(double v) {
        float f = (float)v;
        uint32_t u;
        std::memcpy(&u, &f, 4);
        i32((long)u);
    }
};
}  // namespace

std::vector<unsigned char> KitLevel::bytes() const {
    Out o;
    o.i32(0x424F4F4D);
    o.i32(10);
    o.f32(startx);
    o.f32(starty);
    o.f32(startz);
    o.i32((long)clusters.size());
    for (const auto &c : clusters) {
        o.u8(c.flags);
        o.i32((long)c.sectors.size());
        for (const auto &s : c.sectors) {
            o.u8(s.flags);
            o.f32(s.floor_a);
            o.f32(s.floor_b);
            o.f32(s.floor_c);
            o.f32(s.ceil_a);
            o.f32(s.ceil_b);
            o.f32(s.ceil_c);
            o.i32(s.floor_tex);
            o.i32(s.ceil_tex);
            o.i32((long)s.lines.size());
            for (const auto &l : s.lines) {
                o.u8(l.last ? 1 : 0);
                o.i32(l.v1);
                o.i32(l.v2);
                o.i32((long)l.items.size());
                for (const auto &it : l.items) {
                    o.u8(it.type);
                    o.u8(it.flags);
                    o.i32(it.tex);
                    o.f32(it.z1);
                    o.f32(it.z2);
                    // The extra numbers exist just for these types, making a wall 14 bytes long, a
                    // hole 18 and a portal 22; a loader reading a different count would lose its
                    // place in everything after it.
                    if (it.type == 2 || it.type == 3)
                        o.i32(it.sector);
                    if (it.type == 3)
                        o.i32(it.cluster);
                }
            }
        }
    }
    o.i32((long)verts.size());
    for (const auto &v : verts) {
        o.f32(v.first);
        o.f32(v.second);
    }
    // Palette: a grey ramp, index 0 black.
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 3; k++)
            o.u8(i);
    std::vector<KitTexture> tx = textures;
    if (tx.empty())
        tx.emplace_back();
    o.i32((long)tx.size());
    for (size_t t = 0; t < tx.size(); t++) {
        const KitTexture &k = tx[t];
        o.i32(k.xsize);
        o.i32(k.ysize);
        for (int i = 0; i < 32; i++)
            o.u8(0);
        // Given pixels must number xsize * ysize. The pattern runs from 1 to 255 and so avoids
        // index 0, and t * 31 shifts it between textures: the first pixel is 1 in texture 0 and 32
        // in texture 1.
        for (long i = 0; i < k.xsize * k.ysize; i++)
            o.u8(k.pixels.empty() ? (int)(1 + (i * 7 + t * 31) % 255) : k.pixels[i]);
    }
    return o.b;
}

bool KitLevel::load() const {
    std::vector<unsigned char> b = bytes();
    return map_init_memory(b.data(), b.size());
}

std::vector<std::pair<double, double>> kit_box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
