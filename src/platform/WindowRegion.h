#pragma once

// The rectangle, in window coordinates and pixels, that shows only a window's client
// area: the outer size less the frame on the left, right and bottom and the frame plus
// caption bar on top. Sizes are in twips; twipsPerPixelX/Y convert them.
struct ClientRegion {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const ClientRegion&, const ClientRegion&) = default;
};

ClientRegion clientRegionOf(double outerWidth, double outerHeight, double clientWidth, double clientHeight,
                            double twipsPerPixelX, double twipsPerPixelY);
