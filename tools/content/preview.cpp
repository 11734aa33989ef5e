#include "preview.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sg::content {

namespace {

struct Projected {
    double sx, sy, sz;
};

Projected project(const std::array<int, 4>& v, const PreviewView& pv) {
    double cy = std::cos(2 * PI * pv.rot_y), sy = std::sin(2 * PI * pv.rot_y);
    double cx = std::cos(2 * PI * pv.rot_x), sx = std::sin(2 * PI * pv.rot_x);
    double cz = std::cos(2 * PI * pv.rot_z), sz = std::sin(2 * PI * pv.rot_z);
    double px = v[0], py = v[1], pz = v[2];
    double x1 = px * cy - pz * sy, z1 = pz * cy + px * sy;
    double y2 = py * cx - z1 * sx, z2 = z1 * cx + py * sx;
    double x3 = x1 * cz - y2 * sz, y3 = x1 * sz + y2 * cz;
    double d = std::max(pv.view_distance - z2, 5.0);
    return {pv.scale * x3 / d + pv.centre_x, pv.scale * y3 / (1.2 * d) + pv.centre_y, pv.scale * z2 / d};
}

}  // namespace

void draw_object_preview(const Object3DRecord& obj, const PreviewView& view, int colour_base,
                         std::vector<uint8_t>& frame, int width, int height) {
    bool normals = obj.vertex_count % 2 == 0 && obj.faces.size() > 0 &&
                   std::all_of(obj.faces.begin(), obj.faces.end(), [&](const auto& f) {
                       return f[0] < obj.vertex_count / 2 && f[1] < obj.vertex_count / 2 && f[2] < obj.vertex_count / 2;
                   });
    std::vector<Projected> p;
    for (const auto& v : obj.vertices) p.push_back(project(v, view));
    std::vector<double> shade(p.size(), 25);
    if (normals) {
        int half = obj.vertex_count / 2;
        for (int i = 0; i < half; ++i) {
            const Projected& n = p[static_cast<size_t>(half + i)];
            double nx = n.sx - 160, ny = n.sy - 100, nz = n.sz;
            double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            double w = len > 0 ? (ny * 10 - nz * 40) * 65536 / (len * 41) : 0;
            double aux = w < 0 ? 8 : w / 160 + 8;
            shade[static_cast<size_t>(i)] = aux * 31 / 256;
        }
    }
    std::vector<size_t> kept;
    for (size_t f = 0; f < obj.faces.size(); ++f) {
        const auto& c = obj.faces[f];
        const Projected &a = p[static_cast<size_t>(c[0])], &b = p[static_cast<size_t>(c[1])],
                        &d = p[static_cast<size_t>(c[2])];
        if ((a.sx - b.sx) * (d.sy - b.sy) - (d.sx - b.sx) * (a.sy - b.sy) >= 0) kept.push_back(f);
    }
    auto key = [&](size_t f) {
        const auto& c = obj.faces[f];
        return p[static_cast<size_t>(c[0])].sz + p[static_cast<size_t>(c[1])].sz + p[static_cast<size_t>(c[2])].sz;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    for (size_t f : kept) {
        const auto& c = obj.faces[f];
        Projected q[3];
        double s[3];
        for (int k = 0; k < 3; ++k) {
            q[k] = p[static_cast<size_t>(c[static_cast<size_t>(k)])];
            s[k] = shade[static_cast<size_t>(c[static_cast<size_t>(k)])];
        }
        if (!normals) {
            Vec3 e1{q[1].sx - q[0].sx, q[1].sy - q[0].sy, q[1].sz - q[0].sz};
            Vec3 e2{q[2].sx - q[0].sx, q[2].sy - q[0].sy, q[2].sz - q[0].sz};
            Vec3 n = normalize(cross(e1, e2));
            double lit = std::max(0.0, dot(n, normalize(Vec3{0, 10, -40})));
            s[0] = s[1] = s[2] = 4 + 46 * lit;
        }
        double area = (q[1].sx - q[0].sx) * (q[2].sy - q[0].sy) - (q[2].sx - q[0].sx) * (q[1].sy - q[0].sy);
        if (std::fabs(area) < 1e-9) continue;
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({q[0].sx, q[1].sx, q[2].sx}))));
        int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({q[0].sx, q[1].sx, q[2].sx}))));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({q[0].sy, q[1].sy, q[2].sy}))));
        int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({q[0].sy, q[1].sy, q[2].sy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double w0 = ((q[1].sx - px) * (q[2].sy - py) - (q[2].sx - px) * (q[1].sy - py)) / area;
                double w1 = ((q[2].sx - px) * (q[0].sy - py) - (q[0].sx - px) * (q[2].sy - py)) / area;
                double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                double sh = w0 * s[0] + w1 * s[1] + w2 * s[2];
                frame[static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(colour_base + std::clamp(static_cast<int>(sh), 0, 63));
            }
    }
}

}  // namespace sg::content
