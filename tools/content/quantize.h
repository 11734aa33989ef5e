// Palettes and mapping onto them: Wu's variance-cut quantizer refined by
// k-means, both in Oklab; an exact inverse colour map at DAC precision; and
// the dithers: Floyd-Steinberg (serpentine) for still pictures, ordered
// (Bayer) for animation frames and pictures that go through mix tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "color.h"
#include "video/palette.h"

namespace sg::content {

// Up to `count` representative sRGB colours of the given sRGB pixels, found by
// Wu's quantizer on a 32^3 Oklab histogram and `kmeans_passes` weighted
// k-means passes over the histogram cells. Fewer come back when the picture
// has fewer distinct colours.
std::vector<Rgb> quantize_colors(const std::vector<Rgb>& srgb_pixels, int count, int kmeans_passes = 6);

// A palette for a picture: entries [first, first + count) from quantize_colors,
// rounded to 6 bits with duplicates dropped (the rest of that range black);
// entries outside the range are taken from `base`.
Palette build_palette(const std::vector<Rgb>& srgb_pixels, int first, int count, const Palette& base = {});

// Nearest palette entry (Oklab distance) of every 6-bit colour: 64^3 cells,
// exact at DAC precision. Only indices whose `allowed` flag is set take part.
class InverseMap {
public:
    InverseMap(const Palette& pal, const std::array<bool, 256>& allowed);
    explicit InverseMap(const Palette& pal, int first = 0, int last = 255);
    uint8_t at6(int r6, int g6, int b6) const { return cells_[(static_cast<size_t>(r6) << 12) | (g6 << 6) | b6]; }
    uint8_t lookup(Rgb srgb) const;  // channels rounded to 6 bits, clamped
    const Palette& palette() const { return pal_; }

private:
    Palette pal_;
    std::vector<uint8_t> cells_;
};

// Floyd-Steinberg error diffusion in serpentine order, the error carried in
// sRGB and scaled by `strength` (1 = classic).
std::vector<uint8_t> dither_floyd_steinberg(const std::vector<Rgb>& srgb, int width, int height,
                                            const InverseMap& map, double strength = 1.0);
// The same with a choice of map per pixel (maps[which[i]]), so that areas of
// one ramp never borrow entries of another to pay back their error.
std::vector<uint8_t> dither_floyd_steinberg(const std::vector<Rgb>& srgb, int width, int height,
                                            const std::vector<const InverseMap*>& maps,
                                            const std::vector<uint8_t>& which, double strength = 1.0);

// Ordered dither: each pixel is offset by (threshold - 1/2) * amplitude per
// channel before the lookup, the threshold from a 16x16 Bayer matrix at the
// pixel's position, so a still area gives the same indices in every frame.
std::vector<uint8_t> dither_ordered(const std::vector<Rgb>& srgb, int width, int height,
                                    const InverseMap& map, double amplitude);

// The 16x16 Bayer threshold at (x, y), in (0, 1).
double bayer16(int x, int y);

}  // namespace sg::content
