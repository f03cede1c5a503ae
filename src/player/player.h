// The player controller: key state and elapsed time into motion.
#pragma once
#include "render/geom.h"
#include <atomic>
#include <cstdint>

// Key-state bits.
enum {
    KEY_FORWARD = 0x0001,
    KEY_BACKWARD = 0x0002,
    KEY_TURN_LEFT = 0x0004,
    KEY_TURN_RIGHT = 0x0008,
    KEY_STEP_LEFT = 0x0010,
    KEY_STEP_RIGHT = 0x0020,
    KEY_CROUCH = 0x0040,
    KEY_JUMP = 0x0080,
    KEY_LOOK_UP = 0x0100,
    KEY_LOOK_DOWN = 0x0200,
    KEY_ROLL_LEFT = 0x0400,
    KEY_ROLL_RIGHT = 0x0800,
    KEY_LEVEL = 0x1000,
    KEY_RUN = 0x2000,
};

// Written by the window thread, read once per step by the drawing thread.
extern std::atomic<int32_t> player_keys;
extern Tvector v;     // velocity per unit of h
extern Tvector a;     // acceleration of this step
extern Tvector f;     // key thrust, heading frame
extern float ang[3];  // pitch, roll, heading
extern float da;
extern bool jumpfl;
extern bool groundfl;
extern double height;  // eye above the floor

void player_init(double x, double y, double z);
void player_idle(long t);
void player_rotate(float dpitch, float droll, float dheading);
// Forgets the previous step's tick (the next step has h = 0), as at start-up.
void player_reset_clock();
