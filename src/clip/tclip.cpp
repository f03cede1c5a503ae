#include "clip/tclip.h"
// placeholder: not built yet
Tclip *cur_clip;
void set_cur_clip(Tclip *c) { cur_clip = c; }
void Tclip::cut(float, float) {}
void Tclip::clip(float, float, float, float, float, float, Tmonotone *) {}
void Tclip::addbeg(Tmonotone *) {}
void Tclip::addend(Tmonotone *) {}
void Tclip::restore(Ttrap *) {}
