// The player controller: held keys and elapsed time into motion.
//
// Time comes in 4-millisecond ticks; the step unit h is 1000 ticks (4 seconds),
// and every rate below is per unit of h (per h squared for accelerations). The
// player is the eye: its position is the view, there is no separate body.
#include "player/player.h"

#include <cmath>

#include "map/map.h"
#include "player/collide.h"
#include "player/sectorgrid.h"

std::atomic<int32_t> player_keys{0};
Tvector v, a, f;
float ang[3];
float da;
bool jumpfl;
bool groundfl = true;
double height = 250;

// Tick of the previous step; 0 means none yet, so the first step has h = 0.
static long old_time;

void player_init(double x, double y, double z) {
    view.x = x;
    view.y = y;
    view.z = z;
    v = Tvector{0, 0, 0};
    a = Tvector{0, 0, 0};
    ang[0] = ang[1] = ang[2] = 0;
    height = 250;
    // The collision test's sector grid for a newly loaded level is built here,
    // with the load, rather than in the first step.
    if (collision_index)
        sectorgrid_prepare(map);
}

void player_reset_clock() { old_time = 0; }

// Pitch is held within 0.6 radians (about 34 degrees) of level; roll and
// heading turn freely.
static void clamp_pitch() {
    if (ang[0] < -0.6)
        ang[0] = -0.6;
    if (ang[0] > 0.6)
        ang[0] = 0.6;
}

void player_rotate(float dpitch, float droll, float dheading) {
    ang[0] += dpitch;
    ang[1] += droll;
    ang[2] += dheading;
    clamp_pitch();
}

// The key state into thrust (heading frame), turn rate, view angles, crouch
// and jump. The keys are read once, so a step sees one consistent state.
static void process_kbd(double h) {
    int32_t k = player_keys.load(std::memory_order_relaxed);
    f.x = f.y = 0;
    da = 0;

    double S = 7000, T = 3;
    if (k & KEY_RUN) {
        S = 14000;
        T = 6;
    }
    if (k & KEY_TURN_LEFT)
        da = T;
    if (k & KEY_TURN_RIGHT)
        da = da - T;

    if (k & KEY_LOOK_UP)
        ang[0] -= 4 * h;
    if (k & KEY_LOOK_DOWN)
        ang[0] += 4 * h;
    if (k & KEY_ROLL_LEFT)
        ang[1] -= 4 * h;
    if (k & KEY_ROLL_RIGHT)
        ang[1] += 4 * h;

    if (k & KEY_LEVEL) {
        ang[0] = ang[1] = 0;
        v.x = v.y = 0;
    }

    if (k & KEY_FORWARD)
        f.y += S;
    if (k & KEY_BACKWARD)
        f.y -= S;
    if (k & KEY_CROUCH)
        height = 150;
    if (k & KEY_STEP_LEFT)
        f.x -= S;
    if (k & KEY_STEP_RIGHT)
        f.x += S;

    clamp_pitch();
    jumpfl = (k & KEY_JUMP) != 0;
}

// The eye is in no sector (just loaded, or lost): try it where it is, then
// 150 above the floor of each sector under it, in map order.
static void place() {
    if (map->move(0, 0, 0, 0, 0, 0)) {
        v = Tvector{0, 0, 0};
        a = Tvector{0, 0, 0};
        return;
    }
    for (long c = 0; c < map->clustersnum; c++) {
        Tcluster *cl = &map->clusters[c];
        for (long i = 0; i < cl->sectorsnum; i++) {
            Tsector *s = &cl->sectors[i];
            if (!s->inside(view.x, view.y))
                continue;
            double fz = s->getzf(view.x, view.y);
            if (map->move(0, 0, fz + 150 - view.z, ang[0], ang[1], ang[2]))
                return;
        }
    }
}

// A speed component that would reverse, or is already crawling, stops dead
// once no walking key pushes it.
static double settle(double vnew, double vold) {
    if ((vnew < 0 && vold >= 0) || (vnew > 0 && vold <= 0) || std::fabs(vold) < 10)
        return 0;
    return vnew;
}

void player_idle(long t) {
    if (old_time == 0)
        old_time = t;
    // A long pause (a stalled frame) moves the player by at most 0.4 seconds.
    double h = (t - old_time) / 1000.0;
    if (h > 0.1)
        h = 0.1;
    old_time = t;

    process_kbd(h);

    if (!map)
        return;
    if (!cur_cluster) {
        place();
        return;
    }

    // Thrust turned into the world by the heading, and drag; in the air there
    // is neither, and no turning.
    if (groundfl) {
        ang[2] += h * da;
        // The float heading widened first: the double sine and cosine.
        double c = std::cos((double)ang[2]), s = std::sin((double)ang[2]);
        a.x = c * f.x - s * f.y - 5 * v.x;
        a.y = s * f.x + c * f.y - 5 * v.y;
    } else {
        a.x = a.y = 0;
    }
    a.z = -8000;

    // Steep floors push the standing player down the slope.
    if (groundfl && cur_sector && cur_sector->getzf(view.x, view.y) + 500 > view.z) {
        double p = -cur_sector->floor_a, q = -cur_sector->floor_b;
        if (p != 0 || q != 0) {
            double s2 = p * p + q * q;
            double n = std::sqrt(s2 * s2 + s2);
            double k = -s2 / n;  // minus the sine of the slope angle
            if (k < -0.4) {
                a.x += (p / n) * (-24000 * k);
                a.y += (q / n) * (-24000 * k);
            }
        }
    }

    double dx = v.x * h + 0.5 * a.x * h * h;
    double dy = v.y * h + 0.5 * a.y * h * h;
    double dz = v.z * h + 0.5 * a.z * h * h;

    double vx = v.x + h * a.x, vy = v.y + h * a.y;
    if (f.x == 0 && f.y == 0) {
        vx = settle(vx, v.x);
        vy = settle(vy, v.y);
    }
    v.x = vx;
    v.y = vy;
    v.z += h * a.z;

    double target = view.z + dz;
    map->move(dx, dy, dz, ang[0], ang[1], ang[2]);
    // Lifted above where it was heading: it stands on something.
    groundfl = target < view.z;

    // Too low to stand even crouched: the eye sits midway.
    if (zceiling - zfloor < 150) {
        view.z = (zfloor + zceiling) / 2;
        groundfl = true;
    }
    if (zfloor + 10 > view.z)
        view.z = zfloor + 10;

    if (groundfl) {
        // Steps are climbed at a limited rate rather than in one jump, and a
        // hard landing sinks the eye before it rises again. The sink stops 10
        // above the floor, as above: a fast fall in a long frame would
        // otherwise leave the eye under the floor, outside every sector.
        if (target + 1000 * h < view.z)
            view.z = target + 1000 * h;
        if (zfloor + 10 > view.z)
            view.z = zfloor + 10;
        v.z = 0;
        if (jumpfl) {
            v.z = 1500;
        } else if (height < 250) {
            height += 500 * h;
            if (height > 250)
                height = 250;
        }
    } else if (-v.z / 8000 > 0.2) {
        // Falling fast: brace for the landing.
        height = 150;
    }
}
