// The level compiler: small sources compiled and loaded with the viewer's own
// loader, bad sources and their messages, the checker's findings, and the
// default level.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "level.h"
#include "levelkit.h"
#include "map/map.h"
#include "tempfile.h"

namespace {

// Clears the loaded level and its textures when a test ends, including when a failed ASSERT
// returns early. The loader fills globals (map, verts, textures), so without this one test's level
// would still be there for the next. Tests that load declare it first, which makes it the last
// local destroyed.
struct Unload {
    ~Unload() {
        map_done();
        freetextures();
    }
};

// The name given here is what error messages start with, and BadSourcesNameTheElementAndTheFault
// checks for that prefix, so the two must change together.
qlevel::Compiled compile(const std::string &src) { return qlevel::compile(src, "t.json", "."); }

// Returns the compiler's message for a source that should fail. A source that compiles gives the
// bracketed text instead, which lacks the "t.json" prefix, so the caller's checks fail rather than
// pass unnoticed. Exceptions of other types are not caught here and reach the test framework.
std::string error_of(const std::string &src) {
    try {
        compile(src);
    } catch (const qlevel::Error &e) {
        return e.what();
    }
    return "(compiled without an error)";
}

// Several tests pass compile(src).bytes directly, a temporary that is gone once the statement
// ends, while they go on reading the map. The loaded level must therefore not point into these
// bytes.
bool load(const std::vector<unsigned char> &bytes) { return map_init_memory(bytes.data(), bytes.size()); }

// Gives the level a fixed name for tests that don't care about it. The dump test calls the qlevel
// function itself because it compares results under a file's own name.
qlevel::CheckReport check_bytes(const std::vector<unsigned char> &bytes) {
    return qlevel::check_bytes(bytes, "test.boo");
}

// Matches direction as well as place: the line running the other way, as the neighbouring sector
// has it, is not found. Comparing doubles with == works because the tests use whole coordinates
// that are stored exactly. The result points into the loaded map and is null if nothing matches,
// so callers assert on it before use.
Tline *find_line(Tsector &s, double x1, double y1, double x2, double y2) {
    for (long i = 0; i < s.linesnum; i++) {
        const Tvertex &a = verts[s.lines[i].vert1], &b = verts[s.lines[i].vert2];
        if (a.x == x1 && a.y == y1 && b.x == x2 && b.y == y2)
            return &s.lines[i];
    }
    return nullptr;
}

// Room A with a pillar and a door sector B in cluster 0, room C in cluster 1.
// The door covers only part of A's east wall and of C's west wall, and A's
// contour is written anticlockwise, the pillar clockwise; its east wall asks
// for its own lower band texture, and B names a shared point.
const char *SMALL = R"({
  "start": [200, 200],
  "vertices": {"door": [1000, 300]},
  "textures": [{"name": "w", "generator": "bricks", "size": [64, 32]},
               {"name": "f", "generator": "tiles", "size": 16},
               {"name": "u", "generator": "metal"}],
  "clusters": [
    {"sectors": [
      {"name": "A", "floor": 0, "ceiling": 400, "wall_tex": "w", "floor_tex": "f", "upper_tex": "u",
       "contours": [[[0, 0], {"at": [1000, 0], "lower": "u"}, [1000, 1000], [0, 1000]],
                    [[400, 400], [400, 600], [600, 600], [600, 400]]]},
      {"name": "B", "floor": 40, "ceiling": 300, "contours": [["door", [1200, 300], [1200, 700], [1000, 700]]]}
    ]},
    {"sectors": [
      {"name": "C", "floor": {"z": 0, "at": [1200, 0], "dx": 0.1}, "ceiling": 500,
       "contours": [[[1200, 0], [2200, 0], [2200, 1000], [1200, 1000]]]}
    ]}
  ]
})";

