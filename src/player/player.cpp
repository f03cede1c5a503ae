#include "player/player.h"
// placeholder: not built yet
std::atomic<int32_t> player_keys;
Tvector v, a, f;
float ang[3];
float da;
bool jumpfl;
bool groundfl = true;
double height = 250;
void player_init(double, double, double) {}
void player_idle(long) {}
void player_rotate(float, float, float) {}
void player_reset_clock() {}
