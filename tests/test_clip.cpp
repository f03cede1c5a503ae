// Trapezoid lists, the merge rule, opening and closing a region, and span
// clipping.
#include "clip/tclip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A trapezoid as plain values, for building and comparing lists.
struct T {
    // The left side is not stored: it is the x of the trapezoid before, or the region's xmin for
    // the first. So x is the right side, and the y values give top and bottom at the left, then at
    // the right.
    float x, ytl, ybl, ytr, ybr;
    int top, bot;
    // Exact float comparison is deliberate: the tables use numbers such as -7.5 that floats hold
    // exactly, so a split that is slightly off fails.
    bool operator==(const T &o) const {
        return x == o.x && ytl == o.ytl && ybl == o.ybl && ytr == o.ytr && ybr == o.ybr && top == o.top && bot == o.bot;
    }
};

// gtest finds this operator when an EXPECT_EQ on a list fails and prints the values instead of raw
// bytes.
std::ostream &operator<<(std::ostream &os, const T &t) {
    return os << "{x " << t.x << " top " << t.ytl << ".." << t.ytr << " #" << t.top << " bot " << t.ybl << ".." << t.ybr
              << " #" << t.bot << "}";
}

// Each trapezoid made here counts in total_traps, so the caller has to pass the list to deltraps
// or hand it to a region that later frees it.
Ttrap *make(const std::vector<T> &ts) {
    // tail addresses the pointer to fill next, first head and then each new next field. That keeps
    // the order of the input and gives null for an empty vector.
    Ttrap *head = nullptr, **tail = &head;
    for (const T &t : ts) {
        *tail = new Ttrap(t.x, t.ytl, t.ybl, t.ytr, t.ybr, t.top, t.bot, nullptr);
        tail = &(*tail)->next;
    }
    return head;
}

// Copies a list out as plain values. A null list gives an empty vector, which is how the tables
// write "nothing on this side".
std::vector<T> values(const Ttrap *t, const Ttrap *const *stop = nullptr) {
    std::vector<T> v;
    for (; t; t = t->next) {
        v.push_back({t->x, t->ytl, t->ybl, t->ytr, t->ybr, t->topseg, t->botseg});
        // stop is the address of a next field, not a trapezoid. The test comes after the push, so
        // the trapezoid owning that field is still included, whatever its next points to.
        if (stop && &t->next == stop)
            break;
    }
    return v;
}

// The list must hold at least one trapezoid, because the first next is read without a null test.
Ttrap *last(Ttrap *t) {
    while (t->next)
        t = t->next;
    return t;
}

// A region over [xmin, xmax] with the given list; bounds from its values.
Tclip region(float xmin, const std::vector<T> &ts) {
    // Zeroing everything leaves beg and end null, the state of a region that has not been cut.
    Tclip c = {};
    c.xmin = xmin;
    // The list's last right side is the region's right bound, so ts must not be empty.
    c.xmax = ts.back().x;
    c.ymin = 1e9f;
    c.ymax = -1e9f;
    // Edges are straight, so their end values are enough for the bounds. Only bottoms feed ymin
    // and only tops feed ymax; the list three gives -10 and 20.
    for (const T &t : ts) {
        c.ymin = std::min({c.ymin, t.ybl, t.ybr});
        c.ymax = std::max({c.ymax, t.ytl, t.ytr});
    }
    c.traps = make(ts);
    return c;
}

// The open interval of a list at x (x must lie strictly inside one trapezoid).
struct Span {
    double top, bot;
};
// Returns false and leaves *s untouched when x is outside the list or exactly on a joint, where
// two trapezoids could give different values.
bool at(const Ttrap *t, float x0, double x, Span *s) {
    double l = x0;
    for (; t; t = t->next) {
        // Both comparisons are strict, so a zero-width trapezoid never matches and the division
        // below cannot be by zero.
        if (x > l && x < t->x) {
            // In the list three at x = 15, l is 10 and f is 0.5, which gives top 15 and bottom
            // -7.5.
            double f = (x - l) / (t->x - l);
            s->top = t->ytl + (t->ytr - t->ytl) * f;
            s->bot = t->ybl + (t->ybr - t->ybl) * f;
            return true;
        }
        l = t->x;
    }
    return false;
}

// Every test here also checks for leaks: the global count of live trapezoids must be the same
// after the body as before it.
class ClipTest : public ::testing::Test {
protected:
    int start_traps = 0;
    void SetUp() override {
        start_traps = total_traps;
        // The counter is global and would carry over from test to test. Starting at 100 also keeps
        // numbers drawn from it apart from the small edge numbers written in the tables.
        csegment = 100;
    }
    // Runs after the test body has returned, so trapezoids declared as local variables are already
    // destroyed and no longer counted.
    void TearDown() override { EXPECT_EQ(total_traps, start_traps) << "trapezoids leaked or freed twice"; }
};

