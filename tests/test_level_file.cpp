// The level file: the raw stream, loading and linking the map tree, writing it
// back byte for byte, refusing malformed files without leaving anything
// behind, and rebuilding the band heights of a line from its sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "levelkit.h"
#include "map/map.h"
#include "map/outline.h"
#include "map/read.h"
#include "map/write.h"
#include "player/player.h"
#include "render/geom.h"
#include "tempfile.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool load_bytes(const Bytes &b) { return map_init_memory(b.data(), b.size()); }

// The same bytes through a file on disk.
bool load_file_bytes(const Bytes &b) {
    std::string p = temp_file_of(b);
    bool ok = map_init(p.c_str());
    std::remove(p.c_str());
    return ok;
}

void put_long(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

uint32_t get_long(const Bytes &b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= (uint32_t)b[at + i] << (8 * i);
    return v;
}

// Where the texture block starts: the palette, ntextures, then the textures.
size_t texture_block(const KitLevel &k, const Bytes &b) {
    size_t tail = 768 + 4;
    for (const auto &t : k.textures)
        tail += 40 + (size_t)(t.xsize * t.ysize);
    return b.size() - tail;
}

KitItem *find_item(KitLevel &k, int cluster, int sector, int type) {
    for (auto &l : k.clusters[cluster].sectors[sector].lines)
        for (auto &it : l.items)
            if (it.type == type)
                return &it;
    return nullptr;
}

// Two rooms joined by a hole in cluster 0, and a third room in cluster 1
// behind a portal; two small textures. Cluster 1 has fewer sectors than
// cluster 0, so a portal index counted in the wrong cluster shows.
KitLevel rooms() {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 100, 100), 0, 200, 0);
    k.add_sector(0, kit_box(100, 0, 200, 100), 10, 190, 1);
    k.add_sector(1, kit_box(200, 0, 300, 100), 20, 180, 1);
    k.link();
    k.textures = {{4, 2, {}}, {1, 1, {}}};
    return k;
}

// A circle of n lines as one contour.
std::vector<std::pair<double, double>> ring(int n) {
    const double turn = 2 * std::acos(-1.0);
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < n; i++)
        p.push_back({std::round(10000 * std::cos(turn * i / n)), std::round(10000 * std::sin(turn * i / n))});
    return p;
}

void expect_no_level() {
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(cur_cluster, nullptr);
    EXPECT_EQ(ntextures, 0);
    for (int i = 0; i < MAX_TEXTURES; i++)
        ASSERT_EQ(textures[i].pixels, nullptr) << "texture " << i;
}

class LevelFile : public ::testing::Test {
protected:
    void TearDown() override {
        map_done();
        freetextures();
    }
};

// A file and a block of memory with the same bytes read the same: values,
// positions, what is left and when a read falls short.
TEST_F(LevelFile, StreamValuesAreLittleEndianAndShortReadsYieldZero) {
    Bytes b = {0x4D, 0x4F, 0x4F, 0x42, 0xFF, 0xFE, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 0xAB, 0x01};
    std::string p = temp_file_of(b);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        if (memory)
            read_start_memory(b.data(), b.size());
        else
            ASSERT_TRUE(read_start(p.c_str()));
        EXPECT_EQ(read_left(), 13);
        EXPECT_EQ(rdlong(), 0x424F4F4D);
        int c = rdchar();
        EXPECT_EQ(c, -1);
        EXPECT_EQ(c & 0xFF, 255);
        EXPECT_EQ(rdshort(), -2);
        EXPECT_EQ(rdfloat(), 1.5f);
        EXPECT_EQ(read_pos(), 11);
        EXPECT_EQ(read_left(), 2);
        EXPECT_FALSE(read_failed());
        // Two bytes left: the long is cut short, its missing bytes read as zero,
        // and the stream stays failed.
        EXPECT_EQ(rdlong(), 0x01AB);
        EXPECT_TRUE(read_failed());
        EXPECT_EQ(read_left(), 0);
        EXPECT_EQ(rdchar(), 0);
        EXPECT_TRUE(read_failed());
        read_end();
    }
    std::remove(p.c_str());

    // Skipping past the end is no failure in itself; the read after it is.
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        if (memory)
            read_start_memory(b.data(), b.size());
        else
            ASSERT_TRUE(read_start((p = temp_file_of(b)).c_str()));
        skip(12);
        EXPECT_EQ(rdchar(), 1);
        EXPECT_FALSE(read_failed());
        skip(5);
        EXPECT_EQ(read_pos(), 18);
        EXPECT_EQ(read_left(), 0);
        EXPECT_FALSE(read_failed());
        EXPECT_EQ(rdchar(), 0);
        EXPECT_TRUE(read_failed());
        read_end();
        if (!memory)
            std::remove(p.c_str());
    }
    read_start_memory(nullptr, 0);
    EXPECT_EQ(read_left(), 0);
    EXPECT_FALSE(read_failed());
    EXPECT_EQ(rdlong(), 0);
    EXPECT_TRUE(read_failed());
    read_end();

    EXPECT_FALSE(read_start("/nonexistent/quorl/level.boo"));
    EXPECT_TRUE(read_failed());
    read_end();
}

