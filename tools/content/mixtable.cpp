#include "mixtable.h"

#include "color.h"
#include "parallel.h"

namespace sg::content {

MixTarget mix_target(const Palette& pal, int h, int l, MixSpace space) {
    Rgb a = palette_srgb(pal, h), b = palette_srgb(pal, l);
    Rgb m = space == MixSpace::gamma ? (a + b) * 0.5
                                     : linear_to_srgb((srgb_to_linear(a) + srgb_to_linear(b)) * 0.5);
    return {m.x, m.y, m.z};
}

std::vector<uint8_t> make_mix_table(const Palette& pal, MixSpace space, int first, int last) {
    std::vector<Lab> lab(256);
    for (int i = 0; i < 256; ++i) lab[static_cast<size_t>(i)] = palette_oklab(pal, i);
    std::vector<uint8_t> table(65536);
    parallel_for(256, [&](int h) {
        for (int l = 0; l <= h; ++l) {
            MixTarget t = mix_target(pal, h, l, space);
            Lab want = srgb_to_oklab({t.r, t.g, t.b});
            int best = -1;
            double bd = 0;
            auto consider = [&](int i) {
                if (i < first || i > last) return;
                double d = oklab_distance_sq(want, lab[static_cast<size_t>(i)]);
                if (best < 0 || d < bd) {
                    bd = d;
                    best = i;
                }
            };
            consider(l);  // l <= h: ties go to the lower of the two, the same both ways
            consider(h);
            for (int i = 0; i < 256; ++i) consider(i);
            if (h == l && h >= first && h <= last) best = h;  // duplicates elsewhere must not win
            uint8_t v = static_cast<uint8_t>(best < 0 ? 0 : best);
            table[static_cast<size_t>(h) * 256 + static_cast<size_t>(l)] = v;
            table[static_cast<size_t>(l) * 256 + static_cast<size_t>(h)] = v;
        }
    });
    return table;
}

}  // namespace sg::content