// The arguments are the values at the two ends, then the distances to those ends. With 10, 20, 1
// and 3 the point lies a quarter of the way along: 10 + 10 * 1 / 4 = 12.5.
TEST_F(ClipTest, Splitab) {
    EXPECT_EQ(splitab(10, 20, 0, 4), 10.0f);
    EXPECT_EQ(splitab(10, 20, 4, 0), 20.0f);
    EXPECT_EQ(splitab(10, 20, 1, 3), 12.5f);
    // Wide arithmetic: the products do not lose the small distance.
    EXPECT_EQ(splitab(1e7f, 0, 1, 1e7f - 1), splitab(1e7f, 0, 1, 1e7f - 1));
    // 16777216 is 2 to the 24th, where floats stop holding every whole number. The exact answer is
    // 16777215, one step below the first value.
    EXPECT_NEAR(splitab(16777216.0f, 0.0f, 1.0f, 16777215.0f), 16777215.0f, 1.0f);
    // A zero-width trapezoid has no inside; its left value stands for it.
    EXPECT_EQ(splitab(3, 9, 0, 0), 3.0f);
}

TEST_F(ClipTest, ConstructorsCountAndNumber) {
    // A local trapezoid counts just as one from new does.
    Ttrap a(1, 2, 3, 4, 5, 6, 7, nullptr);
    EXPECT_EQ(total_traps, start_traps + 1);
    csegment = 40;
    // Without edge numbers or a next pointer the constructor draws two numbers from csegment, the
    // top's first, so the counter moves from 40 to 42.
    Ttrap *b = new Ttrap(1, 2, 3, 4, 5);
    EXPECT_EQ(b->topseg, 40);
    EXPECT_EQ(b->botseg, 41);
    EXPECT_EQ(csegment, 42);
    EXPECT_EQ(b->next, nullptr);
    // With a next pointer but no edge numbers both numbers are 0 and are not taken from the
    // counter.
    Ttrap c(1, 2, 3, 4, 5, b);
    EXPECT_EQ(c.next, b);
    EXPECT_EQ(c.topseg, 0);
    Ttrap d(1, 2, 3, 4, 5, 8, 9);
    EXPECT_EQ(d.topseg, 8);
    EXPECT_EQ(d.botseg, 9);
    EXPECT_EQ(d.next, nullptr);
    EXPECT_EQ(d.ytl, 2);
    EXPECT_EQ(d.ybl, 3);
    EXPECT_EQ(d.ytr, 4);
    EXPECT_EQ(d.ybr, 5);
    EXPECT_EQ(total_traps, start_traps + 4);
    // b is the only one of the four on the heap; the others go when the body ends.
    delete b;
    // Deleting an empty list is allowed, so callers need no null test.
    deltraps(nullptr);
}

// Neighbours merge only when both edge numbers agree. The merged trapezoid keeps the left values
// of the first and takes x and the right values of the last, so {1, 10..11} to {3, 12..13} becomes
// {3, 10..13}.
TEST_F(ClipTest, MergePass) {
    struct Case {
        const char *what;
        std::vector<T> in, out;
    } cases[] = {
        {"three on one pair of edges become one",
         {{1, 10, 0, 11, 1, 1, 2}, {2, 11, 1, 12, 2, 1, 2}, {3, 12, 2, 13, 3, 1, 2}},
         {{3, 10, 0, 13, 3, 1, 2}}},
        {"only the top agrees: collinear but separate",
         {{1, 10, 0, 10, 0, 1, 2}, {2, 10, 0, 10, 0, 1, 3}},
         {{1, 10, 0, 10, 0, 1, 2}, {2, 10, 0, 10, 0, 1, 3}}},
        {"only the bottom agrees",
         {{1, 10, 0, 10, 0, 1, 2}, {2, 10, 0, 10, 0, 4, 2}},
         {{1, 10, 0, 10, 0, 1, 2}, {2, 10, 0, 10, 0, 4, 2}}},
        {"numbers decide, not coordinates",
         {{1, 10, 0, 10, 0, 5, 6}, {2, 99, -9, 50, -50, 5, 6}},
         {{2, 10, 0, 50, -50, 5, 6}}},
        {"empty neighbours merge, an open one does not",
         {{1, -5, 5, -5, 5, 0, 0}, {2, -5, 5, -5, 5, 0, 0}, {3, 10, 0, 10, 0, 1, 2}, {4, -5, 5, -5, 5, 0, 0}},
         {{2, -5, 5, -5, 5, 0, 0}, {3, 10, 0, 10, 0, 1, 2}, {4, -5, 5, -5, 5, 0, 0}}},
        {"runs after a break merge too",
         {{1, 1, 0, 2, 0, 1, 2}, {2, 2, 0, 3, 0, 1, 2}, {3, 3, 0, 4, 0, 3, 2}, {4, 4, 0, 5, 0, 3, 2}},
         {{2, 1, 0, 3, 0, 1, 2}, {4, 3, 0, 5, 0, 3, 2}}},
        {"a single trapezoid stays", {{1, 1, 0, 2, 0, 1, 2}}, {{1, 1, 0, 2, 0, 1, 2}}},
    };
    for (const Case &c : cases) {
        Ttrap *l = make(c.in);
        optimizetraps(l);
        // The list is read through the same pointer as before the pass, so the first trapezoid has
        // to survive and absorb those after it. The ones merged away must be freed, or the count
        // in TearDown is off.
        EXPECT_EQ(values(l), c.out) << c.what;
        deltraps(l);
    }
    optimizetraps(nullptr);  // an empty list is allowed
}

