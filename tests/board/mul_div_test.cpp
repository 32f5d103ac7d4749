// MulDiv's rounding, which every density's font and places follow.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>

#include "board/mul_div.h"

namespace board_test {
namespace {

// One parameterised test hands three integers to MulDiv and compares the returned quotient
// exactly. The table sets fractions on both sides of a half beside exact quotients, signs in
// different positions, and the two inputs that yield -1 in place of a quotient.
struct MulDivCase {
    std::int32_t a, b, c, result;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; otherwise a failing parameter is printed as raw bytes.
void PrintTo(const MulDivCase& c, std::ostream* os) { *os << c.a << "*" << c.b << "/" << c.c; }

class MulDivRounding : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivRounding, RoundsToNearestWithHalvesAwayFromZero) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(board::MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

// 3 * 1 / 2 is 1.5 and gives 2, while -1.5 gives -2. INT_MAX * 3 needs a 64-bit product before the
// division brings it back into range.
INSTANTIATE_TEST_SUITE_P(Cases, MulDivRounding,
                         ::testing::Values(MulDivCase{8, 96, 72, 11},           // 10.67
                                           MulDivCase{8, 120, 72, 13},          // 13.33
                                           MulDivCase{8, 144, 72, 16},          // exact
                                           MulDivCase{8, 108, 72, 12},          // exact
                                           MulDivCase{3, 1, 2, 2},              // 1.5
                                           MulDivCase{-3, 1, 2, -2},            // -1.5
                                           MulDivCase{3, 1, -2, -2},            // -1.5
                                           MulDivCase{-3, -1, -2, -2},          // -1.5
                                           MulDivCase{5, 1, 4, 1},              // 1.25
                                           MulDivCase{7, 1, 4, 2},              // 1.75
                                           MulDivCase{INT_MAX, 3, 3, INT_MAX},  // no 32-bit overflow inside
                                           MulDivCase{1, 1, 0, -1},             // a zero divisor gives -1
                                           // a result that does not fit 32 bits gives -1
                                           MulDivCase{INT_MAX, 2, 1, -1}));

}  // namespace
}  // namespace board_test