TEST_F(LevelFile, WritingOverALongerFileKeepsItsTailAndFailuresAreReported) {
    std::string p = temp_file_of(Bytes(10, 0xEE));
    ASSERT_NE(write_start(p.c_str()), nullptr);
    wrlong(0x424F4F4D);
    wrshort(-2);
    wrchar((char)0x80);
    EXPECT_TRUE(write_end());
    EXPECT_EQ(read_file(p), (Bytes{0x4D, 0x4F, 0x4F, 0x42, 0xFE, 0xFF, 0x80, 0xEE, 0xEE, 0xEE}));
    std::remove(p.c_str());

    // A file that cannot be created is a failed write, not a success.
    write_start("/nonexistent/quorl/out.boo");
    wrlong(1);
    EXPECT_FALSE(write_end());

    // Into memory, the same bytes go after what the block holds.
    Bytes m = {0xEE};
    ASSERT_NE(write_start_memory(&m), nullptr);
    wrlong(0x424F4F4D);
    wrshort(-2);
    wrchar((char)0x80);
    wrfloat(1.5f);
    EXPECT_TRUE(write_end());
    EXPECT_EQ(m, (Bytes{0xEE, 0x4D, 0x4F, 0x4F, 0x42, 0xFE, 0xFF, 0x80, 0x00, 0x00, 0xC0, 0x3F}));
    write_start_memory(nullptr);
    wrlong(1);
    EXPECT_FALSE(write_end());
}

TEST_F(LevelFile, SavingALoadedLevelReproducesItsBytes) {
    KitLevel k = rooms();
    // A pillar gives sector 0 a second contour; slopes on both planes.
    k.add_pillar(0, 0, kit_box(40, 40, 60, 60));
    k.clusters[0].sectors[0].floor_a = 0.125f;
    k.clusters[0].sectors[0].ceil_b = -0.5f;
    k.clusters[0].sectors[1].flags = 0x81;
    k.clusters[0].sectors[1].floor_tex = 1;
    k.clusters[0].sectors[1].ceil_tex = 2;
    k.clusters[1].flags = 0x04;
    k.startx = 50.5;
    k.starty = 25.25;
    k.startz = 300;
    k.textures.push_back({2, 8, {}});
    k.link();
    Bytes b = k.bytes();
    // Reserved bytes of a texture and the palette's last entry are kept as read.
    size_t tb = texture_block(k, b);
    for (int i = 0; i < 32; i++)
        b[tb + 768 + 4 + 8 + i] = (unsigned char)(i * 5 + 3);
    b[tb + 765] = 0x12;
    b[tb + 766] = 0x34;
    b[tb + 767] = 0x56;

    ASSERT_TRUE(load_bytes(b));
    ASSERT_EQ(ntextures, 3);
    EXPECT_EQ(palette[3 * 255 + 1], 0x34);
    EXPECT_EQ(textures[0].reserved[31], 31 * 5 + 3);

    std::string tmpl = temp_file_of({});
    ASSERT_FALSE(tmpl.empty());
    ASSERT_NE(write_start(tmpl.c_str()), nullptr);
    map->save();
    savetextures();
    ASSERT_TRUE(write_end());
    Bytes out = read_file(tmpl);
    std::remove(tmpl.c_str());
    ASSERT_EQ(out.size(), b.size());
    for (size_t i = 0; i < b.size(); i++)
        ASSERT_EQ(out[i], b[i]) << "first difference at byte " << i;

    Bytes mem;
    ASSERT_NE(write_start_memory(&mem), nullptr);
    map->save();
    savetextures();
    ASSERT_TRUE(write_end());
    EXPECT_TRUE(mem == b);
}

