#include "clip/ttrap.h"
// placeholder: not built yet
int total_traps;
int csegment;
Ttrap::Ttrap(float, float, float, float, float, int, int, Ttrap *) {}
Ttrap::Ttrap(float, float, float, float, float) {}
Ttrap::Ttrap(float, float, float, float, float, Ttrap *) {}
Ttrap::Ttrap(float, float, float, float, float, int, int) {}
Ttrap::~Ttrap() {}
void *Ttrap::operator new(std::size_t size) { return ::operator new(size); }
void Ttrap::operator delete(void *p) { ::operator delete(p); }
void deltraps(Ttrap *) {}
void optimizetraps(Ttrap *) {}
float splitab(float, float, float, float) { return 0; }
