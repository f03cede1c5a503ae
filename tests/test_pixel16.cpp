// The pair table gives exactly the per-pixel 16-bit conversion, for any row
// length and alignment, writes nothing past the row, and follows a new palette.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/pixel16.h"

namespace {

TEST(Pixel16, PairTableMatchesThePerPixelFormula) {
    std::mt19937 rng(3);
    std::vector<unsigned char> pal(768);
    for (int round = 0; round < 3; round++) {
        for (auto &c : pal)
            c = (unsigned char)rng();
        // A new palette must give a new table, not the one made for the last.
        const uint32_t *pairs = pixel_pairs(pal.data());
        for (int n : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 320, 321}) {
            for (int offset : {0, 1, 3}) {
                std::vector<unsigned char> src(n);
                for (auto &i : src)
                    i = (unsigned char)rng();
                std::vector<unsigned char> dst(2 * n + 8, 0xA5);
                convert16(dst.data() + offset, src.data(), n, pairs);
                for (int x = 0; x < n; x++) {
                    const unsigned char *e = &pal[3 * src[x]];
                    unsigned want = ((e[0] >> 3) << 11) | ((e[1] >> 3) << 6) | (e[2] >> 3);
                    unsigned got = dst[offset + 2 * x] | dst[offset + 2 * x + 1] << 8;
                    ASSERT_EQ(got, want) << "n " << n << " offset " << offset << " pixel " << x;
                }
                for (int g = 0; g < offset; g++)
                    ASSERT_EQ(dst[g], 0xA5);
                for (size_t g = offset + 2 * n; g < dst.size(); g++)
                    ASSERT_EQ(dst[g], 0xA5) << "write past the row, n " << n;
            }
        }
    }
}

}  // namespace