TEST_F(LevelFile, HoleIndicesCountInTheirOwnClusterPortalIndicesInTheTarget) {
    // Five rooms in a row in cluster 0 joined by holes, and five rooms above
    // them in cluster 2 behind portals; cluster 1 is a lone room.
    KitLevel k;
    for (int i = 0; i < 5; i++)
        k.add_sector(0, kit_box(100 * i, 0, 100 * i + 100, 100));
    k.add_sector(1, kit_box(1000, 1000, 1100, 1100));
    for (int i = 0; i < 5; i++)
        k.add_sector(2, kit_box(100 * i, 100, 100 * i + 100, 200));
    k.link();
    ASSERT_TRUE(k.load());

    Tcluster *c0 = &map->clusters[0], *c2 = &map->clusters[2];
    int holes = 0, portals = 0;
    for (int s = 0; s < 5; s++)
        for (long li = 0; li < c0->sectors[s].linesnum; li++) {
            Tline &l = c0->sectors[s].lines[li];
            for (long i = 0; i < l.itemsnum; i++) {
                if (Tportal *p = dynamic_cast<Tportal *>(l.items[i])) {
                    // The room above, in cluster 2.
                    EXPECT_EQ(p->cluster, c2);
                    EXPECT_EQ(p->sector, &c2->sectors[s]);
                    portals++;
                } else if (Thole *h = dynamic_cast<Thole *>(l.items[i])) {
                    // The room beside, in cluster 0.
                    Tsector *o = h->sector;
                    ASSERT_TRUE(o >= c0->sectors && o < c0->sectors + 5);
                    EXPECT_EQ(std::abs((o - c0->sectors) - s), 1);
                    holes++;
                }
            }
        }
    EXPECT_EQ(portals, 5);
    EXPECT_EQ(holes, 8);
    // The hole of room 3 leading to room 4 and the portal of room 4.
    Tline *l34 = c0->sectors[3].getline((int)k.vertex(400, 0), (int)k.vertex(400, 100));
    if (!l34)
        l34 = c0->sectors[3].getline((int)k.vertex(400, 100), (int)k.vertex(400, 0));
    ASSERT_NE(l34, nullptr);
    EXPECT_EQ(static_cast<Thole *>(l34->items[1])->sector, &c0->sectors[4]);
}

TEST_F(LevelFile, PostloadFindsContourStepsBoundsAndLengths) {
    // Contour A, B, C: a 300-400-500 triangle; contour D, E: two lines
    // forth and back.
    KitLevel k;
    k.add_sector(0, {{-30, 10}, {270, 10}, {-30, 410}});
    k.add_pillar(0, 0, {{0, 100}, {50, 100}});
    ASSERT_TRUE(k.load());
    Tsector &s = map->clusters[0].sectors[0];
    ASSERT_EQ(s.linesnum, 5);
    Tline *L = s.lines;
    EXPECT_EQ(L[2].back, 2);
    EXPECT_EQ(L[4].back, 1);
    EXPECT_EQ(outline_next(&L[2]), &L[0]);
    EXPECT_EQ(outline_next(&L[3]), &L[4]);
    EXPECT_EQ(outline_next(&L[4]), &L[3]);
    EXPECT_EQ(s.minx, -30);
    EXPECT_EQ(s.maxx, 270);
    EXPECT_EQ(s.miny, 10);
    EXPECT_EQ(s.maxy, 410);
    std::vector<float> lens = {L[0].len, L[1].len, L[2].len};
    std::sort(lens.begin(), lens.end());
    EXPECT_EQ(lens, (std::vector<float>{300, 400, 500}));
    EXPECT_EQ(L[3].len, 50);

    // The longest contour a one-byte step can close.
    KitLevel big;
    big.add_sector(0, ring(256));
    ASSERT_TRUE(big.load());
    EXPECT_EQ(map->clusters[0].sectors[0].lines[255].back, 255);
}

TEST_F(LevelFile, MapInitWithoutAFileGivesAnEmptyLevelAtTheOrigin) {
    KitLevel k = rooms();
    k.startx = 10;
    k.starty = 20;
    k.startz = 30;
    ASSERT_TRUE(k.load());
    EXPECT_EQ(view.x, 10);
    EXPECT_EQ(view.z, 30);
    ASSERT_TRUE(map_init(nullptr));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->clustersnum, 0);
    EXPECT_EQ(map->clusters, nullptr);
    EXPECT_EQ(vertsnum, 0);
    EXPECT_EQ(cur_cluster, nullptr);
    EXPECT_EQ(view.x, 0);
    EXPECT_EQ(view.y, 0);
    EXPECT_EQ(view.z, 0);

    // Empty clusters and zero textures are a valid level too.
    KitLevel empty;
    empty.clusters.resize(2);
    empty.textures = {{1, 1, {}}};
    Bytes b = empty.bytes();
    size_t tb = texture_block(empty, b);
    put_long(b, tb + 768, 0);
    b.resize(tb + 768 + 4);
    ASSERT_TRUE(load_bytes(b));
    EXPECT_EQ(map->clustersnum, 2);
    EXPECT_EQ(map->clusters[1].sectorsnum, 0);
    EXPECT_EQ(ntextures, 0);
}