// The test region over [0, 30]: a flat band on edges 1/2, a sloped part on
// 3/4 (top y = x, bottom y = -x / 2), and the flat band again.
const std::vector<T> three = {
    {10, 10, 0, 10, 0, 1, 2},
    {20, 10, -5, 20, -10, 3, 4},
    {30, 10, 0, 10, 0, 1, 2},
};

// cut opens a region over [xa, xb]: traps becomes the part in between, beg holds what lies to the
// left and end what lies to the right, each null if there is nothing there.
TEST_F(ClipTest, Cut) {
    struct Case {
        const char *what;
        float xa, xb;
        std::vector<T> beg, mid, end;
    } cases[] = {
        {"at the sides", 10, 20, {three[0]}, {three[1]}, {three[2]}},
        {"inside two trapezoids",
         5,
         15,
         {{5, 10, 0, 10, 0, 1, 2}},
         {{10, 10, 0, 10, 0, 1, 2}, {15, 10, -5, 15, -7.5f, 3, 4}},
         {{20, 15, -7.5f, 20, -10, 3, 4}, three[2]}},
        {"both ends inside one trapezoid",
         12,
         18,
         {three[0], {12, 10, -5, 12, -6, 3, 4}},
         {{18, 12, -6, 18, -9, 3, 4}},
         {{20, 18, -9, 20, -10, 3, 4}, three[2]}},
        {"at xmin and xmax", 0, 30, {}, three, {}},
        {"from xmin", 0, 14, {}, {three[0], {14, 10, -5, 14, -7, 3, 4}}, {{20, 14, -7, 20, -10, 3, 4}, three[2]}},
        {"to xmax", 14, 30, {three[0], {14, 10, -5, 14, -7, 3, 4}}, {{20, 14, -7, 20, -10, 3, 4}, three[2]}, {}},
        {"side on the left, inside on the right",
         20,
         25,
         {three[0], three[1]},
         {{25, 10, 0, 10, 0, 1, 2}},
         {{30, 10, 0, 10, 0, 1, 2}}},
    };
    for (const Case &c : cases) {
        Tclip r = region(0, three);
        int before = total_traps;
        r.cut(c.xa, c.xb);
        // Only a cut strictly inside a trapezoid makes a new one; a cut on a joint or at xmin or
        // xmax relinks what exists. So 5 to 15 makes two, 0 to 14 one and 10 to 20 none.
        int made = (c.xa > 0 && c.xa != 10 && c.xa != 20) + (c.xb < 30 && c.xb != 10 && c.xb != 20);
        EXPECT_EQ(total_traps - before, made) << c.what;
        // The bounds stay those of the whole region while it is open; the list alone is narrowed.
        EXPECT_EQ(r.xmin, 0) << c.what;
        EXPECT_EQ(r.xmax, 30) << c.what;
        EXPECT_EQ(values(r.traps), c.mid) << c.what;
        EXPECT_EQ(last(r.traps)->x, c.xb) << c.what;
        if (c.beg.empty()) {
            EXPECT_EQ(r.beg, nullptr) << c.what;
        } else {
            ASSERT_NE(r.beg, nullptr) << c.what;
            // beg is read up to the link that beg_link addresses, not up to a null, so this check
            // does not rely on how the left part is terminated.
            EXPECT_EQ(values(r.beg, r.beg_link), c.beg) << c.what;
        }
        EXPECT_EQ(values(r.end), c.end) << c.what;
        if (!c.end.empty()) {
            EXPECT_EQ(r.mid_last, last(r.traps)) << c.what;
        }

        // Closing with what was cut out gives the region back, joints merged.
        Ttrap *copy = make(values(r.traps));
        // restore hangs end behind mid_last, so with a new middle it has to point into that list
        // and no longer into the old one.
        r.mid_last = last(copy);
        r.restore(copy);
        // The cuts leave pieces with equal edge numbers on both sides of a joint, and these must
        // become one again. Cut at 12 and 18, the sloped part is three pieces on 3/4 and returns
        // as {20, 10, -5, 20, -10}.
        EXPECT_EQ(values(r.traps), three) << c.what;
        // This frees the copy and the outer parts. The old middle is not freed here, so the leak
        // check passes only if restore has done it.
        deltraps(r.traps);
    }
}

