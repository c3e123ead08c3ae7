// The driver's square root, tried as the pure function it is against the
// inequality that defines it: g >= 1 with g(g-1) <= n < g(g+1).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/lines/arc.h"

namespace vuv::test {
namespace {

using lines::int_sqrt;

// The answer is right for n when it satisfies the defining inequality.
::testing::AssertionResult is_rounded_root(uint32_t n) {
    const uint64_t g = int_sqrt(n);
    if (g >= 1 && g * (g - 1) <= n && n < g * (g + 1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "int_sqrt(" << n << ") = " << g;
}

TEST(int_sqrt, every_value_below_two_to_the_twenty_one) {
    // Covers each start value of the iteration and every change between them
    // (0x40, 0x400, 0x4000, 0x8000 as a signed word, 65536).
    for (uint32_t n = 0; n < (1u << 21); ++n) ASSERT_TRUE(is_rounded_root(n));
}

TEST(int_sqrt, boundaries_of_every_root_up_to_the_domain_end) {
    // k(k+1) rounds up to k+1, k(k+1) - 1 stays at k: the halves of the
    // rounding, for every k whose products stay inside the 16-bit iteration.
    for (uint64_t k = 1; k < 32768; ++k) {
        const uint64_t p = k * (k + 1);
        for (uint64_t n : {k * k, p - 1, p, k * k + k / 2}) {
            if (n >= 32767ull * 32768ull) continue;
            ASSERT_TRUE(is_rounded_root(static_cast<uint32_t>(n)));
        }
    }
    EXPECT_EQ(int_sqrt(0), 1);
    EXPECT_EQ(int_sqrt(1), 1);
    EXPECT_EQ(int_sqrt(2), 2);   // 1 * 2 rounds up
    EXPECT_EQ(int_sqrt(6), 3);
    EXPECT_EQ(int_sqrt(32767u * 32768u - 1), 32767);
}

TEST(int_sqrt, beyond_the_domain_it_stays_exact_and_ends) {
    // Squared distances of far direction points reach 2^31 and more; the
    // answer must still be the rounded root, capped only where it no
    // longer fits a word.
    const std::vector<uint32_t> far = {32767u * 32768u, 32768u * 32769u - 1, 32768u * 32769u,
                                       0x80000000u, 2u * 32768u * 32768u, 0xFFFE0001u,
                                       65535u * 65536u - 1};
    for (uint32_t n : far) EXPECT_TRUE(is_rounded_root(n));
    for (uint64_t n = 32767ull * 32768ull; n < 0xFFFF0000ull; n += 7919ull * 1021ull)
        ASSERT_TRUE(is_rounded_root(static_cast<uint32_t>(n)));
    EXPECT_EQ(int_sqrt(0xFFFFFFFFu), 0xFFFF);
    EXPECT_EQ(int_sqrt(65535u * 65536u), 0xFFFF);
}

TEST(ray_point, rounds_halves_away_from_zero_and_keeps_the_sign) {
    struct row { int16_t v, rad; uint16_t len; int16_t want; };
    const row rows[] = {
        {-10, 3, 10, -3},   // the ray straight up meets r = 3 at y = -3
        {5, 3, 10, 2},      // 1.5 rounds away from zero
        {-5, 3, 10, -2},
        {4, 3, 10, 1},      // 1.2
        {0, 7, 1, 0},       // a direction point at the centre
        {32767, 32767, 32767, 32767},
        {-32768, 100, 32768, -100},
    };
    for (const row& r : rows)
        EXPECT_EQ(lines::ray_point(r.v, r.rad, r.len), r.want) << r.v << " " << r.rad << " " << r.len;
}

} // namespace
} // namespace vuv::test
