// Whole frames on small levels: coverage, symmetry, repeatability, the
// trapezoid count, and the traversal through portals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clip/tclip.h"
#include "levelkit.h"
#include "map/map.h"
#include "player/collide.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

enum { W = 320, H = 240 };
unsigned char frame[W * H];

struct Pose {
    double x, y, z;
    float pitch, roll, heading;
};

// Places the eye and finds its cluster and sector as the collision test does
// (a later sector holding the eye replaces an earlier one).
bool place(const Pose &p) {
    setscreensize(W, H);
    setviewpoint(p.x, p.y, p.z, p.pitch, p.roll, p.heading);
    return locate_eye();
}

// Clears the frame to index 0 and draws one frame from the pose.
void render(const Pose &p) {
    ASSERT_TRUE(place(p)) << "eye in no sector at " << p.x << "," << p.y << "," << p.z;
    std::memset(frame, 0, sizeof frame);
    draw_init(frame, W, H);
    int traps = total_traps;
    EXPECT_TRUE(map_draw());
    EXPECT_EQ(total_traps, traps) << "trapezoids left over after the frame";
}

int undrawn() {
    int n = 0;
    for (unsigned char p : frame)
        n += p == 0;
    return n;
}

// The kit line of cluster c, sector s from (x1, y1) to (x2, y2).
KitLine &kit_line(KitLevel &k, int c, int s, double x1, double y1, double x2, double y2) {
    for (KitLine &l : k.clusters[c].sectors[s].lines) {
        const auto &a = k.verts[l.v1], &b = k.verts[l.v2];
        if (a.first == x1 && a.second == y1 && b.first == x2 && b.second == y2)
            return l;
    }
    ADD_FAILURE() << "no such line";
    return k.clusters[c].sectors[s].lines[0];
}

// One solid wall from the floor to the ceiling, as the kit builds it.
std::vector<KitItem> solid(const KitSector &s, double x1, double y1, double x2, double y2) {
    KitItem w;
    w.tex = s.wall_tex;
    w.z1 = s.zc(x1, y1);
    w.z2 = s.zc(x2, y2);
    return {w};
}

// Levels whose every view from inside is closed.
KitLevel room_box() {
    KitLevel k;
    k.add_sector(0, kit_box(-600, -400, 900, 1100));
    return k;
}

KitLevel room_pillars() {
    KitLevel k;
    int s = k.add_sector(0, kit_box(-1000, -1000, 1000, 1000));
    k.add_pillar(0, s, kit_box(300, 300, 450, 450));
    k.add_pillar(0, s, {{-500, 200}, {-300, 600}, {-700, 500}});
    return k;
}

// Two sectors of one cluster through a hole with a raised floor and a lowered
// ceiling, and a third cluster beyond a portal, sloped.
KitLevel rooms_linked() {
    KitLevel k;
    k.add_sector(0, kit_box(-500, -500, 500, 500));
    k.add_sector(0, kit_box(-500, 500, 500, 1500), 100, 400);
    int s = k.add_sector(1, kit_box(-500, 1500, 500, 2500), -140, 700);
    k.clusters[1].sectors[s].floor_b = 0.1f;  // z = 0.1 y - 140: 10 to 110
    k.link();
    return k;
}

// More than 40 contours in one cluster: a hall with a 7 x 7 grid of pillars.
KitLevel hall_of_pillars() {
    KitLevel k;
    int s = k.add_sector(0, kit_box(-2000, -2000, 2000, 3000));
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++)
            k.add_pillar(0, s, kit_box(-310 + 100 * i, 1000 + 100 * j, -290 + 100 * i, 1020 + 100 * j));
    return k;
}

// More than 20 lines in view in one contour: a round room of 100 lines.
KitLevel round_room() {
    KitLevel k;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 100; i++)
        pts.push_back({1500 * std::cos(2 * M_PI * i / 100), 1500 * std::sin(2 * M_PI * i / 100)});
    k.add_sector(0, pts);
    return k;
}

struct Level {
    const char *name;
    KitLevel (*make)();
    std::vector<std::pair<double, double>> eyes;
};

