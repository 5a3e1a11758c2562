// tests/switcher/unit/icon_position_test.cpp: where the minimised dialog draws its icon.
#include <gtest/gtest.h>

#include "icon_position.h"

namespace {

// Each offset is (client - 32 + 1) / 2 in integer division: 37 gives 6 / 2 = 3, 36 gives 5 / 2 =
// 2, and 19 gives -12 / 2 = -6, so the icon starts outside a smaller client area.
TEST(CenteredIcon, RoundsHalfPixelsUpAndTruncatesNegativesTowardZero) {
    const struct {
        int clientWidth, clientHeight, x, y;
    } cases[] = {
        {37, 37, 3, 3},
        {36, 36, 2, 2},
        {32, 32, 0, 0},
        {20, 20, -5, -5},  // (20 - 32 + 1) / 2: -5, not -6
        {19, 31, -6, 0},
        {100, 40, 34, 4},
    };
    for (const auto& c : cases) {
        const IconPosition at = CenteredIcon(c.clientWidth, c.clientHeight, 32, 32);
        EXPECT_EQ(at.x, c.x) << "client width " << c.clientWidth;
        EXPECT_EQ(at.y, c.y) << "client height " << c.clientHeight;
    }
}

}  // namespace