// Compiles SMALL, loads it with the viewer's loader and inspects the tree in memory. Contours come
// out with the sector on the right of each line whatever way round the source wrote them, which is
// why A's east wall is looked up from y 700 down to 300 although the source runs it upwards.
TEST(LevelCompiler, SmallSourceLoadsWithOpeningsBandsAndFacing) {
    Unload u;
    qlevel::Compiled c = compile(SMALL);
    ASSERT_TRUE(load(c.bytes));
    ASSERT_EQ(map->clustersnum, 2);
    Tcluster &c0 = map->clusters[0], &c1 = map->clusters[1];
    ASSERT_EQ(c0.sectorsnum, 2);
    ASSERT_EQ(c1.sectorsnum, 1);
    Tsector &A = c0.sectors[0], &B = c0.sectors[1], &C = c1.sectors[0];
    // A's outer contour has four edges. The door's corners at y 700 and 300 cut the east one into
    // three lines, giving six, and the pillar adds four. C's west wall is cut at the same heights,
    // so C also has six.
    EXPECT_EQ(A.linesnum, 6 + 4);  // the east wall split at the door's corners
    EXPECT_EQ(C.linesnum, 6);
    EXPECT_EQ(B.linesnum, 4);
    EXPECT_EQ(ntextures, 3);
    EXPECT_EQ(textures[0].xsize, 64);
    EXPECT_EQ(textures[0].ysize, 32);
    // Texture numbers follow the order of the source's list: w is 0, f is 1 and u is 2.
    EXPECT_EQ(A.floor_tex, 1);
    // The source gives the start only an x and a y, so the height comes from the compiler. The
    // point (200, 200) lies in A, whose floor is 0 and ceiling 400.
    EXPECT_DOUBLE_EQ(map->startz, 250);

    // A to B: a hole in the cluster, with the door's floor and ceiling as bands.
    Tline *ab = find_line(A, 1000, 700, 1000, 300);
    ASSERT_NE(ab, nullptr);
    ASSERT_EQ(ab->itemsnum, 3);
    auto *hole = dynamic_cast<Thole *>(ab->items[1]);
    ASSERT_NE(hole, nullptr);
    // The cast to Thole would succeed for a portal as well, so a plain hole is proved by the cast
    // to Tportal failing.
    EXPECT_EQ(dynamic_cast<Tportal *>(ab->items[1]), nullptr);
    EXPECT_EQ(hole->sector, &B);
    EXPECT_EQ(hole->flags, 0);
    EXPECT_EQ(ab->items[0]->flags, 1);
    EXPECT_EQ(ab->items[2]->flags, 1);
    EXPECT_EQ(ab->items[0]->tex, 2);  // the wall's own lower band texture
    EXPECT_EQ(ab->items[1]->tex, 0);
    EXPECT_EQ(ab->items[2]->tex, 2);  // the sector's upper band texture
    EXPECT_EQ(ab->vert2, 0);          // the named point comes first in the table
    // An item stores the height of its top, and it begins where the item below ends. From A's
    // floor at 0 this reads: wall from 0 to 40, opening from 40 to 300, wall from 300 to A's
    // ceiling at 400. The heights z1 and z2 at the two ends agree because both sectors are flat.
    double want_ab[3] = {40, 300, 400};
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(ab->items[i]->z1, want_ab[i]) << i;
        EXPECT_DOUBLE_EQ(ab->items[i]->z2, want_ab[i]) << i;
    }
    // B to C: a portal (drawn, not solid) whose sector is in the target
    // cluster; C's floor and ceiling are kept within B's.
    Tline *bc = find_line(B, 1200, 700, 1200, 300);
    ASSERT_NE(bc, nullptr);
    ASSERT_EQ(bc->itemsnum, 3);
    auto *portal = dynamic_cast<Tportal *>(bc->items[1]);
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->flags, 2);
    EXPECT_EQ(portal->cluster, &c1);
    EXPECT_EQ(portal->sector, &C);
    // At x = 1200 C's floor is 0 + 0.1 * (1200 - 1200) = 0 and its ceiling 500, against 40 and 300
    // in B. Clamped to B's range they become 40 and 300, so both wall bands have no height and the
    // portal fills the whole line.
    EXPECT_DOUBLE_EQ(bc->items[0]->z1, 40);
    EXPECT_DOUBLE_EQ(bc->items[1]->z1, 300);
    EXPECT_DOUBLE_EQ(bc->items[2]->z1, 300);
    // And back from C: its band below the portal ends at B's floor.
    Tline *cb = find_line(C, 1200, 300, 1200, 700);
    ASSERT_NE(cb, nullptr);
    ASSERT_NE(dynamic_cast<Tportal *>(cb->items[1]), nullptr);
    EXPECT_EQ(static_cast<Tportal *>(cb->items[1])->cluster, &c0);
    EXPECT_EQ(static_cast<Tportal *>(cb->items[1])->sector, &B);
    // Seen from C, whose floor is 0 and ceiling 500 here, the stack is a wall from 0 to 40, the
    // portal from 40 to 300 and a wall from 300 to 500.
    EXPECT_DOUBLE_EQ(cb->items[0]->z1, 40);
    EXPECT_DOUBLE_EQ(cb->items[1]->z1, 300);
    EXPECT_DOUBLE_EQ(cb->items[2]->z1, 500);
    // A line with no neighbour is one solid wall up to the ceiling.
    Tline *wall = find_line(A, 1000, 300, 1000, 0);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->itemsnum, 1);
    EXPECT_EQ(wall->items[0]->flags, 1);
    EXPECT_DOUBLE_EQ(wall->items[0]->z1, 400);
    EXPECT_EQ(wall->items[0]->tex, 0);

    // Every line faces into its sector: just in front of its middle is inside,
    // just behind is not (for a pillar, behind is inside the pillar).
    int contours = 0;
    for (long ci = 0; ci < map->clustersnum; ci++)
        for (long si = 0; si < map->clusters[ci].sectorsnum; si++) {
            Tsector &s = map->clusters[ci].sectors[si];
            // Bit 1 marks the line that closes a contour, so a sector's last line must carry it.
            EXPECT_TRUE(s.lines[s.linesnum - 1].flags & 1);
            for (long li = 0; li < s.linesnum; li++) {
                const Tvertex &p = verts[s.lines[li].vert1], &q = verts[s.lines[li].vert2];
                double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
                double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
                // The vector (dy, -dx) points to the right of the line. For the wall from (1000,
                // 300) to (1000, 0) it gives the point (995, 150), inside A, and its opposite
                // (1005, 150), outside.
                EXPECT_TRUE(s.inside(mx + dy / len * 5, my - dx / len * 5)) << ci << "," << si << "," << li;
                EXPECT_FALSE(s.inside(mx - dy / len * 5, my + dx / len * 5)) << ci << "," << si << "," << li;
                contours += s.lines[li].flags & 1;
            }
        }
    // One closing line for each contour: A's outline, its pillar, B and C.
    EXPECT_EQ(contours, 4);
    EXPECT_TRUE(c.warnings.empty());
}

