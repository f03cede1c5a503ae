// Looking at level files: `check` loads a file with the viewer's own loader
// and looks for what would show as a fault while walking or drawing; `dump`
// writes it back as a source that compiles to the same bytes.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <strings.h>
#include <sys/stat.h>

#include "geometry.h"
#include "level.h"
#include "map/format.h"
#include "map/map.h"

namespace qlevel {

using json = nlohmann::ordered_json;

namespace {

// The level loaded for the length of one look; released on every path.
// A level file to look at: the file at path, or, with bytes, those bytes as a
// file of that name.
struct Input {
    // Held by reference, so the caller's string must outlive the Input. Null bytes means the file
    // is read from disk, and otherwise path serves only as the name in messages.
    const std::string &path;
    const std::vector<unsigned char> *bytes;
};

// The loader fills globals (map, verts, textures, palette), and this object ties their lifetime to
// a scope. Code that reads those globals must run while a Loaded is alive, and two must not
// overlap, since the first to go would release the other's level.
struct Loaded {
    explicit Loaded(const Input &in) : Loaded(in.path, in.bytes) {}
    Loaded(const std::string &path, const std::vector<unsigned char> *bytes) {
        bool ok = bytes ? map_init_memory(bytes->data(), bytes->size()) : map_init(path.c_str());
        if (!ok) {
            std::string why = map_error();
            // The guess about the file's kind is made only after loading has failed, so it changes
            // the message and never whether a level is accepted.
            if (looks_like_source(path, bytes))
                throw Error(path + ": " + why + "; this looks like a level source: compile it with quorl-level build " +
                            path + " -o LEVEL.boo");
            throw Error(path + ": " + why);
        }
    }
    // A name ending in .json, or text that opens with '{'.
    static bool looks_like_source(const std::string &path, const std::vector<unsigned char> *bytes) {
        if (path.size() >= 5 && strcasecmp(path.c_str() + path.size() - 5, ".json") == 0)
            return true;
        if (bytes) {
            // The first character that is not blank decides; empty or all-blank input falls
            // through to false.
            for (unsigned char ch : *bytes)
                if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
                    return ch == '{';
            return false;
        }
        // Only a regular file is opened for the peek, because opening or reading a FIFO or a
        // device could block or consume its data.
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f)
            return false;
        int ch;
        while ((ch = std::fgetc(f)) == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
        }
        std::fclose(f);
        // An empty or all-blank file leaves EOF in ch, which compares unequal to '{' and gives
        // false.
        return ch == '{';
    }
    ~Loaded() {
        map_done();
        freetextures();
    }
    // A copy would release the same globals a second time from its own destructor.
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
};

// Six significant digits are for messages only; the dump goes through fl, which keeps the float
// exact.
std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}
std::string pt(double x, double y) { return "(" + num(x) + ", " + num(y) + ")"; }

std::string spath(long c, long s) { return "clusters[" + std::to_string(c) + "].sectors[" + std::to_string(s) + "]"; }
std::string lpath(long c, long s, long l) { return spath(c, s) + ".lines[" + std::to_string(l) + "]"; }

const Tvertex &V(long i) { return verts[i]; }

// The sector's lines as segments.
std::vector<Segment> sector_segments(const Tsector &s) {
    // One segment per line, in line order. check_input relies on this when it cuts a contour out
    // of the result by line indices.
    std::vector<Segment> out;
    for (long i = 0; i < s.linesnum; i++) {
        const Tvertex &p = V(s.lines[i].vert1), &q = V(s.lines[i].vert2);
        out.push_back({p.x, p.y, q.x, q.y});
    }
    return out;
}

// Height of the floor plane at (x, y), computed in double so that the products keep their
// precision. With floor_a 0.5, floor_b 0 and floor_c 10, x = 4 gives 12.
double zf(const Tsector &s, double x, double y) { return (double)s.floor_a * x + (double)s.floor_b * y + s.floor_c; }
double zc(const Tsector &s, double x, double y) { return (double)s.ceil_a * x + (double)s.ceil_b * y + s.ceil_c; }