// Each malformed file is refused: map_init is false, no map and no textures
// are left (not even those of the level loaded before), nothing leaks, and
// map_error says what is wrong and where (a pattern: '*' stands for any text).
TEST_F(LevelFile, MalformedFilesAreRefusedAndLeaveNothing) {
    struct Case {
        const char *name;
        const char *reason;
        std::function<void(KitLevel &)> level;
        std::function<void(const KitLevel &, Bytes &)> patch;
    };
    auto hole = [](KitLevel &k) { return find_item(k, 0, 0, ITEM_HOLE); };
    auto portal = [](KitLevel &k) { return find_item(k, 0, 1, ITEM_PORTAL); };
    // Offsets in rooms(): cluster 0 at 24, its first sector at 29, that
    // sector's first line at 66.
    auto at = [](size_t off, uint32_t v) { return [=](const KitLevel &, Bytes &b) { put_long(b, off, v); }; };
    auto verts_at = [](const KitLevel &k, const Bytes &b) { return texture_block(k, b) - 4 - 8 * k.verts.size(); };
    const uint32_t HUGE_COUNT = 0x10000000;
    std::vector<Case> cases = {
        {"bad magic", "not a level file (wrong magic)", nullptr, at(0, 0x424F4F4E)},
        {"bad version", "version 11, expected 10", nullptr, at(4, 11)},
        {"negative cluster count", "a bad count in the header: -1 clusters (at least 0)", nullptr, at(20, 0xFFFFFFFF)},
        {"cluster count beyond the file",
         "truncated at byte * (in the header): 268435456 clusters cannot fit in the * bytes left", nullptr,
         at(20, HUGE_COUNT)},
        {"negative sector count", "a bad count in cluster 0: -1 sectors (at least 0)", nullptr, at(25, 0xFFFFFFFF)},
        {"sector count beyond the file",
         "truncated at byte * (in cluster 0): 268435456 sectors cannot fit in the * bytes left", nullptr,
         at(25, HUGE_COUNT)},
        {"line count beyond the file",
         "truncated at byte * (in cluster 0 sector 0): 268435456 lines cannot fit in the * bytes left", nullptr,
         at(62, HUGE_COUNT)},
        {"negative line count", "a bad count in cluster 0 sector 0: -1 lines (at least 1)", nullptr,
         at(62, 0xFFFFFFFF)},
        {"item count beyond the file",
         "truncated at byte * (in cluster 0 sector 0 line 0): 268435456 items cannot fit in the * bytes left", nullptr,
         at(75, HUGE_COUNT)},
        {"negative item count", "a bad count in cluster 0 sector 0 line 0: -1 items (at least 1)", nullptr,
         at(75, 0xFFFFFFFF)},
        {"negative vertex count", "a bad count in the vertex table: -1 vertices (at least 0)", nullptr,
         [&](const KitLevel &k, Bytes &b) { put_long(b, verts_at(k, b), 0xFFFFFFFF); }},
        {"vertex count beyond the file",
         "truncated at byte * (in the vertex table): 268435456 vertices cannot fit in the * bytes left", nullptr,
         [&](const KitLevel &k, Bytes &b) { put_long(b, verts_at(k, b), HUGE_COUNT); }},
        {"negative texture count", "a bad count in the texture block: -1 textures (0 to 256)", nullptr,
         [](const KitLevel &k, Bytes &b) { put_long(b, texture_block(k, b) + 768, 0xFFFFFFFF); }},
        {"more textures than the file holds", "truncated at byte * (in texture 2)", nullptr,
         [](const KitLevel &k, Bytes &b) { put_long(b, texture_block(k, b) + 768, 3); }},
        {"texture wider than it can be", "a bad size in texture 0: 1048576 x 2 (sides are powers of two up to 4096)",
         nullptr, [](const KitLevel &k, Bytes &b) { put_long(b, texture_block(k, b) + 772, 1u << 20); }},
        {"zero line count", "a bad count in cluster 0 sector 1: 0 lines (at least 1)",
         [](KitLevel &k) { k.clusters[0].sectors[1].lines.clear(); }, nullptr},
        {"zero item count", "a bad count in cluster 1 sector 0 line 2: 0 items (at least 1)",
         [](KitLevel &k) { k.clusters[1].sectors[0].lines[2].items.clear(); }, nullptr},
        {"item type 0", "a bad item type in cluster 0 sector 0 line 0 item 0: 0 (1 wall, 2 hole, 3 portal)",
         [](KitLevel &k) { k.clusters[0].sectors[0].lines[0].items[0].type = 0; }, nullptr},
        {"item type 4", "a bad item type in cluster 1 sector 0 line 3 item 0: 4 (1 wall, 2 hole, 3 portal)",
         [](KitLevel &k) { k.clusters[1].sectors[0].lines[3].items[0].type = 4; }, nullptr},
        {"item type 255", "a bad item type in cluster 0 sector 1 line 1 item 0: 255 (1 wall, 2 hole, 3 portal)",
         [](KitLevel &k) { k.clusters[0].sectors[1].lines[1].items[0].type = 255; }, nullptr},
        {"vertex index at the table's end", "a bad index in cluster 0 sector 0 line 1: vertex 8 outside the table of 8",
         [](KitLevel &k) { k.clusters[0].sectors[0].lines[1].v2 = (long)k.verts.size(); }, nullptr},
        {"negative vertex index", "a bad index in cluster 1 sector 0 line 0: vertex -1 outside the table of 8",
         [](KitLevel &k) { k.clusters[1].sectors[0].lines[0].v1 = -1; }, nullptr},
        {"hole sector outside its cluster",
         "a bad index in cluster 0 sector 0 line * item 1: hole sector 2 outside the 2 sectors of cluster 0",
         [&](KitLevel &k) { hole(k)->sector = 2; }, nullptr},
        {"negative hole sector",
         "a bad index in cluster 0 sector 0 line * item 1: hole sector -1 outside the 2 sectors of cluster 0",
         [&](KitLevel &k) { hole(k)->sector = -1; }, nullptr},
        {"portal cluster outside the map",
         "a bad index in cluster 0 sector 1 line * item 1: portal cluster 2 outside the table of 2",
         [&](KitLevel &k) { portal(k)->cluster = 2; }, nullptr},
        {"negative portal cluster",
         "a bad index in cluster 0 sector 1 line * item 1: portal cluster -1 outside the table of 2",
         [&](KitLevel &k) { portal(k)->cluster = -1; }, nullptr},
        // Sector 1 exists in the line's own cluster, not in the target.
        {"portal sector outside the target cluster",
         "a bad index in cluster 0 sector 1 line * item 1: portal sector 1 outside the 1 sectors of cluster 1",
         [&](KitLevel &k) { portal(k)->sector = 1; }, nullptr},
        {"last line not closing its contour",
         "a bad contour in cluster 0 sector 1: its last line (line 3) does not close a contour",
         [](KitLevel &k) { k.clusters[0].sectors[1].lines.back().last = false; }, nullptr},
        {"contour of 257 lines",
         "a bad contour in cluster 1 sector 1 line 256: it closes a contour of 257 lines (at most 256)",
         [](KitLevel &k) { k.add_sector(1, ring(257)); }, nullptr},
        {"floor texture at the table's end",
         "a bad texture index in cluster 0 sector 0: floor texture 2 outside the table of 2",
         [](KitLevel &k) { k.clusters[0].sectors[0].floor_tex = 2; }, nullptr},
        {"negative ceiling texture",
         "a bad texture index in cluster 1 sector 0: ceiling texture -1 outside the table of 2",
         [](KitLevel &k) { k.clusters[1].sectors[0].ceil_tex = -1; }, nullptr},
        {"wall texture at the table's end",
         "a bad texture index in cluster 0 sector 1 line 3 item 0: texture 2 outside the table of 2",
         [](KitLevel &k) { k.clusters[0].sectors[1].lines[3].items[0].tex = 2; }, nullptr},
        {"opening texture outside the table",
         "a bad texture index in cluster 0 sector 1 line * item 1: texture 7 outside the table of 2",
         [&](KitLevel &k) { portal(k)->tex = 7; }, nullptr},
        {"257 textures", "a bad count in the texture block: 257 textures (0 to 256)",
         [](KitLevel &k) {
             k.textures.assign(257, {1, 1, {}});
         },
         nullptr},
        {"texture width 3", "a bad size in texture 1: 3 x 4 (sides are powers of two up to 4096)",
         [](KitLevel &k) {
             k.textures[1] = {3, 4, {}};
         },
         nullptr},
        {"texture height 0", "a bad size in texture 0: 4 x 0 (sides are powers of two up to 4096)",
         [](KitLevel &k) {
             k.textures[0] = {4, 0, {}};
         },
         nullptr},
        {"negative texture size", "a bad size in texture 1: -4 x -4 (sides are powers of two up to 4096)",
         [](KitLevel &k) {
             k.textures[1] = {-4, -4, {}};
         },
         nullptr},
        {"texture side 8192", "a bad size in texture 1: 8192 x 1 (sides are powers of two up to 4096)",
         [](KitLevel &k) {
             k.textures[1] = {8192, 1, {}};
         },
         nullptr},
    };
    KitLevel good = rooms();
    ASSERT_EQ(get_long(good.bytes(), 75), 1u);  // the offsets above are right
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitLevel k = rooms();
        if (c.level)
            c.level(k);
        Bytes b = k.bytes();
        if (c.patch)
            c.patch(k, b);
        ASSERT_TRUE(good.load());
        ASSERT_GT(ntextures, 0);
        cur_cluster = &map->clusters[0];  // as the movement code leaves it
        EXPECT_FALSE(load_bytes(b));
        expect_no_level();
        EXPECT_EQ(fnmatch(c.reason, map_error(), 0), 0) << "map_error: " << map_error();
    }

    // Cut short anywhere, in the map part or in the texture block: the reason
    // names the byte where the file ends, and the record it ends in (an item
    // where the counts before it still fit).
    Bytes b = good.bytes();
    int in_item = 0, in_texture = 0;
    for (size_t n = 0; n < b.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(load_bytes(Bytes(b.begin(), b.begin() + n)));
        expect_no_level();
        std::string at = n ? "truncated at byte " + std::to_string(n) + " (in *" : std::string("an empty file");
        EXPECT_EQ(fnmatch(at.c_str(), map_error(), 0), 0) << "map_error: " << map_error();
        in_item += fnmatch("* (in cluster * sector * line * item *)", map_error(), 0) == 0;
        in_texture += fnmatch("* (in texture *)*", map_error(), 0) == 0;
    }
    EXPECT_GT(in_item, 0);
    EXPECT_GT(in_texture, 0);
    // The limits themselves load.
    KitLevel most = rooms();
    most.textures.assign(256, {1, 1, {}});
    most.textures[255] = {4096, 2, {}};
    EXPECT_TRUE(most.load());
    EXPECT_EQ(ntextures, 256);
    EXPECT_STREQ(map_error(), "");
}