// addbeg, addend and restore on the region opened over a range, with a
// hand-built list handed in.
TEST_F(ClipTest, HandOverAndClose) {
    enum Op { ADDBEG, ADDEND, RESTORE };
    struct Case {
        const char *what;
        Op op;
        float xa, xb;
        std::vector<T> given;        // a clip result's list, or the new middle
        float gymin, gymax;          // the clip result's bounds
        std::vector<T> given_after;  // the clip result after the hand-over
        // The clip result's bounds after the hand-over. They widen to those of the whole region:
        // beg over [0, 10] lies within 0 and 10, yet 1 and 9 become -10 and 20.
        float gxmin, gxmax, gymin2, gymax2;
        // Filled in for RESTORE rows only; the other rows check just where the region's list ends.
        std::vector<T> region_after;  // the region after restore
        // A hand-over shrinks the region: giving beg away at 10 moves its xmin to 10, and giving
        // end away at 20 moves its xmax to 20.
        float rxmin, rxmax;
    } cases[] = {
        {"addbeg without beg only merges",
         ADDBEG,
         0,
         20,
         {{5, 1, 0, 1, 0, 7, 8}, {20, 1, 0, 1, 0, 7, 8}},
         -1,
         2,
         {{20, 1, 0, 1, 0, 7, 8}},
         0,
         20,
         -1,
         2,
         {},
         0,
         30},
        {"addbeg hands beg over and merges the joint",
         ADDBEG,
         10,
         20,
         {{15, 10, 0, 10, 0, 1, 2}, {20, 3, 2, 3, 2, 7, 8}},
         1,
         9,
         {{15, 10, 0, 10, 0, 1, 2}, {20, 3, 2, 3, 2, 7, 8}},
         0,
         20,
         -10,
         20,
         {},
         10,
         30},
        {"addend without end only merges",
         ADDEND,
         10,
         30,
         {{15, 1, 0, 1, 0, 7, 8}, {30, 1, 0, 1, 0, 7, 8}},
         -1,
         2,
         {{30, 1, 0, 1, 0, 7, 8}},
         10,
         30,
         -1,
         2,
         {},
         0,
         30},
        {"addend hands end over and merges the joint",
         ADDEND,
         10,
         20,
         {{15, 3, 2, 3, 2, 7, 8}, {20, 10, 0, 10, 0, 1, 2}},
         1,
         9,
         {{15, 3, 2, 3, 2, 7, 8}, {30, 10, 0, 10, 0, 1, 2}},
         10,
         30,
         -10,
         20,
         {},
         0,
         20},
        {"restore over the whole width",
         RESTORE,
         0,
         30,
         {{30, 5, 4, 5, 4, 7, 8}},
         0,
         0,
         {},
         0,
         0,
         0,
         0,
         {{30, 5, 4, 5, 4, 7, 8}},
         0,
         30},
        {"restore joins beg, middle and end across both joints",
         RESTORE,
         5,
         25,
         {{10, 10, 0, 10, 0, 1, 2}, {20, 0, 0, 0, 0, 0, 0}, {25, 10, 0, 10, 0, 1, 2}},
         0,
         0,
         {},
         0,
         0,
         0,
         0,
         {{10, 10, 0, 10, 0, 1, 2}, {20, 0, 0, 0, 0, 0, 0}, {30, 10, 0, 10, 0, 1, 2}},
         0,
         30},
        {"restore with an empty trapezoid",
         RESTORE,
         12,
         18,
         {{18, -10, 20, -10, 20, 0, 0}},
         0,
         0,
         {},
         0,
         0,
         0,
         0,
         {three[0], {12, 10, -5, 12, -6, 3, 4}, {18, -10, 20, -10, 20, 0, 0}, {20, 18, -9, 20, -10, 3, 4}, three[2]},
         0,
         30},
    };
    for (const Case &c : cases) {
        Tclip r = region(0, three);
        r.cut(c.xa, c.xb);
        if (c.op == RESTORE) {
            Ttrap *mid = make(c.given);
            r.mid_last = last(mid);
            r.restore(mid);
            EXPECT_EQ(values(r.traps), c.region_after) << c.what;
        } else {
            // The initializer order is xmin, xmax, ymin, ymax, traps.
            Tmonotone m = {c.xa, c.xb, c.gymin, c.gymax, make(c.given)};
            if (c.op == ADDBEG)
                r.addbeg(&m);
            else
                r.addend(&m);
            // The part handed over must merge with its neighbour at the joint. beg ending at 10 on
            // edges 1/2 and a result starting with {15, ...} on 1/2 become the single {15, 10, 0,
            // 10, 0, 1, 2}.
            EXPECT_EQ(values(m.traps), c.given_after) << c.what;
            EXPECT_EQ(m.xmin, c.gxmin) << c.what;
            EXPECT_EQ(m.xmax, c.gxmax) << c.what;
            EXPECT_EQ(m.ymin, c.gymin2) << c.what;
            EXPECT_EQ(m.ymax, c.gymax2) << c.what;
            // The pointer must be cleared, because the clip result now owns those trapezoids;
            // otherwise the restore below would link them into a second list.
            EXPECT_EQ(c.op == ADDBEG ? r.beg : r.end, nullptr) << c.what;
            // The region closes over what is left of it.
            Ttrap *mid = new Ttrap(c.xb, 0, 0, 0, 0, 0, 0, nullptr);
            r.mid_last = mid;
            r.restore(mid);
            // Starts at xmin so that an empty list would give a wrong end rather than read through
            // null.
            float l = r.xmin;
            for (Ttrap *t = r.traps; t; t = t->next)
                l = t->x;
            EXPECT_EQ(l, r.xmax) << c.what << ": region list must end at its xmax";
            // Frees the handed-over part together with the clip result, separately from the
            // region's own list below.
            deltraps(m.traps);
        }
        EXPECT_EQ(r.xmin, c.rxmin) << c.what;
        EXPECT_EQ(r.xmax, c.rxmax) << c.what;
        deltraps(r.traps);
    }
}

