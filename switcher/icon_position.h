// switcher/icon_position.h: where the minimised dialog draws its icon.
#pragma once

struct IconPosition {
    int x;
    int y;
};

// Centred in the client area, in signed arithmetic; the division truncates toward zero, so a client area
// narrower than the icon gives (20 - 32 + 1) / 2 = -5, not -6.
constexpr IconPosition CenteredIcon(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
