#include "screen_fit.h"

#include <algorithm>
#include <cstdint>

namespace spoolwave {
namespace {

// How far `point` lies from `rect`, squared: 0 inside it.
std::int64_t distanceSquared(const wxPoint& point, const wxRect& rect) {
    const std::int64_t dx = std::max({rect.GetLeft() - point.x, 0, point.x - rect.GetRight()});
    const std::int64_t dy = std::max({rect.GetTop() - point.y, 0, point.y - rect.GetBottom()});
    return dx * dx + dy * dy;
}

// The first coordinate from which `length` fits within [start, start + room),
// nearest to `wanted`.
int fitted(int wanted, int length, int start, int room) {
    return std::max(start, std::min(wanted, start + room - length));
}

}  // namespace

wxPoint keptOnScreen(const wxPoint& topLeft, const wxSize& size, const std::vector<ScreenArea>& screens) {
    if (screens.empty())
        return topLeft;
    const auto nearest = std::min_element(screens.begin(), screens.end(), [&](const ScreenArea& a, const ScreenArea& b) {
        return distanceSquared(topLeft, a.whole) < distanceSquared(topLeft, b.whole);
    });
    const wxRect& work = nearest->work;
    return {fitted(topLeft.x, size.x, work.x, work.width), fitted(topLeft.y, size.y, work.y, work.height)};
}

}  // namespace spoolwave