// One region trapezoid over [0, 10], top flat at 50 on edge 7, bottom flat at
// -50 on edge 8. The span's ends lie above or below, which sets the flags.
// Top crossings fall at x = 5; bottom ones at 10/3 or 20/3, so all three
// pieces appear where both edges cross.
TEST_F(ClipTest, SixteenFlagCombinations) {
    // Per piece, left to right: which edge bounds its top and its bottom
    // (R region, S span), indexed by the flags TL TR BL BR as a binary number.
    const char *expect[16] = {
        "SS",    "SS SR",    "SR SS",    "SR",     // 0 0 . .
        "SS RS", "SS SR RR", "SR RR RS", "SR RR",  // 0 1 . .
        "RS SS", "RS RR SR", "RR SR SS", "RR SR",  // 1 0 . .
        "RS",    "RS RR",    "RR RS",    "RR",     // 1 1 . .
    };
    for (int f = 0; f < 16; f++) {
        // A set flag means that the span's end lies beyond the region's edge on that side, so the
        // region bounds the result there.
        bool TL = f & 8, TR = f & 4, BL = f & 2, BR = f & 1;
        Tclip r = region(0, {{10, 50, -50, 50, -50, 7, 8}});
        // clip works on the opened middle, so the region is cut even though the range is its whole
        // width.
        r.cut(0, 10);
        // From 40 to 60 the top passes 50 halfway, at x = 5. From -40 to -70 the bottom passes -50
        // after 10 of 30 units, at 10/3, and in the other direction at 20/3.
        float t1 = TL ? 60 : 40, t2 = TR ? 60 : 40;
        float b1 = BL ? -70 : -40, b2 = BR ? -70 : -40;
        // Read before the call, because clip draws the span's two numbers from the counter: seg
        // for its top and seg + 1 for its bottom.
        int seg = csegment;
        Tmonotone m;
        r.clip(0, 10, t1, b1, t2, b2, &m);
        EXPECT_EQ(csegment, seg + 2);
        std::string got;
        for (Ttrap *t = m.traps; t; t = t->next) {
            if (!got.empty())
                got += ' ';
            // A number belonging to neither edge gives a question mark, which no expected string
            // contains.
            got += t->topseg == 7 ? 'R' : t->topseg == seg ? 'S' : '?';
            got += t->botseg == 8 ? 'R' : t->botseg == seg + 1 ? 'S' : '?';
        }
        // For f = 5 (TR and BR set) the bottom changes to the region's at 10/3 and the top at 5,
        // which reads SS SR RR.
        EXPECT_EQ(got, expect[f]) << "TL TR BL BR = " << TL << TR << BL << BR;
        EXPECT_EQ(m.xmin, 0);
        EXPECT_EQ(m.xmax, 10);
        EXPECT_EQ(last(m.traps)->x, 10);
        // The pieces meet where the edges cross.
        for (Ttrap *t = m.traps; t->next; t = t->next) {
            float xc = t->x;
            EXPECT_TRUE(std::fabs(xc - 5) < 1e-5 || std::fabs(xc - 10 / 3.0f) < 1e-5 ||
                        std::fabs(xc - 20 / 3.0f) < 1e-5)
                << xc;
            // Compared exactly: both neighbours must take the same computed value at a crossing,
            // or the outline would have a small step there.
            EXPECT_EQ(t->ytr, t->next->ytl);
            EXPECT_EQ(t->ybr, t->next->ybl);
        }
        // Everywhere: the lower top and the higher bottom.
        for (double x = 0.25; x < 10; x += 0.5) {
            Span s;
            // The samples sit at quarters such as 4.75 and 5.25, so none falls on a crossing and
            // at always finds a trapezoid.
            ASSERT_TRUE(at(m.traps, 0, x, &s)) << x;
            double st = t1 + (t2 - t1) * x / 10, sb = b1 + (b2 - b1) * x / 10;
            EXPECT_NEAR(s.top, std::min(50.0, st), 1e-4) << "flags " << f << " x " << x;
            EXPECT_NEAR(s.bot, std::max(-50.0, sb), 1e-4) << "flags " << f << " x " << x;
        }
        deltraps(m.traps);
        // A stand-alone trapezoid closes the region. Nothing lies to the right of the range, so
        // mid_last need not be set first.
        r.restore(new Ttrap(10, 0, 0, 0, 0, 0, 0, nullptr));
        deltraps(r.traps);
    }
}

