#include "platform/WindowRegion.h"

#include <cmath>

ClientRegion clientRegionOf(double outerWidth, double outerHeight, double clientWidth, double clientHeight,
                            double twipsPerPixelX, double twipsPerPixelY)
{
    const auto whole = [](double v) { return int(std::lround(v)); };
    const int border = whole((outerWidth - clientWidth) / 2 / twipsPerPixelX);
    ClientRegion r;
    r.left = border;
    r.top = whole((outerHeight - clientHeight) / twipsPerPixelY - border);
    r.right = whole(outerWidth / twipsPerPixelX - border);
    r.bottom = whole(outerHeight / twipsPerPixelY - border);
    return r;
}