// The cluster and sector indices travel with the outline, because sorting the boxes loses the
// map's order and messages still have to name the sector.
struct Box {
    long c, s;
    Outline outline;
};

// A point where the two sectors overlap at heights both span, if any: where
// their lines cross, a vertex of one inside the other, or the middle of one's
// line just in front of it inside the other.
bool overlap(const Outline &a, const Outline &b, double &wx, double &wy) {
    // Both kinds of test are needed: two bars laid across each other may have no vertex inside the
    // other, while a sector lying wholly inside another crosses none of its lines. wx and wy are
    // overwritten by candidates that fail too, so they mean something only when the result is
    // true.
    for (const Segment &p : a.segs)
        for (const Segment &q : b.segs) {
            double t;
            if (segments_cross(p, q, t)) {
                wx = q.x1 + (q.x2 - q.x1) * t;
                wy = q.y1 + (q.y2 - q.y1) * t;
                if (heights_overlap(a, b, wx, wy))
                    return true;
            }
        }
    return point_inside_other(a, b, wx, wy) || point_inside_other(b, a, wx, wy);
}

// The tolerance is 0.01 plus a part that grows with b, the expected value, to allow for float
// rounding at large heights: at b = 1000 it is 0.02. A NaN is near nothing, so it counts as a
// mismatch.
bool near(double a, double b) { return std::fabs(a - b) <= 0.01 + 1e-5 * std::fabs(b); }

// Checks one line's stack of items, listed from bottom to top with z1 and z2 as each item's top at
// the line's two ends. Single items are tested first, then the stack as a whole; the later tests
// are skipped once an earlier result makes them meaningless. s must be the sector inside the
// loaded map, not a copy, since its address is compared below.
void check_line(CheckReport &r, long ci, long si, long li, const Tsector &s, const Tline &l) {
    std::string path = lpath(ci, si, li);
    auto problem = [&](const std::string &what) { r.problems.push_back(path + ": " + what); };
    const Tvertex &p = V(l.vert1), &q = V(l.vert2);
    if (p.x == q.x && p.y == q.y)
        problem("the line has no length (both ends at " + pt(p.x, p.y) + ")");
    std::vector<unsigned char> kind;
    long openings = 0, open_walls = 0;
    for (long i = 0; i < l.itemsnum; i++) {
        Twall *w = l.items[i];
        auto *h = dynamic_cast<Thole *>(w);
        auto *port = dynamic_cast<Tportal *>(w);
        // The portal test comes first because a portal also passes the cast to Thole and would
        // otherwise be counted as a hole.
        if (port)
            r.portals++;
        else if (h)
            r.holes++;
        else
            r.walls++;
        if (!std::isfinite(w->z1) || !std::isfinite(w->z2))
            problem("item " + std::to_string(i) + " has a height that is not a number");
        bool opening = !(w->flags & 1);
        // Bit 0 of the flags makes a band solid whatever its class, so a hole with that bit set is
        // BAND_SOLID and does not count as an opening, though its reverse line is still checked
        // below.
        kind.push_back(!opening ? BAND_SOLID : h ? BAND_OPENING : BAND_NO_PASSAGE);
        // Tops may be equal, which is a band of no height, but may not fall by more than 0.01 at
        // either end.
        if (i > 0 && (w->z1 < l.items[i - 1]->z1 - 0.01 || w->z2 < l.items[i - 1]->z2 - 0.01))
            problem("inconsistent band heights: item " + std::to_string(i) + "'s top lies below item " +
                    std::to_string(i - 1) + "'s");
        if (opening && !h) {
            // Walked through like an opening, but into no sector.
            problem("item " + std::to_string(i) + " is a wall without its solid bit, an opening into no sector");
            open_walls++;
        }
        if (!h)
            continue;
        if (opening)
            openings++;
        // The sector behind must have the same edge running the other way, or
        // the opening leads into a sector that has no opening back.
        const Tsector &o = *h->sector;
        const Tline *rev = nullptr;
        for (long k = 0; k < o.linesnum && !rev; k++)
            if (o.lines[k].vert1 == l.vert2 && o.lines[k].vert2 == l.vert1)
                rev = &o.lines[k];
        std::string kind = port ? "portal" : "hole";
        if (!rev) {
            problem("the " + kind + " (item " + std::to_string(i) + ") has no reverse line " + pt(q.x, q.y) + "-" +
                    pt(p.x, p.y) + " in the sector behind it");
            continue;
        }
        // One item on the reverse line that leads to this very sector is enough, whichever band it
        // is in.
        bool back = false;
        for (long k = 0; k < rev->itemsnum; k++) {
            auto *rh = dynamic_cast<Thole *>(rev->items[k]);
            back = back || (rh && rh->sector == &s);
        }
        if (!back)
            problem("the " + kind + " (item " + std::to_string(i) + ") leads to a line with no opening back");
    }
    // A wall without its solid bit has already been reported, and it fits neither role in the
    // alternating stack, so judging the bands would only add follow-on messages.
    if (open_walls > 0)
        return;
    if (openings > 0 && band_misplaced(kind.data(), l.itemsnum) >= 0) {
        problem("inconsistent band heights: the items do not alternate solid band, opening, ..., solid band");
        return;
    }
    // This return must stay ahead of band_tops: n openings with solid bands around them make 2n +
    // 1 bands, and the array below has room for OPENINGS_MAX openings only.
    if (openings > OPENINGS_MAX) {
        problem("inconsistent band heights: " + std::to_string(openings) + " openings on one line, more than 5");
        return;
    }
    // The tops the core's own rule gives the stack.
    double tops[2 * OPENINGS_MAX + 1][2];
    long ntops = l.band_tops(&s, tops);
    // Bounded by both counts, as the stack in the file and the computed one may differ in length.
    for (long i = 0; i < l.itemsnum && i < ntops; i++) {
        Twall *w = l.items[i];
        if (!near(w->z1, tops[i][0]) || !near(w->z2, tops[i][1])) {
            problem("inconsistent band heights: item " + std::to_string(i) + " ends at " + num(w->z1) + ", " +
                    num(w->z2) + " but the sectors around it give " + num(tops[i][0]) + ", " + num(tops[i][1]));
            // One message per line is enough here, so the first mismatch ends the comparison.
            break;
        }
    }
}

}  // namespace