TEST(Frame, EveryPixelOfAClosedViewIsDrawn) {
    const Level levels[] = {
        {"box", room_box, {{0, 0}, {-590, 1090}, {850, -350}}},
        {"pillars", room_pillars, {{0, 0}, {250, 250}, {-200, 300}}},
        {"linked", rooms_linked, {{0, 0}, {0, 490}, {-300, 1490}, {200, 2000}}},
        {"hall of pillars", hall_of_pillars, {{0, 0}, {-300, 900}}},
        {"round room", round_room, {{0, 0}, {700, -900}}},
    };
    const float pitches[] = {-0.6f, 0, 0.35f, 0.6f};
    const float rolls[] = {-0.5f, 0, 0.3f};
    for (const Level &lv : levels) {
        SCOPED_TRACE(lv.name);
        KitLevel k = lv.make();
        ASSERT_TRUE(k.load());
        for (const auto &e : lv.eyes) {
            double z = 250;
            for (int h = 0; h < 12; h++)
                for (float pitch : pitches)
                    for (float roll : rolls) {
                        Pose p = {e.first, e.second, z, pitch, roll, (float)(2 * M_PI * h / 12 + 0.1)};
                        render(p);
                        ASSERT_EQ(undrawn(), 0) << "eye " << p.x << "," << p.y << " pitch " << pitch << " roll " << roll
                                                << " heading " << p.heading;
                    }
        }
    }
    // The hall's cluster really had more than 40 contours.
    KitLevel k = hall_of_pillars();
    ASSERT_TRUE(k.load());
    render({0, 0, 250, 0, 0, 0});
    EXPECT_GT(map->clusters[0].contsnum, (long)CLUSTER_CONTS);
}

TEST(Frame, TheSamePoseGivesTheSameFrame) {
    KitLevel k = rooms_linked();
    ASSERT_TRUE(k.load());
    std::vector<unsigned char> first;
    for (const Pose &p : {Pose{0, 0, 250, 0.2f, 0.1f, 0.3f}, Pose{100, 800, 300, -0.3f, 0, 2.0f}}) {
        render(p);
        first.assign(frame, frame + W * H);
        render({0, 1000, 300, 0.5f, -0.4f, 4.0f});  // something else in between
        render(p);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), frame));
    }
}

TEST(Frame, ASymmetricRoomSeenAlongItsAxisIsMirrorSymmetric) {
    // A room symmetric about x = 0 with an opening in its far wall through
    // which nothing lies: the opening stays undrawn.
    KitLevel k;
    int s = k.add_sector(0, {{-500, -500}, {-500, 1000}, {-200, 1000}, {200, 1000}, {500, 1000}, {500, -500}});
    KitSector &sec = k.clusters[0].sectors[s];
    KitLine &far = kit_line(k, 0, s, -200, 1000, 200, 1000);
    KitItem lo, open, hi;
    lo.z1 = lo.z2 = 100;
    open.flags = 0;
    open.z1 = open.z2 = 356;
    hi.z1 = hi.z2 = sec.ceil_c;
    far.items = {lo, open, hi};
    ASSERT_TRUE(k.load());
    for (double y : {-300.0, 0.0, 500.0})
        for (float pitch : {0.0f, 0.3f, -0.45f}) {
            render({0, y, 256, pitch, 0, 0});
            int holes = undrawn();
            EXPECT_GT(holes, 0) << "the opening shows nothing behind it";
            // Column c samples x = c - 160: its mirror is column 320 - c.
            int asym = 0;
            for (int row = 0; row < H; row++)
                for (int c = 1; c < W; c++)
                    asym += (frame[row * W + c] == 0) != (frame[row * W + (W - c)] == 0);
            EXPECT_EQ(asym, 0) << "y " << y << " pitch " << pitch;
        }
}

TEST(Frame, NothingIsDrawnWithoutACluster) {
    KitLevel k = room_box();
    ASSERT_TRUE(k.load());
    ASSERT_TRUE(place({0, 0, 250, 0, 0, 0}));
    std::memset(frame, 0x5A, sizeof frame);
    draw_init(frame, W, H);
    cur_cluster = nullptr;
    EXPECT_FALSE(map_draw());
    for (unsigned char p : frame)
        ASSERT_EQ(p, 0x5A);
    // No screen: nothing to draw, but not a failure.
    ASSERT_TRUE(place({0, 0, 250, 0, 0, 0}));
    setscreensize(0, 0);
    EXPECT_TRUE(map_draw());
    for (unsigned char p : frame)
        ASSERT_EQ(p, 0x5A);
    setscreensize(W, H);
}

// Items that count their draws (and paint like the items they stand for).
struct CountingWall : Twall {
    int draws = 0;
    Tcluster *cluster = nullptr;  // marks its cluster's contours at the first draw
    bool rebuilt = false;
    void draw(Tmonotone *m) override {
        draws++;
        if (cluster && cluster->contsnum > 0) {
            Tcont &last = cluster->conts[cluster->contsnum - 1];
            if (draws == 1)
                last.dmax = -12345;  // a built contour never has a negative depth
            else if (last.dmax != -12345)
                rebuilt = true;
        }
        Twall::draw(m);
    }
};

