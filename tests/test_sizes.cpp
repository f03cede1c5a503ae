// Frames of other sizes show the same picture. At k x k times the pixels,
// with the focal length scaled alike, pixel (kx, ky) of the large frame looks
// along the very ray of pixel (x, y) of the small frame, so the two agree
// except where rounding puts a pixel on the other side of an edge or of a
// texel boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "map/map.h"
#include "player/collide.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

struct Pose {
    double x, y, z;
    float pitch, roll, heading;
};

// A frame of w x h of the pose, cleared to 0 first, rows as the rasterizer
// lays them out (ROW bytes apart).
std::vector<unsigned char> render(const Pose &p, int w, int h, int &row) {
    setscreensize(w, h);
    setviewpoint(p.x, p.y, p.z, p.pitch, p.roll, p.heading);
    EXPECT_TRUE(locate_eye());
    row = (w + 3) & ~3;
    std::vector<unsigned char> f((size_t)row * h, 0);
    draw_init(f.data(), w, h);
    EXPECT_TRUE(map_draw());
    return f;
}

std::string pose_text(const Pose &p) {
    return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + " angles " +
        std::to_string(p.pitch) + "," + std::to_string(p.roll) + "," + std::to_string(p.heading);
}

TEST(Sizes, LargerFramesShowTheSamePicture) {
    ASSERT_TRUE(map_init(QUORL_BIN_DIR "/level.boo")) << "the build compiles the default level";
    const Pose poses[] = {
        {800, 5200, 570, -0.25f, 0, -1.0f},  // the great hall, looking up
        {1500, 1500, 250, 0, 0, -0.5f},      // the court, at level view
        {4322.746924, 1486.637992, 449.809499, 0.147193f, 0.063684f, 0.369713f},
        {3000, 250, 250, 0, 0, 0.4f},           // at level view
        {2400, 1200, 300, 0.45f, -1.3f, 2.5f},  // rolled past a quarter turn
        {1500, 1500, 250, -0.55f, 3.0f, 4.0f},
    };
    // 640 x 480 and 1280 x 960 against 320 x 240, and 3840 x 2160 against
    // 320 x 180, where level spans run 12 times as long.
    struct Scale {
        int w, h, k;
    };
    const std::string in_use = draw_spans();
    for (const Scale &sc : {Scale{320, 240, 2}, Scale{320, 240, 4}, Scale{320, 180, 12}})
        for (const Pose &p : poses) {
            const std::string what =
                std::to_string(sc.w * sc.k) + " x " + std::to_string(sc.h * sc.k) + " at " + pose_text(p);
            int r1, rk;
            std::vector<unsigned char> small = render(p, sc.w, sc.h, r1);
            std::vector<unsigned char> big = render(p, sc.w * sc.k, sc.h * sc.k, rk);
            int differ = 0;
            for (int y = 0; y < sc.h; y++)
                for (int x = 0; x < sc.w; x++)
                    differ += small[(size_t)y * r1 + x] != big[(size_t)sc.k * y * rk + (size_t)sc.k * x];
            // Measured on these poses: at most 37 of the small frame's pixels
            // (0.06 %); allowed: 0.1 %. (With level spans drawn whole, without
            // pieces, the view from (3000, 250) at 3840 x 2160 differs in
            // 98, 0.17 %. The pixels between those samples are not compared:
            // the default level's textures have texels finer than a pixel of
            // 320 x 240, and a third of those pixels show others.)
            EXPECT_LE(differ, sc.w * sc.h / 1000) << what;
            // The frames show something: many texels, not one fill.
            std::vector<bool> seen(256);
            int kinds = 0;
            for (unsigned char v : small)
                kinds += !seen[v] && (seen[v] = true);
            EXPECT_GT(kinds, 20) << what;
            // Every set of span routines draws the large frame byte for byte
            // alike, the long level spans cut into pieces included.
            for (const std::string &set : draw_spansets()) {
                ASSERT_TRUE(draw_setspans(set.c_str()));
                int rs;
                EXPECT_TRUE(render(p, sc.w * sc.k, sc.h * sc.k, rs) == big) << set << " spans, " << what;
            }
            draw_setspans(in_use.c_str());
        }
    setscreensize(320, 240);
    draw_done();
    map_done();
}

}  // namespace