// The item total is the sum of three separate counters, since check_line puts each item in exactly
// one: 10 walls, 3 holes and 2 portals print as 15 items.
std::string CheckReport::summary() const {
    return std::to_string(clusters) + " clusters, " + std::to_string(sectors) + " sectors, " +
        std::to_string(contours) + " contours, " + std::to_string(lines) + " lines, " +
        std::to_string(walls + holes + portals) + " items (" + std::to_string(walls) + " walls, " +
        std::to_string(holes) + " holes, " + std::to_string(portals) + " portals), " + std::to_string(vertices) +
        " vertices, " + std::to_string(textures) + " textures";
}

// The number of bytes the loaded level takes in the file.
long long level_size() {
    // Needs a loaded level, as it adds up record sizes from the globals. check_input subtracts the
    // result from the real file size to find trailing bytes, so it has to follow the file format
    // record by record.
    long long n = HEADER_BYTES + COUNT_BYTES + (long long)VERTEX_BYTES * vertsnum + PALETTE_BYTES + COUNT_BYTES;
    for (long ci = 0; ci < map->clustersnum; ci++) {
        const Tcluster &c = map->clusters[ci];
        n += CLUSTER_BYTES;
        for (long si = 0; si < c.sectorsnum; si++) {
            const Tsector &s = c.sectors[si];
            n += SECTOR_BYTES;
            for (long li = 0; li < s.linesnum; li++) {
                n += LINE_BYTES;
                for (long k = 0; k < s.lines[li].itemsnum; k++) {
                    Twall *w = s.lines[li].items[k];
                    // Portal before hole, as a portal passes both casts and has its own record
                    // size.
                    n += dynamic_cast<Tportal *>(w) ? PORTAL_BYTES : dynamic_cast<Thole *>(w) ? HOLE_BYTES : WALL_BYTES;
                }
            }
        }
    }
    for (long i = 0; i < ntextures; i++)
        n += TEXTURE_BYTES + (long long)textures[i].xsize * textures[i].ysize;
    return n;
}

