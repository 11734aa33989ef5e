// Text rendering with FreeType, for wordmarks and lettering.
//
// The lettering font is Quattrocento by Pablo Impallari and Igino Marini
// (Debian package fonts-quattrocento), licensed under the SIL Open Font
// License 1.1: it may be used to make pictures, which are not font software.
#pragma once

#include <string>
#include <vector>

namespace sg::content {

constexpr const char* LETTERING_FONT = SANDGLASS_LETTERING_FONT;  // found by the build

// A greyscale coverage map, 0..1, row-major.
struct Coverage {
    int width = 0, height = 0;
    std::vector<float> alpha;
    float at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
        return alpha[static_cast<size_t>(y) * width + x];
    }
};

struct TextStyle {
    double em_pixels = 64;      // nominal size (pixels per em, horizontally)
    double y_stretch = 1.0;     // vertical scale, for non-square pixels
    double embolden = 0;        // outline growth, in pixels
    double tracking = 0;        // extra space between letters, in pixels
};

// The text set on one line, cropped to its ink plus `margin` pixels on every
// side. Returns an empty map when the font cannot be loaded.
Coverage render_text(const std::string& font_path, const std::string& text, const TextStyle& style, int margin);

// Signed Euclidean distance (pixels) to the 0.5 contour of a coverage map:
// negative inside the ink. Exact distance transform (Felzenszwalb-
// Huttenlocher) on the thresholded map.
std::vector<float> signed_distance(const Coverage& c);

// Box-filtered reduction by an integer factor in each direction.
Coverage downsample(const Coverage& c, int fx, int fy);

}  // namespace sg::content
