#include "objects_interlace.h"

#include <cmath>

namespace sg::content {

namespace {

// Bounding radius in object units. At the part's projection (scale 350, eye
// 500 units away) this is about 150 pixels across: big, yet the first object
// starts wholly above its frame and the others wholly beside it.
constexpr double OBJECT_RADIUS = 110;

// The finale looks along the object's y axis (a quarter turn about the
// horizontal axis) with +z up the screen; each object is built so that this
// view shows its face.
void stand_for_finale(Mesh& m) {
    for (Vec3& v : m.vertices) v = rotate_x(v, PI / 2);
}

}  // namespace

Mesh hourglass_mesh() {
    // Two flared bulbs meeting at a narrow neck, with the frame plates as the
    // flat caps; rings from the top plate down (y grows downwards).
    std::vector<Vec2> profile = {{0.92, -1.0}, {0.80, -0.62}, {0.13, -0.09},
                                 {0.13, 0.09}, {0.80, 0.62},  {0.92, 1.0}};
    Mesh m = lathe(profile, 16, PI / 16);
    stand_for_finale(m);
    fit_radius(m, OBJECT_RADIUS);
    return m;
}

Mesh ring_mesh() {
    Mesh m = torus(19, 4, 0.78, 0.22, 0.22);
    fit_radius(m, OBJECT_RADIUS);
    return m;
}

Mesh star_mesh() {
    // Outline: 24 ray tips (long and short in turn) with valleys between
    // them, all at z = 0; a raised inner disc at z = +-h whose 24 corners sit
    // under the tips, so every ray is a ridge running from the disc to its tip.
    constexpr int RAYS = 24;
    constexpr double LONG_TIP = 1.0, SHORT_TIP = 0.74, VALLEY = 0.50, DISC = 0.38, RELIEF = 0.20;
    Mesh m;
    for (int j = 0; j < 2 * RAYS; ++j) {
        double a = 2 * PI * j / (2 * RAYS) - PI / 2;
        double r = (j % 2) ? VALLEY : ((j / 2) % 2 ? SHORT_TIP : LONG_TIP);
        m.vertices.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < RAYS; ++i) {
            double a = 2 * PI * i / RAYS - PI / 2;
            m.vertices.push_back({DISC * std::cos(a), DISC * std::sin(a), side ? -RELIEF : RELIEF});
        }
    auto O = [&](int j) { return ((j % (2 * RAYS)) + 2 * RAYS) % (2 * RAYS); };
    auto I = [&](int side, int i) { return 2 * RAYS + side * RAYS + ((i % RAYS) + RAYS) % RAYS; };
    for (int side = 0; side < 2; ++side) {
        auto tri = [&](int a, int b, int c) {
            if (side == 0)
                m.faces.push_back({a, b, c});
            else
                m.faces.push_back({a, c, b});
        };
        for (int i = 0; i < RAYS; ++i) {
            tri(I(side, i), O(2 * i - 1), O(2 * i));
            tri(I(side, i), O(2 * i), O(2 * i + 1));
            tri(I(side, i), O(2 * i + 1), I(side, i + 1));
        }
        for (int k = 1; k + 1 < RAYS; ++k) tri(I(side, 0), I(side, k), I(side, k + 1));
    }
    orient_outward(m);
    stand_for_finale(m);
    fit_radius(m, OBJECT_RADIUS);
    return m;
}

std::vector<uint8_t> make_hourglass_object() { return encode_object3d(hourglass_mesh(), true); }
std::vector<uint8_t> make_ring_object() { return encode_object3d(ring_mesh(), true); }
std::vector<uint8_t> make_star_object() { return encode_object3d(star_mesh(), true); }

}  // namespace sg::content