TEST(LevelCompiler, ExplicitStacksKeepTheirHeightsOrFollowTheBandRule) {
    Unload u;
    // Two sectors written as raw lines: the first line of S0 stacks a wall, a
    // hole and a wall with given heights; S1's line back has its heights
    // computed.
    const char *src = R"({
      "start": [50, 50],
      "vertices": [[0, 0], [0, 100], [100, 100], [100, 0], [200, 100], [200, 0]],
      "clusters": [{"sectors": [
        {"floor": 0, "ceiling": 300, "lines": [
          {"v": [0, 1]}, {"v": [1, 2]},
          {"v": [2, 3], "items": [{"z": [10, 20]}, {"type": "hole", "sector": 1, "z": [250, 260]}, {"z": [300, 300]}]},
          {"v": [3, 0]}]},
        {"floor": 50, "ceiling": 200, "lines": [
          {"v": [3, 2], "items": [{"type": "wall"}, {"type": "hole", "sector": 0}, {"type": "wall"}]},
          {"v": [2, 4]}, {"v": [4, 5]}, {"v": [5, 3]}]}
      ]}]
    })";
    ASSERT_TRUE(load(compile(src).bytes));
    Tsector &s0 = map->clusters[0].sectors[0], &s1 = map->clusters[0].sectors[1];
    // The source sets no flags. The compiler marks this line as closing because it ends at vertex
    // 0, where the contour began.
    EXPECT_EQ(s0.lines[3].flags, 1);  // closes its contour
    EXPECT_EQ(s0.lines[0].flags, 0);
    // The band rule would give 50 and 200 here, S1's floor and ceiling. Heights written in the
    // source must win over it, even where they disagree with the neighbour.
    EXPECT_DOUBLE_EQ(s0.lines[2].items[0]->z2, 20);
    EXPECT_DOUBLE_EQ(s0.lines[2].items[1]->z1, 250);
    EXPECT_EQ(static_cast<Thole *>(s0.lines[2].items[1])->sector, &s1);
    EXPECT_DOUBLE_EQ(s1.lines[0].items[0]->z1, 50);   // S0's floor raised to S1's
    EXPECT_DOUBLE_EQ(s1.lines[0].items[1]->z1, 200);  // S0's ceiling lowered to S1's
    EXPECT_DOUBLE_EQ(s1.lines[0].items[2]->z1, 200);
    EXPECT_DOUBLE_EQ(s1.lines[1].items[0]->z1, 200);  // a plain line: a wall to the ceiling
}

// A source with one room, with `sector` spliced into its sector object and
// `top` into the top level.
std::string room(const std::string &sector, const std::string &top = "") {
    // The two arguments are spliced as raw text, so their commas matter: `top` stands before
    // "clusters" and must end with a comma unless it is empty, while `sector` closes its object
    // and must not end with one.
    return R"({"start": [100, 100], )" + top + R"( "clusters": [{"sectors": [{"floor": 0, "ceiling": 400, )" + sector +
        "}]}]}";
}

