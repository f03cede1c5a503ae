// View transform and projection.
#include "render/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(Geom, ScreenSizeGivesCentreAndFocalLength) {
    struct Case {
        int w, h, ox, oy, foc;
    } cases[] = {
        {320, 240, 160, 120, 160},
        {200, 300, 100, 150, 150},
        {7, 5, 3, 2, 3},
    };
    for (const Case &c : cases) {
        setscreensize(c.w, c.h);
        EXPECT_EQ(scr_dx, c.w);
        EXPECT_EQ(scr_dy, c.h);
        EXPECT_EQ(scr_ox, c.ox) << c.w << "x" << c.h;
        EXPECT_EQ(scr_oy, c.oy) << c.w << "x" << c.h;
        EXPECT_EQ(scr_foc, c.foc) << c.w << "x" << c.h;
    }
}

// World point -> heading frame -> screen offsets, for a few eyes.
TEST(Geom, ProjectionCases) {
    const double pi = std::acos(-1.0);
    struct Case {
        const char *what;
        double vx, vy, vz;
        float heading;
        double px, py, pz;  // world point
        double lat, dep;    // expected heading frame
        float sx, sy;       // expected screen offsets
    } cases[] = {
        {"straight view", 0, 0, 0, 0, 10, 20, 40, 10, 20, 80, 320},
        {"eye height counts", 0, 0, 20, 0, 10, 20, 60, 10, 20, 80, 320},
        {"eye position counts", 5, -20, 0, 0, 15, 0, 20, 10, 20, 80, 160},
        {"heading a quarter turn left", 0, 0, 0, static_cast<float>(pi / 2), -10, 0, 0, 0, 10, 0, 0},
        {"point to the right after the turn", 0, 0, 0, static_cast<float>(pi / 2), -10, 5, 10, 5, 10, 80, 160},
    };
    setscreensize(320, 240);
    for (const Case &c : cases) {
        setviewpoint(c.vx, c.vy, c.vz, 0, 0, c.heading);
        double lat, dep;
        rotatez(c.px, c.py, &lat, &dep);
        EXPECT_NEAR(lat, c.lat, 1e-5) << c.what;
        EXPECT_NEAR(dep, c.dep, 1e-5) << c.what;
        EXPECT_NEAR(projectx(lat, dep), c.sx, 1e-3) << c.what;
        EXPECT_NEAR(projectz(c.pz, dep), c.sy, 1e-3) << c.what;
        float sx, sy;
        project(lat, c.pz, dep, &sx, &sy);
        EXPECT_EQ(sx, projectx(lat, dep)) << c.what;
        EXPECT_EQ(sy, projectz(c.pz, dep)) << c.what;
    }
    // The plain numbers of the view at the origin.
    setviewpoint(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(projectx(10, 20), 80.0f);
    EXPECT_EQ(projectz(20, 40), 80.0f);
}

TEST(Geom, CameraTurn) {
    setscreensize(320, 240);
    float sx, sy;
    // Level view: the camera frame is the heading frame.
    setviewpoint(0, 0, 0, 0, 0, 0);
    rotateyxp(37.5, scr_foc, -81.25, &sx, &sy);
    EXPECT_EQ(sx, 37.5f);
    EXPECT_EQ(sy, -81.25f);
    // Looking down: what lies straight ahead rises above the centre.
    setviewpoint(0, 0, 0, 0.5f, 0, 0);
    rotateyxp(0, 100, 0, &sx, &sy);
    EXPECT_NEAR(sx, 0, 1e-6);
    EXPECT_NEAR(sy, 160 * std::tan(0.5), 1e-3);
    // Roll turns the picture about the centre: a point right of it goes up.
    setviewpoint(0, 0, 0, 0, 0.5f, 0);
    rotateyxp(100, scr_foc, 0, &sx, &sy);
    EXPECT_NEAR(sx, 100 * std::cos(0.5), 1e-3);
    EXPECT_NEAR(sy, 100 * std::sin(0.5), 1e-3);
}

TEST(Geom, InverseTurnUndoesTurnAndVectorsTurnAlike) {
    setscreensize(320, 240);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-0.8f, 0.8f), roll(-3.0f, 3.0f), off(-160, 160);
    for (int i = 0; i < 500; i++) {
        setviewpoint(0, 0, 0, angle(rng), roll(rng), 0);
        float x = off(rng), y = off(rng) * 0.75f;
        float cx, cy, hx, hy;
        rotateyxp(x, scr_foc, y, &cx, &cy);
        rotatexyp(cx, scr_foc, cy, &hx, &hy);
        EXPECT_NEAR(hx, x, 2e-3) << "pitch " << viewa.x << " roll " << viewa.y;
        EXPECT_NEAR(hy, y, 2e-3) << "pitch " << viewa.x << " roll " << viewa.y;

        // A vector with its third component pointing down turns the same way.
        Tvector v = {x, static_cast<double>(scr_foc), -static_cast<double>(y)};
        rotateyxv(&v);
        EXPECT_NEAR(v.x * scr_foc / v.y, cx, 2e-3);
        EXPECT_NEAR(-v.z * scr_foc / v.y, cy, 2e-3);
    }
}

}  // namespace