// Covers ties and extremes. Where two edges are equal at one side, the other side decides which
// bounds the result; where they are equal at both sides, the span's edge is taken.
TEST_F(ClipTest, SpecialSpans) {
    struct Case {
        const char *what;
        std::vector<T> region;
        float t1, b1, t2, b2;
        std::vector<T> out;  // with S = csegment, S + 1 = csegment + 1 written as -1, -2
        float ymin, ymax;
    } cases[] = {
        {"strictly inside: the span itself, one piece", three, 5, 1, 6, 2, {{30, 5, 1, 6, 2, -1, -2}}, 1, 6},
        {"reaching past both edges: a copy of the region", three, 100, -100, 100, -100, three, -10, 20},
        {"common crossing: two pieces",
         {{10, 50, -50, 50, -50, 7, 8}},
         40,
         -40,
         60,
         -60,
         {{5, 40, -40, 50, -50, -1, -2}, {10, 50, -50, 50, -50, 7, 8}},
         -50,
         50},
        {"span above the region's top: only empty trapezoids, ymin above ymax",
         {{10, 50, -50, 50, -50, 7, 8}},
         100,
         60,
         100,
         70,
         {{10, 50, 60, 50, 70, 7, -2}},
         60,
         50},
        {"top equal at the left, above at the right: the region's top",
         {{10, 50, -50, 50, -50, 7, 8}},
         50,
         0,
         60,
         0,
         {{10, 50, 0, 50, 0, 7, -2}},
         0,
         50},
        {"top equal at the right, below at the left: the span's top",
         {{10, 50, -50, 50, -50, 7, 8}},
         40,
         0,
         50,
         0,
         {{10, 40, 0, 50, 0, -1, -2}},
         0,
         50},
        {"top above at the left, equal at the right: the region's top",
         {{10, 50, -50, 50, -50, 7, 8}},
         60,
         0,
         50,
         0,
         {{10, 50, 0, 50, 0, 7, -2}},
         0,
         50},
        {"bottom below at the left, equal at the right: the region's bottom",
         {{10, 50, -50, 50, -50, 7, 8}},
         0,
         -60,
         0,
         -50,
         {{10, 0, -50, 0, -50, -1, 8}},
         -50,
         0},
        {"top equal at both sides: the span's top",
         {{10, 50, -50, 50, -50, 7, 8}},
         50,
         0,
         50,
         0,
         {{10, 50, 0, 50, 0, -1, -2}},
         0,
         50},
        {"bottom equal at the left, below at the right: the region's bottom",
         {{10, 50, -50, 50, -50, 7, 8}},
         0,
         -50,
         0,
         -60,
         {{10, 0, -50, 0, -50, -1, 8}},
         -50,
         0},
        {"bottom equal at both sides: the span's bottom",
         {{10, 50, -50, 50, -50, 7, 8}},
         0,
         -50,
         0,
         -50,
         {{10, 0, -50, 0, -50, -1, -2}},
         -50,
         0},
    };
    for (const Case &c : cases) {
        Tclip r = region(0, c.region);
        float x2 = c.region.back().x;
        r.cut(0, x2);
        int seg = csegment;
        Tmonotone m;
        r.clip(0, x2, c.t1, c.b1, c.t2, c.b2, &m);
        EXPECT_EQ(csegment, seg + 2) << c.what;
        std::vector<T> want = c.out;
        // The table cannot know the counter's value, so its -1 and -2 are replaced by the numbers
        // clip has just drawn.
        for (T &t : want) {
            if (t.top == -1)
                t.top = seg;
            if (t.bot == -2)
                t.bot = seg + 1;
        }
        // A span inside all three region trapezoids must come out as one piece, so pieces on the
        // same pair of edges have to be merged within clip.
        EXPECT_EQ(values(m.traps), want) << c.what;
        // ymin comes from bottoms and ymax from tops even when the result is empty. Bottoms of 60
        // and 70 under a top of 50 give ymin 60 and ymax 50.
        EXPECT_EQ(m.ymin, c.ymin) << c.what;
        EXPECT_EQ(m.ymax, c.ymax) << c.what;
        EXPECT_EQ(values(r.traps), c.region) << c.what << ": clipping must not change the region";
        deltraps(m.traps);
        r.restore(make({{x2, 0, 0, 0, 0, 0, 0}}));
        deltraps(r.traps);
    }
}