// Each source holds one fault, and the message must start with the source's name and contain every
// listed part. Matching parts instead of the whole text leaves the wording free to change as long
// as the element and the cause are still named.
TEST(LevelCompiler, BadSourcesNameTheElementAndTheFault) {
    // A valid square room. The pillar cases cut off its last character, the bracket closing the
    // list of contours, and append a second contour before closing it again.
    std::string box = R"("contours": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]])";
    std::string many_tex, many_cols, many_items;
    // 257 entries are one more than the limit of 256 that the expected messages name.
    for (int i = 0; i < 257; i++) {
        many_tex += std::string(i ? ", " : "") + R"({"generator": "solid", "size": 1})";
        many_cols += std::string(i ? ", " : "") + R"("#000000")";
    }
    // Thirteen items with walls at the even places and holes at the odd ones: seven walls around
    // six holes, the "6 openings" of the expected message. Walls and holes alternate, so the stack
    // does not break that other rule, which has its own case.
    for (int i = 0; i < 13; i++)
        many_items += std::string(i ? ", " : "") + (i % 2 ? R"({"type": "hole", "sector": 1})" : R"({"type": "wall"})");
    struct Case {
        const char *name;
        std::string src;
        std::vector<std::string> want;  // parts of the message
    } cases[] = {
        {"json syntax", "{\n \"start\": [1, 2],,\n}", {"t.json:2:", "not valid JSON"}},
        {"json number overflow", "{\"start\": [1e999, 2]}", {"t.json: ", "1e999", "float range"}},
        {"unknown key", room(box + R"(, "celing": 5)"), {"clusters[0].sectors[0].celing", "unknown key", "ceiling"}},
        {"unclosed contour",
         room(
             R"("lines": [{"v": [[0, 0], [100, 0]]}, {"v": [[100, 0], [100, 100]]}, {"v": [[100, 100], [0, 50]], "flags": 1}])"),
         {"clusters[0].sectors[0].lines[2]", "not closed"}},
        {"open chain without an end",
         room(R"("lines": [{"v": [[0, 0], [100, 0]]}, {"v": [[100, 0], [100, 100]]}])"),
         {"clusters[0].sectors[0].lines[1]", "not closed"}},
        {"two points", room(R"("contours": [[[0, 0], [100, 0]]])"), {"contours[0]", "2 distinct points", "at least 3"}},
        {"no area", room(R"("contours": [[[0, 0], [100, 0], [200, 0]]])"), {"contours[0]", "encloses no area"}},
        {"repeated point",
         room(R"("contours": [[[0, 0], [100, 0], [100, 0], [0, 100]]])"),
         {"contours[0][2]", "repeats"}},
        {"bow tie",
         room(R"("contours": [[[0, 0], [300, 100], [300, 0], [0, 200]]])"),
         {"clusters[0].sectors[0]", "crosses"}},
        {"pillar outside",
         room(box.substr(0, box.size() - 1) + R"(, [[2000, 0], [2100, 0], [2100, 100]]])"),
         {"contours[1][0]", "(2000, 0)", "outside every contour of its sector"}},
        {"pillar along the wall",
         room(box.substr(0, box.size() - 1) + R"(, [[0, 400], [200, 400], [200, 600], [0, 600]]])"),
         {"clusters[0].sectors[0]", "same sector only in part"}},
        {"edge of three sectors",
         R"({"start": [10, 10], "clusters": [{"sectors": [
            {"contours": [[[0, 0], [100, 0], [100, 100], [0, 100]]]},
            {"contours": [[[0, 100], [100, 100], [100, 200], [0, 200]]]},
            {"contours": [[[0, 100], [100, 100], [50, 150]]]}]}]})",
         {"(0, 100)", "shared by 3 sectors, more than two"}},
        {"partial overlap with fixed lines",
         R"({"start": [10, 10], "clusters": [{"sectors": [
            {"contours": [[[0, 0], [50, 0], [50, 100], [0, 100]]]},
            {"lines": [{"v": [[0, 100], [0, 200]]}, {"v": [[0, 200], [100, 200]]}, {"v": [[100, 200], [100, 100]]},
                       {"v": [[100, 100], [0, 100]]}]}]}]})",
         {"clusters[0].sectors[1]", "only in part", "split the line at (50, 100)"}},
        {"overlapping sectors",
         R"({"start": [10, 10], "clusters": [{"sectors": [
            {"contours": [[[0, 0], [100, 0], [100, 100], [0, 100]]]}]}, {"sectors": [
            {"contours": [[[20, 20], [80, 20], [80, 80], [20, 80]]]}]}]})",
         {"overlaps", "clusters[1].sectors[0]"}},
        {"texture not a power of two",
         room(box, R"("textures": [{"generator": "noise", "size": [64, 48]}],)"),
         {"textures[0].size", "48 is not a power of two", "32 or 64"}},
        {"unknown generator",
         room(box, R"("textures": [{"generator": "marble"}],)"),
         {"textures[0].generator", "bricks"}},
        {"too many textures",
         room(box, "\"textures\": [" + many_tex + "],"),
         {"textures", "257 textures, more than 256"}},
        {"too many colours", room(box, "\"palette\": [" + many_cols + "],"), {"palette", "257 colours, more than 256"}},
        {"unknown texture", room(box + R"(, "wall_tex": "gold")"), {"sectors[0].wall_tex", "\"gold\""}},
        {"openings beyond the band rule",
         R"({"start": [10, 10], "clusters": [{"sectors": [
            {"lines": [{"v": [[0, 0], [0, 100]]}, {"v": [[0, 100], [100, 100]]}, {"v": [[100, 100], [100, 0]], "items": [)" +
             many_items + R"(]}, {"v": [[100, 0], [0, 0]]}]},
            {"contours": [[[100, 0], [100, 100], [200, 100], [200, 0]]]}]}]})",
         {"sectors[0].lines[2].items", "6 openings", "band rule"}},
        {"bands that do not alternate",
         room(R"("lines": [{"v": [[0, 0], [0, 100]], "items": [{"type": "wall"}, {"type": "wall"}, {"type": "wall"}]},
                          {"v": [[0, 100], [100, 0]]}, {"v": [[100, 0], [0, 0]]}])"),
         {"lines[0].items[1]", "alternate"}},
        {"ceiling below floor",
         R"({"start": [10, 10], "clusters": [{"sectors": [{"ceiling": {"z": 100, "at": [0, 0], "dx": -0.5}, )" + box +
             "}]}]}",
         {"sectors[0]", "ceiling is below the floor"}},
        {"start in no sector",
         R"({"start": [5000, 5000], "clusters": [{"sectors": [{)" + box + "}]}]}",
         {"start", "(5000, 5000)", "lies in no sector"}},
        {"start above the ceiling",
         R"({"start": [10, 10, 900], "clusters": [{"sectors": [{)" + box + "}]}]}",
         {"start", "lies in no sector", "between its floor and ceiling"}},
    };
    for (const auto &c : cases) {
        std::string msg = error_of(c.src);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(msg.rfind("t.json", 0), 0u) << c.name << ": " << msg;
        for (const auto &w : c.want)
            EXPECT_NE(msg.find(w), std::string::npos) << c.name << ": \"" << w << "\" not in: " << msg;
    }
}