// Returns -1 when the file cannot be opened, sought or measured. In check_input that makes the
// difference negative, so no trailing bytes are reported.
long long file_size(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    long long n = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    return n;
}

namespace {

// Loads the level, then makes one pass over clusters, sectors, lines and contours, collecting an
// Outline for each sector that has lines. Overlaps between sectors and the start position come
// afterwards, since they need the whole map. Findings go into r.problems and the check carries on;
// only a level that does not load throws.
CheckReport check_input(const Input &in) {
    // Must live to the end of the function, because everything below reads the globals it keeps
    // loaded.
    Loaded lv(in);
    CheckReport r;
    long long extra = (in.bytes ? (long long)in.bytes->size() : file_size(in.path)) - level_size();
    if (extra > 0)
        r.problems.push_back("the file has " + std::to_string(extra) +
                             " bytes after the end of the level, which the viewer ignores");
    r.clusters = map->clustersnum;
    r.vertices = vertsnum;
    r.textures = ntextures;
    for (long i = 0; i < vertsnum; i++)
        if (!std::isfinite(verts[i].x) || !std::isfinite(verts[i].y))
            r.problems.push_back("vertices[" + std::to_string(i) + "]: not a number");
    std::vector<Box> boxes;
    for (long ci = 0; ci < map->clustersnum; ci++) {
        const Tcluster &c = map->clusters[ci];
        r.sectors += c.sectorsnum;
        // Counted per cluster for the limit tested after the sector loop, while r.contours runs on
        // over the whole level.
        long ccont = 0;
        for (long si = 0; si < c.sectorsnum; si++) {
            const Tsector &s = c.sectors[si];
            r.lines += s.linesnum;
            for (float v : {s.floor_a, s.floor_b, s.floor_c, s.ceil_a, s.ceil_b, s.ceil_c})
                if (!std::isfinite(v))
                    r.problems.push_back(spath(ci, si) + ": a floor or ceiling coefficient is not a number");
            Box b{ci, si, {}};
            b.outline.segs = sector_segments(s);
            b.outline.floor[0] = s.floor_a, b.outline.floor[1] = s.floor_b, b.outline.floor[2] = s.floor_c;
            b.outline.ceil[0] = s.ceil_a, b.outline.ceil[1] = s.ceil_b, b.outline.ceil[2] = s.ceil_c;
            b.outline.fit_box();
            long first = 0;
            for (long li = 0; li < s.linesnum; li++) {
                const Tline &l = s.lines[li];
                const Tvertex &p = V(l.vert1);
                // Looking at the vertices is enough: the gap between two planes changes linearly,
                // so over a straight-edged outline it is smallest at a corner. A ceiling that just
                // touches the floor passes.
                if (zc(s, p.x, p.y) < zf(s, p.x, p.y))
                    r.problems.push_back(spath(ci, si) + ": the ceiling is below the floor at " + pt(p.x, p.y));
                check_line(r, ci, si, li, s, l);
                if (!(l.flags & 1))
                    continue;
                // One contour: lines first..li.
                ccont++;
                r.contours++;
                long n = li - first + 1;
                std::string cp = lpath(ci, si, first) + ".." + std::to_string(li);
                if (n > CONT_LINES)
                    r.problems.push_back(cp + ": a contour of " + std::to_string(n) +
                                         " lines, more than the renderer's comfortable 20");
                double area = 0;
                bool closed = true;
                for (long k = first; k <= li; k++) {
                    // The last line is followed by the contour's first, which closes the ring.
                    const Tline &a = s.lines[k], &nx = s.lines[k == li ? first : k + 1];
                    closed = closed && a.vert2 == nx.vert1;
                    // The cross products add up to twice the signed area; only its sign and
                    // whether it is zero are used, so it is never halved.
                    area += cross(V(a.vert1).x, V(a.vert1).y, V(a.vert2).x, V(a.vert2).y);
                }
                if (!closed) {
                    r.problems.push_back(cp + ": the contour is not closed");
                } else {
                    // Lines face their right-hand side: a contour nested in an
                    // even number of the sector's other contours runs clockwise.
                    int depth = 0;
                    // One vertex stands for the whole contour when counting how many others
                    // surround it.
                    const Tvertex &q = V(s.lines[first].vert1);
                    long f2 = 0;
                    for (long k = 0; k < s.linesnum; k++) {
                        if (s.lines[k].flags & 1) {
                            // f2 is where the contour ending at line k starts, so f2 == first
                            // means the contour being judged, which must not be counted as
                            // surrounding itself.
                            if (f2 != first) {
                                std::vector<Segment> other(b.outline.segs.begin() + f2, b.outline.segs.begin() + k + 1);
                                depth += odd_crossings(other, q.x, q.y);
                            }
                            f2 = k + 1;
                        }
                    }
                    bool clockwise = area < 0;
                    // Zero area has no direction, so it is caught before the sign is read.
                    if (area == 0)
                        r.problems.push_back(cp + ": the contour encloses no area");
                    else if (clockwise != (depth % 2 == 0))
                        r.problems.push_back(
                            cp + ": the contour runs the wrong way round, its lines face out of the sector");
                }
                first = li + 1;
            }
            if (s.linesnum > 0)
                boxes.push_back(b);
        }
        if (ccont > CLUSTER_CONTS)
            r.problems.push_back("clusters[" + std::to_string(ci) + "]: " + std::to_string(ccont) +
                                 " contours, more than the renderer's comfortable 40");
    }
    // With the boxes sorted by left edge, the inner loop can stop at the first one that starts at
    // or beyond this one's right edge, as all later ones start there or further right. That spares
    // most of the pairs on a wide map.
    std::sort(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.outline.x0 < b.outline.x0; });
    for (size_t i = 0; i < boxes.size(); i++)
        for (size_t k = i + 1; k < boxes.size() && boxes[k].outline.x0 < boxes[i].outline.x1; k++) {
            const Outline &a = boxes[i].outline, &b = boxes[k].outline;
            // Boxes that only touch share no area, so neighbours meeting along an axis-aligned
            // edge are dismissed before the costly test.
            if (b.y0 >= a.y1 || a.y0 >= b.y1)
                continue;
            double x, y;
            if (overlap(a, b, x, y))
                r.problems.push_back(spath(boxes[i].c, boxes[i].s) + " and " + spath(boxes[k].c, boxes[k].s) +
                                     ": the sectors overlap around " + pt(x, y));
        }
    bool start = false;
    for (long ci = 0; ci < map->clustersnum && !start; ci++)
        for (long si = 0; si < map->clusters[ci].sectorsnum && !start; si++) {
            const Tsector &s = map->clusters[ci].sectors[si];
            bool on;
            // The position must lie inside the outline and between floor and ceiling, both
            // included, so a start exactly at floor height counts. Height matters because sectors
            // may lie above one another.
            start = inside_segments(sector_segments(s), map->startx, map->starty, on) &&
                map->startz >= zf(s, map->startx, map->starty) && map->startz <= zc(s, map->startx, map->starty);
        }
    if (!start)
        r.problems.push_back("start: the start position " + pt(map->startx, map->starty) + " at height " +
                             num(map->startz) + " lies in no sector");
    return r;
}

}  // namespace