// The parts of the file outside the tree a truncation names.
TEST_F(LevelFile, TruncationNamesThePartWhereTheFileEnds) {
    KitLevel k = rooms();
    Bytes b = k.bytes();
    size_t tb = texture_block(k, b);
    struct Cut {
        size_t at;
        const char *reason;
    };
    std::vector<Cut> cuts = {
        {tb + 700, "truncated at byte * (in the palette)"},
        {tb + 770, "truncated at byte * (in the texture block)"},
        {tb + 768 + 4 + 40 + 3, "truncated at byte * (in texture 0): 4 x 2 texels cannot fit in the 3 bytes left"},
        {tb - 8 * k.verts.size(),
         "truncated at byte * (in the vertex table): 8 vertices cannot fit in the 0 bytes left"},
        {2, "truncated at byte 2 (in the header)"},
    };
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(load_bytes(Bytes(b.begin(), b.begin() + c.at)));
        EXPECT_EQ(fnmatch(c.reason, map_error(), 0), 0) << "map_error: " << map_error();
        std::string from_memory = map_error();
        // A file of the same bytes says the same.
        EXPECT_FALSE(load_file_bytes(Bytes(b.begin(), b.begin() + c.at)));
        EXPECT_EQ(map_error(), from_memory);
    }
}

// A file of the given size holding each piece at its offset and zeros
// elsewhere: a sparse file, so that the zeros take neither disk nor memory.
std::string sparse_file(const std::vector<std::pair<long, Bytes>> &pieces, long size) {
    std::string p = temp_file_of({});
    FILE *f = std::fopen(p.c_str(), "r+b");
    for (const auto &piece : pieces)
        if (!f || std::fseek(f, piece.first, SEEK_SET) != 0 ||
            std::fwrite(piece.second.data(), 1, piece.second.size(), f) != piece.second.size())
            ADD_FAILURE() << "cannot write " << p;
    if (!f || std::fclose(f) != 0 || truncate(p.c_str(), size) != 0)
        ADD_FAILURE() << "cannot write " << p;
    return p;
}