// Builds a fresh two-room level for each case, applies one change to it and looks for the matching
// finding. The levels are written by the kit rather than the compiler, which would reject or
// correct some of these faults before the checker could see them.
TEST(LevelCompiler, CheckFindsStructuralProblems) {
    Unload u;
    struct Case {
        const char *name;
        std::function<void(KitLevel &)> spoil;
        // Null marks the unchanged level, which must give no problems at all.
        const char *want;
    } cases[] = {
        {"sound level", [](KitLevel &) {}, nullptr},
        {"band height", [](KitLevel &k) { k.clusters[0].sectors[0].lines[1].items[1].z1 = 77; },
         "clusters[0].sectors[0].lines[1]: inconsistent band heights"},
        {"no opening back",
         [](KitLevel &k) {
             // Puts one solid wall where sector 1 had its hole back, while sector 0's hole still
             // leads there.
             k.clusters[0].sectors[1].lines[3].items = {KitItem{1, 1, 0, 512, 512}};
         },
         "clusters[0].sectors[0].lines[1]: the hole (item 1) leads to a line with no opening back"},
        {"no reverse line",
         [](KitLevel &k) {
             // The new room starts at x = 3000 and shares no edge with the others. Pointing sector
             // 0's hole at it, as sector 2, leaves that hole without a line running back.
             k.add_sector(0, kit_box(3000, 0, 4000, 1000));
             k.clusters[0].sectors[0].lines[1].items[1].sector = 2;
         },
         "clusters[0].sectors[0].lines[1]: the hole (item 1) has no reverse line"},
        {"overlap", [](KitLevel &k) { k.add_sector(0, kit_box(100, 100, 300, 300)); }, "the sectors overlap"},
        {"start outside", [](KitLevel &k) { k.startx = 5000; }, "start: the start position"},
        {"wrong way round",
         [](KitLevel &k) {
             // Turns the outline round by walking its lines from last to first and swapping the
             // ends of each, so they still join up into a closed contour.
             auto &ls = k.clusters[0].sectors[0].lines;
             std::vector<KitLine> rev;
             for (size_t i = ls.size(); i-- > 0;) {
                 KitLine l = ls[i];
                 std::swap(l.v1, l.v2);
                 // The old first line is now pushed last, so the closing mark has to move to it.
                 // Copied unchanged, the mark would end the contour at its first line.
                 l.last = i == 0;
                 // Openings are replaced by solid walls. Sector 1 still has its hole, so other
                 // findings may come along with the wanted one, which the search below allows for.
                 l.items = {KitItem{1, 1, 0, 512, 512}};
                 rev.push_back(l);
             }
             ls = rev;
         },
         "wrong way round"},
    };
    for (const auto &c : cases) {
        KitLevel k;
        k.startx = k.starty = 500;
        k.startz = 250;
        k.add_sector(0, kit_box(0, 0, 1000, 1000));
        k.add_sector(0, kit_box(1000, 0, 2000, 1000));
        // Joins the rooms along their shared edge at x = 1000 by openings in both directions. The
        // cases that follow spoil these openings through lines[1] of sector 0 and lines[3] of
        // sector 1, so they depend on this call coming first.
        k.link();
        c.spoil(k);
        qlevel::CheckReport r = check_bytes(k.bytes());
        std::string all;
        for (const auto &p : r.problems)
            all += p + "\n";
        if (!c.want) {
            EXPECT_TRUE(r.problems.empty()) << c.name << ": " << all;
            EXPECT_EQ(r.holes, 2) << c.name;
            // The rooms have eight lines. Six are plain walls, and the two on the shared edge each
            // have a wall band below and above their hole: 6 + 2 * 2 = 10.
            EXPECT_EQ(r.walls, 10) << c.name;
            EXPECT_EQ(r.sectors, 2) << c.name;
        } else {
            // One fault can cause several findings, so it is enough that the wanted text is among
            // them.
            EXPECT_NE(all.find(c.want), std::string::npos) << c.name << ": " << all;
        }
    }
    // A file the loader refuses is an error, not a report.
    EXPECT_THROW(check_bytes({'M', 'O', 'O', 'B', 9, 0, 0, 0}), qlevel::Error);
}

// Goes from bytes to a dumped source and back through the compiler, and demands the same bytes.
// The level is loaded with values that a careless text form would lose: odd flag bits, a signed
// zero, fractions without an exact binary form, very large and very small numbers, and vertices no
// line uses.
TEST(LevelCompiler, DumpCarriesExactValuesOfAnyLoadableLevel) {
    Unload u;
    KitLevel k;
    k.startx = 500.1;
    k.starty = 500;
    k.startz = 250.25;
    k.add_sector(0, kit_box(0, 0, 1000, 1000));
    k.add_sector(1, kit_box(1000, 0, 2000, 1000), 0, 700);
    k.link();
    k.clusters[0].flags = 0x80;
    k.clusters[0].sectors[0].flags = 0x41;
    k.clusters[1].sectors[0].floor_a = 1e-7f;
    k.clusters[1].sectors[0].ceil_c = 512.25f;
    KitItem &odd = k.clusters[0].sectors[0].lines[0].items[0];
    odd.flags = 0x83;
    // Negative zero compares equal to zero, so a lost sign shows up only because the test compares
    // bytes and not numbers.
    odd.z1 = -0.0;
    odd.z2 = 1.0 / 3;
    k.clusters[0].sectors[0].lines[1].items[1].z1 = 3.4e38;
    // Neither this vertex nor the next is used by a line. A dump that listed only used points, or
    // merged points at the same place, would shift the table and change the bytes.
    k.verts.push_back({-0.0, 123456.789});  // unused
    k.verts.push_back({0, 0});              // a second vertex at a used place
    std::vector<unsigned char> bytes = k.bytes();
    // The file ends with the texture's 64 x 64 pixels, and its 32 reserved bytes stand just before
    // them. The first and last are set to show that the whole field is carried over.
    size_t reserved = bytes.size() - 64 * 64 - 32;  // of the one texture
    bytes[reserved] = 7;
    bytes[reserved + 31] = 0xFF;
    std::string p = temp_file_of(bytes);
    std::string src = qlevel::dump_file(p);
    EXPECT_TRUE(qlevel::compile(src, "dump.json", ".").bytes == bytes) << src.substr(0, 2000);

    // The same bytes in memory, under the file's name, dump and check alike,
    // bytes past the end of the level included.
    EXPECT_EQ(qlevel::dump_bytes(bytes, p), src);
    std::vector<unsigned char> longer = bytes;
    longer.insert(longer.end(), {1, 2, 3});
    FILE *f = std::fopen(p.c_str(), "ab");
    // The file has to be closed before it is dumped, since the appended bytes may still sit in the
    // stream's buffer until then.
    ASSERT_TRUE(f && std::fwrite("\1\2\3", 1, 3, f) == 3 && std::fclose(f) == 0);
    std::vector<std::string> from_file, from_memory;
    EXPECT_EQ(qlevel::dump_file(p, &from_file), qlevel::dump_bytes(longer, p, &from_memory));
    EXPECT_EQ(from_file, from_memory);
    EXPECT_EQ(from_file.size(), 1u);
    EXPECT_EQ(qlevel::check_file(p).problems, qlevel::check_bytes(longer, p).problems);
    // Bytes past the end add exactly one problem. The count is compared with that of the
    // unextended level because its odd values may bring findings of their own.
    EXPECT_EQ(qlevel::check_bytes(longer, p).problems.size(), qlevel::check_bytes(bytes, p).problems.size() + 1);
    std::remove(p.c_str());
}