struct CountingPortal : Tportal {
    int draws = 0;
    bool clip_kept = true;  // cur_clip is back after each draw
    void draw(Tmonotone *m) override {
        draws++;
        Tclip *before = cur_clip;
        Tportal::draw(m);
        if (cur_clip != before || !m->traps)
            clip_kept = false;
    }
};

// Replaces item i of a loaded line by a counting one with the same fields.
template <class T>
T *swap_in(Tline &l, long i) {
    T *n = new T;
    Twall *old = l.items[i];
    n->flags = old->flags;
    n->tex = old->tex;
    n->z1 = old->z1;
    n->z2 = old->z2;
    if (Tportal *op = dynamic_cast<Tportal *>(old)) {
        if (Tportal *np = dynamic_cast<Tportal *>(n)) {
            np->sector = op->sector;
            np->cluster = op->cluster;
        }
    }
    l.items[i] = n;
    delete old;
    return n;
}

// The loaded line of cluster c, sector s from (x1, y1) to (x2, y2).
Tline &map_line(int c, int s, double x1, double y1, double x2, double y2) {
    Tsector &sec = map->clusters[c].sectors[s];
    for (long i = 0; i < sec.linesnum; i++) {
        Tline &l = sec.lines[i];
        if (verts[l.vert1].x == x1 && verts[l.vert1].y == y1 && verts[l.vert2].x == x2 && verts[l.vert2].y == y2)
            return l;
    }
    ADD_FAILURE() << "no such line";
    return sec.lines[0];
}

TEST(Frame, AClusterSeenThroughTwoPortalsIsDrawnIntoBoth) {
    // Room A (cluster 0) has two portals in its far wall into room B
    // (cluster 1); B's portals lead back on the same lines.
    KitLevel k;
    k.add_sector(
        0, {{-500, 0}, {-500, 1000}, {-300, 1000}, {-100, 1000}, {100, 1000}, {300, 1000}, {500, 1000}, {500, 0}});
    k.add_sector(1,
                 {{-1000, 1000},
                  {-1000, 2000},
                  {1000, 2000},
                  {1000, 1000},
                  {300, 1000},
                  {100, 1000},
                  {-100, 1000},
                  {-300, 1000}});
    k.link();
    // Not the middle piece: a wall on both sides.
    kit_line(k, 0, 0, -100, 1000, 100, 1000).items = solid(k.clusters[0].sectors[0], -100, 1000, 100, 1000);
    kit_line(k, 1, 0, 100, 1000, -100, 1000).items = solid(k.clusters[1].sectors[0], 100, 1000, -100, 1000);
    ASSERT_TRUE(k.load());

    CountingPortal *to_b[2], *back[2];
    to_b[0] = swap_in<CountingPortal>(map_line(0, 0, -300, 1000, -100, 1000), 1);
    to_b[1] = swap_in<CountingPortal>(map_line(0, 0, 100, 1000, 300, 1000), 1);
    back[0] = swap_in<CountingPortal>(map_line(1, 0, -100, 1000, -300, 1000), 1);
    back[1] = swap_in<CountingPortal>(map_line(1, 0, 300, 1000, 100, 1000), 1);
    CountingWall *far = swap_in<CountingWall>(map_line(1, 0, -1000, 2000, 1000, 2000), 0);
    far->cluster = &map->clusters[1];

    render({0, 500, 250, 0, 0, 0});
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(to_b[i]->draws, 1) << "portal " << i;
        EXPECT_TRUE(to_b[i]->clip_kept) << "portal " << i;
        EXPECT_EQ(back[i]->draws, 0) << "the way back, portal " << i;
    }
    EXPECT_EQ(far->draws, 2);
    EXPECT_FALSE(far->rebuilt) << "B's contours were built again for the second portal";
    EXPECT_EQ(undrawn(), 0);
}