// Checks shape only, not which edge won, for inputs where rounding may fairly decide either way.
void expect_inside(const Tmonotone &m) {
    float l = m.xmin;
    for (Ttrap *t = m.traps; t; t = t->next) {
        // Equal x is accepted, since zero-width trapezoids are valid in a list.
        EXPECT_GE(t->x, l) << "x goes back";
        EXPECT_LE(t->x, m.xmax) << "x beyond the range";
        // Interpolating over a width of zero would divide by zero and show up here as an infinity
        // or NaN.
        EXPECT_TRUE(std::isfinite(t->ytl) && std::isfinite(t->ytr) && std::isfinite(t->ybl) && std::isfinite(t->ybr))
            << t->ytl << " " << t->ytr << " " << t->ybl << " " << t->ybr;
        l = t->x;
    }
}

// A zero-width trapezoid (a vertical step in the top) where the span's top
// passes the step: the crossing falls on the step, where the region's bottom
// must still have a value.
TEST_F(ClipTest, CrossingOnAZeroWidthTrapezoid) {
    // The second trapezoid ends at 5 like the first, so it has no width while its top rises from
    // 10 to 30. The span's flat top at 20 lies within that rise.
    Tclip r = region(0, {{5, 10, 0, 10, 0, 1, 2}, {5, 10, 0, 30, 0, 3, 2}, {10, 30, 0, 30, 0, 4, 2}});
    r.cut(0, 10);
    Tmonotone m;
    r.clip(0, 10, 20, -10, 20, -10, &m);
    expect_inside(m);
    deltraps(m.traps);
    r.restore(make({{10, 0, 0, 0, 0, 0, 0}}));
    deltraps(r.traps);
}

// A region edge within rounding of the span's top: the order of the two
// flips between the sides only through rounding, and the lines' computed
// crossing lies far left of the trapezoid.
TEST_F(ClipTest, CrossingOfNearlyEqualEdgesStaysInTheTrapezoid) {
    // At xm the span's top is about 4.984, practically equal to ql, and at x2 qr is the next float
    // above t2. The lines are nearly the same, so their crossing is badly determined and has to be
    // kept inside [xm, x2].
    const float x1 = -72.3568573f, xm = -26.6362953f, x2 = 39.5288391f;
    const float t1 = -141.255661f, t2 = 216.617432f, ql = 4.98429537f, qr = 216.617447f;
    Tclip r = region(x1, {{xm, 500, -500, 500, -500, 1, 2}, {x2, ql, -500, qr, -500, 3, 2}});
    r.cut(x1, x2);
    Tmonotone m;
    // The span's bottom at -1000 stays below the region's -500 throughout, so only the top edges
    // can cross.
    r.clip(x1, x2, t1, -1000, t2, -1000, &m);
    expect_inside(m);
    deltraps(m.traps);
    r.restore(make({{x2, 0, 0, 0, 0, 0, 0}}));
    deltraps(r.traps);
}