// Writes small PNG files, uses them as textures and checks the pixels through the palette. A wrong
// size and an unreadable file must each give a message naming the texture.
TEST(LevelCompiler, PngTexturesJoinThePalette) {
    Unload u;
    // A row stride of 0 tells libpng that the rows are packed without gaps, which is how the
    // arrays below are laid out: three bytes a pixel, row after row.
    auto write_png = [](const std::string &path, unsigned w, unsigned h, const std::vector<unsigned char> &rgb) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = w;
        img.height = h;
        img.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    };
    std::vector<unsigned char> rgb = {255, 0,  0,  0,   255, 0, 0, 0, 255, 255, 255, 255,
                                      10,  20, 30, 255, 0,   0, 0, 0, 0,   200, 100, 50};
    // The helper creates a file and returns its name. Adding ".png" makes a second path beside it,
    // so each image leaves two files to remove at the end.
    std::string good = temp_file_of({}) + ".png", bad = temp_file_of({}) + ".png";
    ASSERT_TRUE(write_png(good, 4, 2, rgb));
    // The first 18 bytes make an image of 3 x 2 pixels at 3 bytes each. It is a valid PNG, so only
    // its width can be refused.
    ASSERT_TRUE(write_png(bad, 3, 2, std::vector<unsigned char>(rgb.begin(), rgb.begin() + 18)));
    std::string src = room(R"("contours": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]])",
                           R"("textures": [{"png": ")" + good + R"("}],)");
    ASSERT_TRUE(load(compile(src).bytes));
    ASSERT_EQ(textures[0].xsize, 4);
    ASSERT_EQ(textures[0].ysize, 2);
    // A texture holds palette numbers, so each pixel is looked up, three bytes an entry. Equality
    // can be exact because the image has just seven different colours, far fewer than the palette
    // has room for.
    for (int i = 0; i < 8; i++)
        for (int ch = 0; ch < 3; ch++)
            EXPECT_EQ(palette[3 * textures[0].pixels[i] + ch], rgb[3 * i + ch]) << i;
    std::string msg = error_of(room(R"("contours": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]])",
                                    R"("textures": [{"png": ")" + bad + R"("}],)"));
    EXPECT_NE(msg.find("textures[0].png: the image is 3 x 2, not a power of two"), std::string::npos) << msg;
    msg = error_of(room(R"("contours": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]])",
                        R"("textures": [{"png": "/nonexistent/x.png"}],)"));
    EXPECT_NE(msg.find("textures[0].png: cannot read PNG"), std::string::npos) << msg;
    std::remove(good.c_str());
    std::remove(bad.c_str());
    // Dropping the four characters of ".png" gives back the names of the empty files the helper
    // made.
    std::remove(good.substr(0, good.size() - 4).c_str());
    std::remove(bad.substr(0, bad.size() - 4).c_str());
}

std::string default_source() { return qlevel::read_file(std::string(QUORL_SOURCE_DIR) + "/levels/default.json"); }

// The default level must compile without warnings and pass the checker, and its dump must compile
// to identical bytes. A level edit that breaks any of these stages fails here.
TEST(LevelCompiler, DefaultLevelPassesCheckAndDumpRebuildsItExactly) {
    Unload u;
    qlevel::Compiled c = qlevel::compile(default_source(), "default.json", QUORL_SOURCE_DIR "/levels");
    EXPECT_TRUE(c.warnings.empty());
    qlevel::CheckReport r = check_bytes(c.bytes);
    std::string all;
    for (const auto &p : r.problems)
        all += p + "\n";
    EXPECT_TRUE(r.problems.empty()) << all;
    EXPECT_GE(r.clusters, 6);

    std::string dumped = qlevel::dump_bytes(c.bytes, "level.boo");
    qlevel::Compiled again = qlevel::compile(dumped, "dump.json", ".");
    EXPECT_TRUE(again.bytes == c.bytes);
    ASSERT_EQ(again.bytes.size(), c.bytes.size());
}