bool load_path(const std::string &p) {
    bool ok = map_init(p.c_str());
    std::remove(p.c_str());
    return ok;
}

// Reasons from the system: a missing file, a directory.
TEST_F(LevelFile, FilesThatCannotBeReadSayWhy) {
    EXPECT_FALSE(map_init("/nonexistent/quorl/level.boo"));
    EXPECT_STREQ(map_error(), "no such file");
    EXPECT_FALSE(map_init("/"));
    EXPECT_STREQ(map_error(), "cannot read at byte 0 (in the header): is a directory");
}

// Levels beyond the limits on records and texels, as big as their counts say
// (zeros, sparse on disk), are refused before anything is allocated for them;
// the limits themselves load.
TEST_F(LevelFile, LevelsBeyondTheLimitsAreRefusedBeforeTheyAreAllocated) {
    // A header, no clusters, the vertex table (n vertices at zero), the
    // palette and no textures.
    auto verts_level = [](long n) {
        KitLevel k;
        Bytes head = k.bytes();
        head.resize(28);
        put_long(head, 24, (uint32_t)n);
        return sparse_file({{0, head}}, 28 + 8 * n + 768 + 4);
    };
    EXPECT_FALSE(load_path(verts_level(MAX_RECORDS + 1)));
    EXPECT_STREQ(
        map_error(),
        "too many records in the vertex table: 4194305 vertices, beyond the limit of 4194304 records in a level");
    EXPECT_TRUE(load_path(verts_level(MAX_RECORDS)));
    EXPECT_EQ(vertsnum, MAX_RECORDS);

    // 5 000 000 empty clusters: 25 MB of zeros cost 280 MB as clusters.
    KitLevel k;
    Bytes head = k.bytes();
    head.resize(24);
    put_long(head, 20, 5000000);
    EXPECT_FALSE(load_path(sparse_file({{0, head}}, 24 + 5000000L * 5 + 4 + 768 + 4)));
    EXPECT_STREQ(map_error(),
                 "too many records in the header: 5000000 clusters, beyond the limit of 4194304 records in a level");

    // n textures of 2048 x 2048 after a one-room map.
    auto textures_level = [](long n) {
        KitLevel t;
        t.add_sector(0, kit_box(0, 0, 100, 100));
        t.textures = {{1, 1, {}}};
        Bytes map = t.bytes();
        map.resize(texture_block(t, map) + 768 + 4);
        put_long(map, map.size() - 4, (uint32_t)n);
        std::vector<std::pair<long, Bytes>> pieces = {{0, map}};
        const long side = 2048, record = 40 + side * side;
        for (long i = 0; i < n; i++) {
            Bytes h(8);
            put_long(h, 0, side);
            put_long(h, 4, side);
            pieces.push_back({(long)map.size() + i * record, h});
        }
        return sparse_file(pieces, (long)map.size() + n * record);
    };
    EXPECT_FALSE(load_path(textures_level(17)));
    EXPECT_STREQ(map_error(), "too many texels in texture 16: 4194304, beyond the limit of 67108864 texels in a level");
    EXPECT_TRUE(load_path(textures_level(16)));
    EXPECT_EQ(ntextures, 16);
}