TEST(Frame, AClusterEnteredAgainGoesOnAfterTheContourInProgress) {
    // Two rooms of one cluster, the far wall of the first holding a portal
    // into the cluster itself, behind which lies the second room.
    KitLevel k;
    k.add_sector(0, kit_box(-500, 0, 500, 1000));
    k.add_sector(0, kit_box(-500, 1000, 500, 2000));
    k.link();
    KitItem &open = kit_line(k, 0, 0, -500, 1000, 500, 1000).items[1];
    open.type = 3;
    open.flags = 2;
    open.cluster = 0;
    open.sector = 1;
    ASSERT_TRUE(k.load());
    CountingPortal *portal = swap_in<CountingPortal>(map_line(0, 0, -500, 1000, 500, 1000), 1);
    CountingWall *far = swap_in<CountingWall>(map_line(0, 1, -500, 2000, 500, 2000), 0);
    CountingWall *side = swap_in<CountingWall>(map_line(0, 0, 500, 1000, 500, 0), 0);

    render({0, 300, 250, 0, 0, 0});
    ASSERT_EQ(map->clusters[0].contsnum, 2);
    // The first room's contour is in progress when the portal is drawn: inside
    // it only the second room's contour is drawn; then the outer drawing goes
    // on with that contour, behind the closed span, and the first room's
    // lines are drawn once.
    EXPECT_EQ(portal->draws, 1);
    EXPECT_TRUE(portal->clip_kept);
    EXPECT_EQ(far->draws, 2);
    EXPECT_EQ(side->draws, 1);
    EXPECT_EQ(map->clusters[0].curcont, -1);
    EXPECT_EQ(undrawn(), 0);
}

// Three rooms in a row, each its own cluster, joined by portals.
KitLevel rooms_in_a_row() {
    KitLevel k;
    for (int i = 0; i < 3; i++)
        k.add_sector(i, kit_box(-500, 1000.0 * i, 500, 1000.0 * (i + 1)));
    k.link();
    return k;
}

bool built(int c) { return (map->clusters[c].flags & 2) != 0; }

TEST(Frame, AFrameResetsTheClustersTheLastFrameEntered) {
    KitLevel k = rooms_in_a_row();
    k.clusters[2].flags = 2;  // the built bit in the file: the first frame builds anyway
    ASSERT_TRUE(k.load());
    render({0, 500, 250, 0, 0, 0});  // north: all three rooms
    for (int c = 0; c < 3; c++)
        EXPECT_TRUE(built(c)) << "cluster " << c;
    EXPECT_GT(map->clusters[2].contsnum, 0);
    EXPECT_EQ(map->drawn.size(), 3u);
    EXPECT_EQ(undrawn(), 0);

    render({0, 500, 250, 0, 0, (float)M_PI});  // south: the first room only
    EXPECT_TRUE(built(0));
    EXPECT_FALSE(built(1));
    EXPECT_FALSE(built(2));
    ASSERT_EQ(map->drawn.size(), 1u);
    EXPECT_EQ(map->drawn[0], &map->clusters[0]);
    EXPECT_EQ(undrawn(), 0);

    // From the middle room looking north: the first room is not entered, its
    // contours from the last frame are dropped, the others are built afresh.
    render({0, 1500, 250, 0, 0, 0});
    EXPECT_FALSE(built(0));
    EXPECT_TRUE(built(1));
    EXPECT_TRUE(built(2));
    EXPECT_EQ(undrawn(), 0);
}

TEST(Frame, APortalHiddenBehindAClosedSpanDrawsNothingBehindIt) {
    // A pillar in the first room hides the portal in its far wall entirely.
    KitLevel k = rooms_in_a_row();
    k.add_pillar(0, 0, kit_box(-400, 600, 400, 700));
    ASSERT_TRUE(k.load());
    CountingPortal *portal = swap_in<CountingPortal>(map_line(0, 0, -500, 1000, 500, 1000), 1);
    render({0, 300, 250, 0, 0, 0});
    EXPECT_EQ(portal->draws, 1);
    EXPECT_TRUE(portal->clip_kept);
    EXPECT_FALSE(built(1)) << "the cluster behind the hidden portal was drawn";
    EXPECT_EQ(undrawn(), 0);

    // Beside the pillar the portal shows the next room.
    render({-450, 300, 250, 0, 0, 0});
    EXPECT_TRUE(built(1));
    EXPECT_EQ(undrawn(), 0);
}

TEST(Frame, AViewTippedPastTheScreenRegionDrawsNothing) {
    // Beyond this pitch a corner of the screen, turned back, lies behind the
    // eye: there is no screen region to draw into.
    KitLevel k = room_box();
    ASSERT_TRUE(k.load());
    for (float pitch : {1.0f, -1.2f, 1.5f}) {
        ASSERT_TRUE(place({0, 0, 250, pitch, 0.2f, 0.5f}));
        std::memset(frame, 0x5A, sizeof frame);
        draw_init(frame, W, H);
        int traps = total_traps;
        EXPECT_TRUE(map_draw());
        EXPECT_EQ(total_traps, traps);
        for (unsigned char p : frame)
            ASSERT_EQ(p, 0x5A) << "pitch " << pitch;
    }
}

}  // namespace