CheckReport check_file(const std::string &path) { return check_input({path, nullptr}); }

CheckReport check_bytes(const std::vector<unsigned char> &bytes, const std::string &name) {
    return check_input({name, &bytes});
}

// ---- dump ----

namespace {

// The shortest decimal that reads back as the same float, as the double it
// reads as: the JSON writer then prints it short and exact.
json fl(double v) {
    // Narrowed first, because the comparison below is with the float the file holds. For 0.1f one
    // digit already reads back the same and gives 0.1, while 512 needs three.
    float f = (float)v;
    if (!std::isfinite(f))
        throw Error("the level holds a value that is not a number; it cannot be written as source");
    char b[64];
    // Nine significant digits are enough to identify any float, so the loop ends with an exact
    // text at the latest there.
    for (int p = 1; p <= 9; p++) {
        std::snprintf(b, sizeof b, "%.*g", p, (double)f);
        if (std::strtof(b, nullptr) == f)
            break;
    }
    double d = std::strtod(b, nullptr);
    // Whole numbers become integers and print as 512 rather than 512.0. Negative zero stays a
    // double, because an integer would drop its sign and the rebuilt bytes would differ.
    if (d == std::floor(d) && std::fabs(d) < 1e9 && !(d == 0 && std::signbit(d)))
        return (long long)d;
    return d;
}

json plane_json(float a, float b, float c) {
    // A level plane is written as its bare height. A slope of negative zero compares equal to 0
    // but keeps the long form, as its sign bit would be lost otherwise.
    if (a == 0 && b == 0 && !std::signbit(a) && !std::signbit(b))
        return fl(c);
    return json{{"plane", json::array({fl(a), fl(b), fl(c)})}};
}

// Short arrays and objects on one line, longer ones one element per line.
void emit(const json &j, std::string &out, int indent) {
    if (!j.is_structured()) {
        out += j.dump();
        return;
    }
    // The one-line form is built first and used if it fits; otherwise the value is opened up and
    // each element goes through the same choice with a deeper indent. Short vertex pairs thus stay
    // on one line inside a long list.
    std::string flat;
    // A std::function rather than a plain lambda, because the body calls itself by name.
    std::function<void(const json &)> inline_form = [&](const json &x) {
        if (!x.is_structured()) {
            flat += x.dump();
            return;
        }
        bool obj = x.is_object();
        flat += obj ? "{" : "[";
        bool firstel = true;
        for (auto it = x.begin(); it != x.end(); ++it) {
            flat += firstel ? "" : ", ";
            firstel = false;
            // Wrapping the key in a json value gets it quoted and escaped like any other string.
            if (obj)
                flat += json(it.key()).dump() + ": ";
            inline_form(it.value());
        }
        flat += obj ? "}" : "]";
    };
    inline_form(j);
    // The indent counts towards the 100 columns: at indent 10, a flat form of 90 characters still
    // fits. Empty containers stay inline at any depth, as there is nothing to break up.
    if (flat.size() + indent <= 100 || j.empty()) {
        out += flat;
        return;
    }
    bool obj = j.is_object();
    out += obj ? "{\n" : "[\n";
    bool firstel = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!firstel)
            out += ",\n";
        firstel = false;
        out += std::string(indent + 2, ' ');
        if (obj)
            out += json(it.key()).dump() + ": ";
        emit(it.value(), out, indent + 2);
    }
    out += "\n" + std::string(indent, ' ') + (obj ? "}" : "]");
}

}  // namespace