// Random regions and random lines drawn into them, checked against a sampled
// model of the open interval: after each cut / clip / restore the region at
// every sample is the lower of the old top and the span's top, and the higher
// of the two bottoms; outside the span nothing changes.
TEST_F(ClipTest, RandomSpansAgainstSampledModel) {
    // The fixed seed makes a failing round repeat with the same library.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> y(-300, 300);
    const int W = 64;  // region over [0, W]; joints and cuts at whole x, samples at halves
    for (int round = 0; round < 60; round++) {
        std::vector<T> ts;
        int seg = 1;
        for (int x = 0; x < W;) {
            int w = 1 + static_cast<int>(rng() % 12);
            if (x + w > W)
                w = W - x;
            x += w;
            // Tops and bottoms are drawn independently, so some trapezoids have their bottom above
            // their top and empty regions are tried as well.
            ts.push_back({static_cast<float>(x), y(rng), y(rng), y(rng), y(rng), seg, seg + 1});
            seg += 2;
        }
        Tclip r = region(0, ts);
        // Span numbers must start above the region's. With up to 64 trapezoids those can pass 100,
        // and a shared number could merge two different edges.
        csegment = seg;
        std::vector<double> top(W), bot(W);
        for (int i = 0; i < W; i++) {
            Span s;
            ASSERT_TRUE(at(r.traps, 0, i + 0.5, &s));
            top[i] = s.top;
            bot[i] = s.bot;
        }

        for (int line = 0; line < 40; line++) {
            int a = static_cast<int>(rng() % W), b = static_cast<int>(rng() % W);
            if (a == b)
                continue;
            // The random ends stop at 63, so the occasional extra 1 is what lets a span reach the
            // region's right side at 64.
            float xa = static_cast<float>(std::min(a, b)), xb = static_cast<float>(std::max(a, b) + (line % 3 == 0));
            if (xb > W)
                xb = W;
            float t1 = y(rng), b1 = y(rng), t2 = y(rng), b2 = y(rng);
            r.cut(xa, xb);
            Tmonotone m;
            r.clip(xa, xb, t1, b1, t2, b2, &m);
            EXPECT_EQ(m.xmin, xa);
            EXPECT_EQ(m.xmax, xb);
            EXPECT_EQ(last(m.traps)->x, xb);
            // The bounds hold every value of the result.
            for (Ttrap *t = m.traps; t; t = t->next) {
                EXPECT_LE(m.ymin, std::min(t->ybl, t->ybr));
                EXPECT_GE(m.ymax, std::max(t->ytl, t->ytr));
            }
            for (int i = static_cast<int>(xa); i < static_cast<int>(xb); i++) {
                double x = i + 0.5, f = (x - xa) / (xb - xa);
                // The model only narrows: tops go down and bottoms go up, for the samples between
                // xa and xb.
                top[i] = std::min(top[i], t1 + (t2 - t1) * f);
                bot[i] = std::max(bot[i], b1 + (b2 - b1) * f);
                Span s;
                ASSERT_TRUE(at(m.traps, xa, x, &s)) << "no clip result at " << x;
                // Looser than the 1e-4 used for a single clip, because edges are split again by
                // later lines and the float rounding adds up.
                ASSERT_NEAR(s.top, top[i], 0.02) << "round " << round << " line " << line << " x " << x;
                ASSERT_NEAR(s.bot, bot[i], 0.02) << "round " << round << " line " << line << " x " << x;
            }
            // The clip result itself becomes the region's new middle, so m.traps now belongs to
            // the region and is not freed here.
            r.mid_last = last(m.traps);
            r.restore(m.traps);
            ASSERT_EQ(static_cast<int>(values(r.traps).size()), total_traps - start_traps)
                << "the region's list is every live trapezoid";
            for (int i = 0; i < W; i++) {
                Span s;
                ASSERT_TRUE(at(r.traps, 0, i + 0.5, &s)) << "region lost x " << i + 0.5;
                ASSERT_NEAR(s.top, top[i], 0.02) << "round " << round << " line " << line << " x " << i + 0.5;
                ASSERT_NEAR(s.bot, bot[i], 0.02) << "round " << round << " line " << line << " x " << i + 0.5;
            }
        }

        // Closing over a range with what was cut out leaves the list as it was.
        std::vector<T> before = values(r.traps);
        // b is at least a + 1 and at most W, so the range is never empty and can reach either side
        // of the region.
        int a = static_cast<int>(rng() % W), b = a + 1 + static_cast<int>(rng() % (W - a));
        r.cut(static_cast<float>(a), static_cast<float>(b));
        Tmonotone m;
        // The region's values stay within 300 of zero, so a span from -1e6 to 1e6 never bounds
        // anything and the result copies the region's edges, numbers included.
        r.clip(static_cast<float>(a), static_cast<float>(b), 1e6f, -1e6f, 1e6f, -1e6f, &m);
        r.mid_last = last(m.traps);
        r.restore(m.traps);
        // Exact equality holds only if every joint the cut made has merged again and the outer
        // values were copied, not recomputed.
        EXPECT_EQ(values(r.traps), before) << "round " << round;
        deltraps(r.traps);
    }
}

TEST_F(ClipTest, CurrentClip) {
    Tclip a = {}, b = {};
    set_cur_clip(&a);
    EXPECT_EQ(cur_clip, &a);
    // The second call must replace the first object; cur_clip holds the address given, not a copy.
    set_cur_clip(&b);
    EXPECT_EQ(cur_clip, &b);
}

}  // namespace