// The default level shows what the viewer can do: look for each feature in the
// loaded tree.
TEST(LevelCompiler, DefaultLevelHoldsEveryFeature) {
    Unload u;
    ASSERT_TRUE(load(qlevel::compile(default_source(), "default.json", QUORL_SOURCE_DIR "/levels").bytes));
    bool steep = false, gentle = false, crawl = false, pillars = false, sloped_ceiling = false, window = false;
    int steps = 0;
    std::map<long, std::set<long>> links;               // cluster -> clusters its portals lead to
    std::map<std::pair<long, long>, int> portal_lines;  // (from, to) -> lines
    double ledge = 0;
    for (long ci = 0; ci < map->clustersnum; ci++)
        for (long si = 0; si < map->clusters[ci].sectorsnum; si++) {
            Tsector &s = map->clusters[ci].sectors[si];
            // The slope of the floor plane as height gained per unit of distance, straight uphill.
            // A floor with a = 0.3 and b = 0.4 has a slope of 0.5 and counts as steep.
            double g = std::hypot(s.floor_a, s.floor_b);
            steep = steep || g > 0.45;
            gentle = gentle || (g > 0.05 && g < 0.4);
            // Asks for a level floor under the sloped ceiling, so a sector that merely tilts both
            // does not count.
            sloped_ceiling = sloped_ceiling || (std::hypot(s.ceil_a, s.ceil_b) > 0 && g == 0);
            int contours = 0;
            for (long li = 0; li < s.linesnum; li++) {
                Tline &l = s.lines[li];
                contours += l.flags & 1;
                for (long k = 0; k < l.itemsnum; k++) {
                    auto *h = dynamic_cast<Thole *>(l.items[k]);
                    // Leaves out plain walls, and openings with bit 1 set, the bit that solid
                    // walls carry.
                    if (!h || (h->flags & 1))
                        continue;
                    const Tvertex &a = verts[l.vert1];
                    // How far the neighbour's floor lies above this one, and on the next line the
                    // neighbour's room height. Both are measured at the line's first end only, so
                    // for a sloped sector they can differ at the other end.
                    double rise = h->sector->getzf(a.x, a.y) - s.getzf(a.x, a.y);
                    double gap = h->sector->getzc(a.x, a.y) - h->sector->getzf(a.x, a.y);
                    crawl = crawl || (std::fabs(rise) < 1 && gap >= 130 && gap <= 200);
                    // A step has a positive rise only when seen from its lower side, so each is
                    // counted from one side and not again on the way down.
                    if (rise > 0 && rise <= 80 && h->sector->floor_a == 0 && h->sector->floor_b == 0)
                        steps++;
                    if (rise > 100 && rise < 300 && gap > 300)
                        ledge = rise;
                    // A sill more than 100 above this floor, with a low neighbour whose ceiling is
                    // also below this one's: an opening with wall both under and over it.
                    window = window || (rise > 100 && gap < 200 && h->sector->getzc(a.x, a.y) < s.getzc(a.x, a.y));
                    if (auto *p = dynamic_cast<Tportal *>(h)) {
                        // The portal points into the map's cluster array, so the difference of the
                        // pointers is the index of the target cluster.
                        long to = (long)(p->cluster - map->clusters);
                        links[ci].insert(to);
                        portal_lines[{ci, to}]++;
                    }
                }
            }
            pillars = pillars || contours > 1;
        }
    EXPECT_TRUE(steep);
    EXPECT_TRUE(gentle);
    EXPECT_TRUE(crawl);
    EXPECT_TRUE(pillars);
    EXPECT_TRUE(sloped_ceiling);
    EXPECT_TRUE(window);
    EXPECT_GE(steps, 4);
    EXPECT_GT(ledge, 100);
    bool two_portals = false;
    for (const auto &pl : portal_lines)
        two_portals = two_portals || pl.second >= 2;
    EXPECT_TRUE(two_portals);
    // A loop: a cycle of at least three clusters through portals, found by
    // walking from each cluster without stepping straight back.
    bool loop = false;
    // Depth counts the portals passed so far. Coming back to the start from depth 2 makes three
    // portals, the shortest loop that counts. Skipping `from` rules out going through a portal and
    // straight back, and -1 in the first call matches no cluster. Visited clusters are not
    // remembered, so the depth limit is what ends the search.
    std::function<void(long, long, long, int)> walk = [&](long start, long at, long from, int depth) {
        if (loop || depth > 8)
            return;
        for (long to : links[at]) {
            if (to == from)
                continue;
            if (to == start && depth >= 2) {
                loop = true;
                return;
            }
            walk(start, to, at, depth + 1);
        }
    };
    for (const auto &l : links)
        walk(l.first, l.first, -1, 0);
    EXPECT_TRUE(loop);
}

// A wall's texture starts afresh at the first end of every line and repeats
// every 512 along it. Where the compiler splits an edge (at a doorway, say) and
// the same texture goes on past the split point over the same heights, the
// line before the point must be a whole number of repeats long, or the bricks
// break there.
TEST(LevelCompiler, DefaultLevelWallTexturesRunOnPastSplitPoints) {
    Unload u;
    ASSERT_TRUE(load(qlevel::compile(default_source(), "default.json", QUORL_SOURCE_DIR "/levels").bytes));
    // A textured stretch of a line at one of its ends, from height lo to height hi.
    struct Band {
        long tex;
        double lo, hi;
    };
    // The textured bands of a line at one of its ends.
    auto bands = [](Tsector &s, Tline &l, bool second) {
        const Tvertex &v = verts[second ? l.vert2 : l.vert1];
        double low = s.getzf(v.x, v.y);
        std::vector<Band> out;
        // Climbs the stack with `low` as the top of what has been passed. With a floor at 0 and
        // tops of 40 (wall), 300 (hole without flags) and 400 (wall), the result is the bands 0 to
        // 40 and 300 to 400. Bands no more than 0.5 high are dropped, as are portals.
        for (long k = 0; k < l.itemsnum; k++) {
            Twall *w = l.items[k];
            double top = second ? w->z2 : w->z1;
            if (!dynamic_cast<Tportal *>(w) && (w->flags & 3) && top > low + 0.5)
                out.push_back({w->tex, low, top});
            // Taking the larger value keeps an item whose top lies below the one before it from
            // pulling the next band down.
            low = std::max(low, top);
        }
        return out;
    };
    int joints = 0;
    for (long ci = 0; ci < map->clustersnum; ci++)
        for (long si = 0; si < map->clusters[ci].sectorsnum; si++) {
            Tsector &s = map->clusters[ci].sectors[si];
            long first = 0;
            for (long li = 0; li < s.linesnum; li++) {
                Tline &l = s.lines[li];
                if (l.flags & 1) {
                    // The contour first..li, every joint including the closing one.
                    for (long k = first; k <= li; k++) {
                        // The first line of a contour has the closing line as its predecessor, so
                        // the joint where the contour meets itself is tested like the others.
                        Tline &a = s.lines[k == first ? li : k - 1], &b = s.lines[k];
                        const Tvertex &a1 = verts[a.vert1], &a2 = verts[a.vert2], &b2 = verts[b.vert2];
                        double ax = a2.x - a1.x, ay = a2.y - a1.y, bx = b2.x - a2.x, by = b2.y - a2.y;
                        // The cross product divided by both lengths is the sine of the turn, so
                        // the limit doesn't depend on how long the lines are. A dot product of
                        // zero or less leaves out a line that doubles back on the one before.
                        if (std::fabs(ax * by - ay * bx) > 1e-6 * std::hypot(ax, ay) * std::hypot(bx, by) ||
                            ax * bx + ay * by <= 0)
                            continue;  // a corner: the texture may start afresh
                        // The bands are compared at the shared point, the second end of a and the
                        // first end of b. Their height ranges must truly overlap; bands that
                        // merely touch do not count.
                        bool same = false;
                        for (const Band &p : bands(s, a, true))
                            for (const Band &q : bands(s, b, false))
                                same = same || (p.tex == q.tex && std::min(p.hi, q.hi) > std::max(p.lo, q.lo));
                        if (!same)
                            continue;
                        joints++;
                        double len = std::hypot(ax, ay), off = std::fmod(len, 512);
                        // A length just short of a repeat is as good as one just past it: 1023.8
                        // leaves 511.8, which is 0.2 from the next repeat and passes, while 700
                        // leaves 188 and fails.
                        EXPECT_LT(std::min(off, 512 - off), 0.5)
                            << "cluster " << ci << " sector " << si << ": the texture breaks at (" << a2.x << ", "
                            << a2.y << "), " << off << " past a repeat";
                    }
                    first = li + 1;
                }
            }
        }
    // Guards against an empty pass: if the search above stopped finding joints, no length would be
    // tested at all.
    EXPECT_GT(joints, 8);  // the doorways, the window, the slide and the crawl space
}

