// Trapezoids, their lists, and the merge rule that keeps lists short.
//
// A frame makes and drops thousands of trapezoids, each a few dozen bytes, so
// they come from a free list carved out of large blocks instead of the general
// heap. The blocks are never returned: the list only ever holds as many as the
// busiest frame needed, and they stay reachable from here until exit.
#include "clip/ttrap.h"

#include <cmath>
#include <new>
#include <vector>

int total_traps;
int csegment;
bool ttrap_pool = true;

#if defined(__SANITIZE_ADDRESS__)
#define TTRAP_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TTRAP_PLAIN_HEAP 1
#endif
#endif

namespace {

#ifndef TTRAP_PLAIN_HEAP
// A free trapezoid's storage holds only the link to the next free one.
union Slot {
    Slot *next_free;
    alignas(Ttrap) unsigned char bytes[sizeof(Ttrap)];
};

const int SLOTS_PER_BLOCK = 1024;

struct Block {
    Block *prev;  // every block stays on this chain, so none is ever lost
    Slot slots[SLOTS_PER_BLOCK];
};

Block *blocks;
Slot *free_slots;

void grow_pool() {
    Block *b = static_cast<Block *>(::operator new(sizeof(Block)));
    b->prev = blocks;
    blocks = b;
    for (int i = SLOTS_PER_BLOCK - 1; i >= 0; i--) {
        b->slots[i].next_free = free_slots;
        free_slots = &b->slots[i];
    }
}
#endif

}  // namespace

void *Ttrap::operator new(std::size_t size) {
#ifndef TTRAP_PLAIN_HEAP
    if (ttrap_pool && size == sizeof(Ttrap)) {
        if (!free_slots)
            grow_pool();
        Slot *s = free_slots;
        free_slots = s->next_free;
        return s;
    }
#endif
    return ::operator new(size);
}

void Ttrap::operator delete(void *p) {
    if (!p)
        return;
#ifndef TTRAP_PLAIN_HEAP
    if (ttrap_pool) {
        Slot *s = static_cast<Slot *>(p);
        s->next_free = free_slots;
        free_slots = s;
        return;
    }
#endif
    ::operator delete(p);
}

Ttrap::Ttrap(float x, float ytl, float ybl, float ytr, float ybr, int topseg, int botseg, Ttrap *next)
    : x(x), topseg(topseg), botseg(botseg), ytl(ytl), ybl(ybl), ytr(ytr), ybr(ybr), next(next) {
    total_traps++;
}

// Two new straight edges: the top takes the next free number, the bottom the one after.
Ttrap::Ttrap(float x, float ytl, float ybl, float ytr, float ybr)
    : x(x), topseg(csegment), botseg(csegment + 1), ytl(ytl), ybl(ybl), ytr(ytr), ybr(ybr), next(nullptr) {
    csegment += 2;
    total_traps++;
}

// Segment 0 is the empty trapezoid's: a trapezoid made without numbers merges
// only with others like it.
Ttrap::Ttrap(float x, float ytl, float ybl, float ytr, float ybr, Ttrap *next)
    : x(x), topseg(0), botseg(0), ytl(ytl), ybl(ybl), ytr(ytr), ybr(ybr), next(next) {
    total_traps++;
}

Ttrap::Ttrap(float x, float ytl, float ybl, float ytr, float ybr, int topseg, int botseg)
    : x(x), topseg(topseg), botseg(botseg), ytl(ytl), ybl(ybl), ytr(ytr), ybr(ybr), next(nullptr) {
    total_traps++;
}

Ttrap::~Ttrap() { total_traps--; }

namespace {
struct Segline {
    float x1, y1, x2, y2;
};
// Indexed by segment number; it grows to the busiest frame's count and stays.
std::vector<Segline> seglines;
}  // namespace

bool seglines_kept;

void keepsegline(int seg, float x1, float y1, float x2, float y2) {
    if (seg <= 0)
        return;
    if ((size_t)seg >= seglines.size())
        seglines.resize((size_t)seg * 2);
    seglines[(size_t)seg] = {x1, y1, x2, y2};
}

double seglineat(int seg, double x, float y) {
    if (seg <= 0 || (size_t)seg >= seglines.size())
        return y;
    const Segline &l = seglines[(size_t)seg];
    double dx = (double)l.x2 - l.x1;
    if (!(dx != 0))
        return y;
    double v = l.y1 + ((double)l.y2 - l.y1) * ((x - l.x1) / dx);
    // A trapezoid drawn up by hand, or with a number from an earlier frame,
    // has its own edge: its stored value stands.
    if (!(std::fabs(v - y) <= 1e-3 + 1e-5 * std::fabs((double)y)))
        return y;
    return v;
}

void deltraps(Ttrap *t) {
    while (t) {
        Ttrap *n = t->next;
        delete t;
        t = n;
    }
}

// Neighbours on the same two edges are one trapezoid: a segment number names
// one straight line, so the joined edge is still straight and only the
// numbers need comparing. An empty list is left alone.
void optimizetraps(Ttrap *p) {
    while (p && p->next) {
        Ttrap *q = p->next;
        if (q->topseg == p->topseg && q->botseg == p->botseg) {
            p->x = q->x;
            p->ytr = q->ytr;
            p->ybr = q->ybr;
            p->next = q->next;
            delete q;
        } else {
            p = q;
        }
    }
}

// The value of an edge at a point da from the side where it is a and db from
// the side where it is b. A zero-width trapezoid has no inside: the value at
// its left side stands for it rather than 0/0.
float splitab(float a, float b, float da, float db) {
    double s = static_cast<double>(da) + db;
    if (s == 0)
        return a;
    return static_cast<float>((static_cast<double>(a) * db + static_cast<double>(b) * da) / s);
}