namespace {

// Turns the loaded level into source text. The ordered json keeps keys in the order they are
// assigned, so the order of the statements is the layout of the file. Lines and items refer to
// vertices, sectors and clusters by number, so those arrays must be written in the level's own
// order.
std::string dump_source(const Input &in) {
    const std::string &path = in.path;
    Loaded lv(in);
    json root;
    root["comment"] = "written by quorl-level dump from " + path;
    root["start"] = json::array({fl(map->startx), fl(map->starty), fl(map->startz)});
    json pal = json::array();
    // The palette is a flat array of three bytes per colour: entry 2 is bytes 6, 7 and 8.
    for (int i = 0; i < 256; i++)
        pal.push_back(color_string({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]}));
    root["palette"] = pal;
    json tex = json::array();
    for (long i = 0; i < ntextures; i++) {
        const Ttexture &t = textures[i];
        json e;
        e["size"] = json::array({t.xsize, t.ysize});
        // The reserved bytes are written only when one of them is set; the compiler's Texture
        // starts with them all zero.
        bool zero = true;
        for (unsigned char b : t.reserved)
            zero = zero && b == 0;
        if (!zero)
            e["reserved"] = base64_encode(t.reserved, 32);
        e["pixels"] = base64_encode(t.pixels, (size_t)(t.xsize * t.ysize));
        tex.push_back(e);
    }
    root["textures"] = tex;
    json vs = json::array();
    for (long i = 0; i < vertsnum; i++)
        vs.push_back(json::array({fl(verts[i].x), fl(verts[i].y)}));
    root["vertices"] = vs;
    json cls = json::array();
    for (long ci = 0; ci < map->clustersnum; ci++) {
        const Tcluster &c = map->clusters[ci];
        json cj;
        // Zero flags are left out here and for sectors, matching the default of 0 in the
        // compiler's model.
        if (c.flags)
            cj["flags"] = c.flags;
        json ss = json::array();
        for (long si = 0; si < c.sectorsnum; si++) {
            const Tsector &s = c.sectors[si];
            json sj;
            if (s.flags)
                sj["flags"] = s.flags;
            sj["floor"] = plane_json(s.floor_a, s.floor_b, s.floor_c);
            sj["ceiling"] = plane_json(s.ceil_a, s.ceil_b, s.ceil_c);
            sj["floor_tex"] = s.floor_tex;
            sj["ceil_tex"] = s.ceil_tex;
            json ls = json::array();
            for (long li = 0; li < s.linesnum; li++) {
                const Tline &l = s.lines[li];
                json lj;
                lj["v"] = json::array({l.vert1, l.vert2});
                lj["flags"] = l.flags;
                json is = json::array();
                for (long k = 0; k < l.itemsnum; k++) {
                    Twall *w = l.items[k];
                    json ij;
                    auto *h = dynamic_cast<Thole *>(w);
                    auto *p = dynamic_cast<Tportal *>(w);
                    ij["type"] = p ? "portal" : h ? "hole" : "wall";
                    ij["flags"] = w->flags;
                    ij["tex"] = w->tex;
                    ij["z"] = json::array({fl(w->z1), fl(w->z2)});
                    if (p) {
                        // The loader has turned references into pointers, and subtracting the
                        // array's start gives the number back: a pointer to the fourth cluster
                        // becomes 3. The sector number counts within the target cluster, not over
                        // the level.
                        long pc = (long)(p->cluster - map->clusters);
                        ij["cluster"] = pc;
                        ij["sector"] = (long)(p->sector - p->cluster->sectors);
                    } else if (h) {
                        // A plain hole stays within its own cluster, so its sector is numbered
                        // from c's array and no cluster is written.
                        ij["sector"] = (long)(h->sector - c.sectors);
                    }
                    is.push_back(ij);
                }
                lj["items"] = is;
                ls.push_back(lj);
            }
            sj["lines"] = ls;
            ss.push_back(sj);
        }
        cj["sectors"] = ss;
        cls.push_back(cj);
    }
    root["clusters"] = cls;
    std::string out;
    emit(root, out, 0);
    out += "\n";
    return out;
}