// The argument 11 gives 11 rows of four clusters, the 44 expected below.
TEST(LevelCompiler, GridLevelPassesCheck) {
    Unload u;
    qlevel::Compiled c = compile(qlevel::grid_source(11));  // four clusters per row
    EXPECT_TRUE(c.warnings.empty());
    qlevel::CheckReport r = check_bytes(c.bytes);
    std::string all;
    for (const auto &p : r.problems)
        all += p + "\n";
    EXPECT_TRUE(r.problems.empty()) << all;
    EXPECT_EQ(r.clusters, 44);
    EXPECT_GT(r.portals, 0);
    EXPECT_GT(r.holes, 0);
}

TEST(LevelCompiler, TexturesShareOnePaletteAndBase64RoundTrips) {
    // Few colours are kept exactly.
    qlevel::GenParams g;
    g.kind = "checker";
    g.w = g.h = 16;
    g.color = {255, 0, 0};
    g.color2 = {0, 0, 255};
    qlevel::Image a = qlevel::generate(g);
    g.color = {10, 200, 30};
    qlevel::Image b = qlevel::generate(g);
    std::vector<qlevel::Rgb> pal = qlevel::build_palette({&a, &b});
    // Red, green and the blue that both images share, since color2 is not changed between them. A
    // shared colour takes a single palette entry.
    EXPECT_EQ(pal.size(), 3u);
    std::vector<unsigned char> qa = qlevel::quantize(a, pal), qb = qlevel::quantize(b, pal);
    for (size_t i = 0; i < a.px.size(); i++) {
        EXPECT_TRUE(pal[qa[i]] == a.px[i]);
        EXPECT_TRUE(pal[qb[i]] == b.px[i]);
    }
    // Many colours are cut down to 256 that stay close to every pixel.
    g.kind = "noise";
    g.w = g.h = 128;
    g.color = {250, 240, 40};
    g.color2 = {10, 30, 200};
    qlevel::Image n = qlevel::generate(g);
    g.kind = "bricks";
    qlevel::Image m = qlevel::generate(g);
    pal = qlevel::build_palette({&n, &m});
    ASSERT_EQ(pal.size(), 256u);
    double err = 0;
    for (const qlevel::Image *im : {&n, &m}) {
        std::vector<unsigned char> q = qlevel::quantize(*im, pal);
        for (size_t i = 0; i < im->px.size(); i++)
            err += std::abs(pal[q[i]].r - im->px[i].r) + std::abs(pal[q[i]].g - im->px[i].g) +
                std::abs(pal[q[i]].b - im->px[i].b);
    }
    // The sum covers two images of 128 x 128 pixels with three channels each, so this is the
    // average error of a channel, which must stay below 4 of 255.
    EXPECT_LT(err / (2 * 128 * 128 * 3), 4.0);

    std::vector<unsigned char> bytes;
    // As 37 is odd, its multiples run through all 256 byte values once, so every value takes part
    // in the round trip.
    for (int i = 0; i < 256; i++)
        bytes.push_back((unsigned char)(i * 37));
    // Lengths 1, 2 and 3 cover the three ways a base64 text can end: two padding signs, one, or
    // none. Zero covers empty input, and the longer ones end in a partial group after many full
    // ones.
    for (size_t n : {0, 1, 2, 3, 31, 32, 256}) {
        std::vector<unsigned char> in(bytes.begin(), bytes.begin() + n), out;
        ASSERT_TRUE(qlevel::base64_decode(qlevel::base64_encode(in.data(), in.size()), out)) << n;
        EXPECT_EQ(out, in) << n;
    }
    std::vector<unsigned char> out;
    // Three kinds of malformed text: a length that is not a multiple of four, data after the
    // padding sign, and a character outside the alphabet.
    EXPECT_FALSE(qlevel::base64_decode("abc", out));
    EXPECT_FALSE(qlevel::base64_decode("ab=c", out));
    EXPECT_FALSE(qlevel::base64_decode("a!bc", out));
}

}  // namespace