// A line between two sectors of different floors and ceilings, stacked
// solid, opening, solid. Room A: floor 0, ceiling 300 - y. Room B: floor
// y / 4 - 50, ceiling 150 + y / 4. The shared edge runs at x = 100 from y = 0 to
// y = 100.
class Heights : public LevelFile {
protected:
    Tsector *A = nullptr, *B = nullptr;
    Tline *ab = nullptr, *ba = nullptr;
    void SetUp() override {
        KitLevel k;
        k.add_sector(0, kit_box(0, 0, 100, 100), 0, 300);
        k.add_sector(0, kit_box(100, 0, 200, 100));
        k.clusters[0].sectors[0].ceil_b = -1;
        KitSector &b = k.clusters[0].sectors[1];
        b.floor_b = 0.25f;
        b.floor_c = -50;
        b.ceil_b = 0.25f;
        b.ceil_c = 150;
        k.link();
        ASSERT_TRUE(k.load());
        A = &map->clusters[0].sectors[0];
        B = &map->clusters[0].sectors[1];
        long lo = k.vertex(100, 0), hi = k.vertex(100, 100);
        ab = A->getline((int)lo, (int)hi) ? A->getline((int)lo, (int)hi) : A->getline((int)hi, (int)lo);
        ASSERT_NE(ab, nullptr);
        ba = B->getline((int)ab->vert2, (int)ab->vert1);
        ASSERT_NE(ba, nullptr);
        ASSERT_EQ(A->getline((int)ab->vert2, (int)ab->vert1), nullptr);  // only one direction is found
        ASSERT_EQ(ab->itemsnum, 3);
        ASSERT_EQ(ba->itemsnum, 3);
    }
    static void scramble(Tline *l) {
        for (long i = 0; i < l->itemsnum; i++)
            l->items[i]->z1 = l->items[i]->z2 = 999;
    }
    // The tops of the three bands at the end of l where y is 0 and where y is 100.
    static void expect_tops(Tline *l, std::vector<double> at0, std::vector<double> at100) {
        bool first0 = verts[l->vert1].y == 0;
        for (long i = 0; i < 3; i++) {
            EXPECT_EQ(first0 ? l->items[i]->z1 : l->items[i]->z2, at0[i]) << "band " << i << " at y 0";
            EXPECT_EQ(first0 ? l->items[i]->z2 : l->items[i]->z1, at100[i]) << "band " << i << " at y 100";
        }
    }
};