// The dump is compiled once more and compared with the file, so that a dump
// that would not rebuild the level exactly is never handed out as one.
std::string dump_input(const Input &in, std::vector<std::string> *notes) {
    const std::string &path = in.path;
    // The level is released again when dump_source returns, so the comparison below works on file
    // bytes and not on the loaded globals.
    std::string src = dump_source(in);
    Compiled c = compile(src, path + " (as dumped)", ".");
    std::string file = in.bytes ? std::string(in.bytes->begin(), in.bytes->end()) : read_file(path);
    std::string built(c.bytes.begin(), c.bytes.end());
    // Extra bytes are tolerated only when everything before them matches: a 1010-byte file whose
    // first 1000 bytes equal the rebuilt level gives a note about 10 bytes. With a null notes the
    // dump is still returned, without the remark.
    if (file.size() > built.size() && file.compare(0, built.size(), built) == 0) {
        if (notes)
            notes->push_back(path + ": the " + std::to_string(file.size() - built.size()) +
                             " bytes after the end of the level are not part of it and are left out");
    } else if (file != built) {
        throw Error(path + ": the level cannot be written as source that rebuilds it exactly");
    }
    return src;
}

}  // namespace

std::string dump_file(const std::string &path, std::vector<std::string> *notes) {
    return dump_input({path, nullptr}, notes);
}

std::string dump_bytes(const std::vector<unsigned char> &bytes, const std::string &name,
                       std::vector<std::string> *notes) {
    return dump_input({name, &bytes}, notes);
}

}  // namespace qlevel
