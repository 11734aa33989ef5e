#include "color.h"

#include <algorithm>
#include <cmath>

namespace sg::content {

double srgb_to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double v) {
    if (v <= 0) return 0;
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

Rgb srgb_to_linear(Rgb c) { return {srgb_to_linear(c.x), srgb_to_linear(c.y), srgb_to_linear(c.z)}; }
Rgb linear_to_srgb(Rgb c) { return {linear_to_srgb(c.x), linear_to_srgb(c.y), linear_to_srgb(c.z)}; }

Lab linear_to_oklab(Rgb c) {
    double l = 0.4122214708 * c.x + 0.5363325363 * c.y + 0.0514459929 * c.z;
    double m = 0.2119034982 * c.x + 0.6806995451 * c.y + 0.1073969566 * c.z;
    double s = 0.0883024619 * c.x + 0.2817188376 * c.y + 0.6299787005 * c.z;
    l = std::cbrt(l);
    m = std::cbrt(m);
    s = std::cbrt(s);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb oklab_to_linear(Lab p) {
    double l = p.L + 0.3963377774 * p.a + 0.2158037573 * p.b;
    double m = p.L - 0.1055613458 * p.a - 0.0638541728 * p.b;
    double s = p.L - 0.0894841775 * p.a - 1.2914855480 * p.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

uint8_t to_dac6(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v * 63.0), 0L, 63L));
}

Rgb dac_to_srgb(const uint8_t rgb6[3]) {
    return {dac8(rgb6[0]) / 255.0, dac8(rgb6[1]) / 255.0, dac8(rgb6[2]) / 255.0};
}

Rgb palette_srgb(const Palette& pal, int index) { return dac_to_srgb(&pal[static_cast<size_t>(index) * 3]); }

Lab palette_oklab(const Palette& pal, int index) { return srgb_to_oklab(palette_srgb(pal, index)); }

Rgb palette_ramp_srgb(const Palette& pal, int first, int last, double t) {
    const double f = first + std::clamp(t, 0.0, 1.0) * (last - first);
    const int i = int(std::floor(f));
    if (i >= last) return palette_srgb(pal, last);
    return mix(palette_srgb(pal, i), palette_srgb(pal, i + 1), f - i);
}

}  // namespace sg::content