TEST_F(Heights, OneOpeningBetweenTwoSolidBandsFollowsBothSides) {
    scramble(ab);
    scramble(ba);
    ab->changeheight(A, true);
    // From A: B's floor raised to A's floor, B's ceiling, A's ceiling.
    expect_tops(ab, {0, 150, 300}, {0, 175, 200});
    // From B, through both: A's floor, A's ceiling lowered to B's, B's ceiling.
    expect_tops(ba, {0, 150, 150}, {0, 175, 175});

    scramble(ba);
    scramble(ab);
    ba->changeheight(B, false);
    expect_tops(ba, {0, 150, 150}, {0, 175, 175});
    EXPECT_EQ(ab->items[0]->z1, 999);  // without both, the other side stays
}

TEST_F(Heights, StacksThatDoNotAlternateAreLeftAsTheyAre) {
    struct Stack {
        const char *name;
        std::vector<int> kinds;  // 1 solid wall, 2 open hole, 4 drawn non-solid wall
    };
    Stack stacks[] = {
        {"two bands", {1, 1}},
        {"solid in the middle", {1, 1, 1}},
        {"opening at the bottom", {2, 1, 2, 1, 1}},
        {"an open band that leads nowhere", {1, 4, 1}},
        {"six openings", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
    };
    for (const Stack &st : stacks) {
        SCOPED_TRACE(st.name);
        Tline l;
        l.vert1 = ab->vert1;
        l.vert2 = ab->vert2;
        l.itemsnum = (long)st.kinds.size();
        l.items = new Twall *[l.itemsnum];
        for (long i = 0; i < l.itemsnum; i++) {
            Twall *w;
            if (st.kinds[i] == 2) {
                Thole *h = new Thole;
                h->sector = B;
                h->flags = 0;
                w = h;
            } else {
                w = new Twall;
                w->flags = st.kinds[i] == 1 ? 1 : 2;
            }
            w->z1 = w->z2 = 999;
            l.items[i] = w;
        }
        l.changeheight(A, true);
        for (long i = 0; i < l.itemsnum; i++) {
            EXPECT_EQ(l.items[i]->z1, 999) << i;
            EXPECT_EQ(l.items[i]->z2, 999) << i;
        }
        l.unload();
    }
    // The five openings a stack can hold are rebuilt.
    Tline l;
    l.vert1 = ab->vert1;
    l.vert2 = ab->vert2;
    l.itemsnum = 11;
    l.items = new Twall *[11];
    for (long i = 0; i < 11; i++) {
        Thole *h = new Thole;
        h->flags = i % 2 ? 0 : 1;
        h->sector = B;
        h->z1 = h->z2 = 999;
        l.items[i] = h;
    }
    l.changeheight(A, false);
    expect_tops(&l, {0, 150, 0}, {0, 175, 0});
    EXPECT_EQ(l.items[10]->z1 + l.items[10]->z2, 500);
    l.unload();
}

}  // namespace
