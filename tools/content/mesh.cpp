#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace sg::content {

Mesh lathe(const std::vector<Vec2>& profile, int segments, double phase) {
    Mesh m;
    int rings = static_cast<int>(profile.size());
    for (int k = 0; k < rings; ++k)
        for (int s = 0; s < segments; ++s) {
            double a = phase + 2 * PI * s / segments;
            m.vertices.push_back({profile[static_cast<size_t>(k)].x * std::cos(a), profile[static_cast<size_t>(k)].y,
                                  profile[static_cast<size_t>(k)].x * std::sin(a)});
        }
    auto at = [&](int k, int s) { return k * segments + (s % segments); };
    for (int k = 0; k + 1 < rings; ++k)
        for (int s = 0; s < segments; ++s) {
            m.faces.push_back({at(k, s), at(k + 1, s), at(k + 1, s + 1)});
            m.faces.push_back({at(k, s), at(k + 1, s + 1), at(k, s + 1)});
        }
    for (int s = 1; s + 1 < segments; ++s) {
        m.faces.push_back({at(0, 0), at(0, s), at(0, s + 1)});
        m.faces.push_back({at(rings - 1, 0), at(rings - 1, s + 1), at(rings - 1, s)});
    }
    orient_outward(m);
    return m;
}

Mesh torus(int around, int tube, double ring_radius, double tube_radius, double tube_height, double tube_phase) {
    Mesh m;
    for (int i = 0; i < around; ++i) {
        double a = 2 * PI * i / around;
        for (int j = 0; j < tube; ++j) {
            double b = tube_phase + 2 * PI * j / tube;
            double r = ring_radius + tube_radius * std::cos(b);
            m.vertices.push_back({r * std::cos(a), tube_height * std::sin(b), r * std::sin(a)});
        }
    }
    auto at = [&](int i, int j) { return (i % around) * tube + (j % tube); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    orient_outward(m);
    return m;
}

std::vector<std::array<int, 3>> triangulate(const std::vector<Vec2>& poly) {
    int n = static_cast<int>(poly.size());
    double area = 0;
    for (int i = 0; i < n; ++i) area += cross(poly[static_cast<size_t>(i)], poly[static_cast<size_t>((i + 1) % n)]);
    double sign = area >= 0 ? 1 : -1;
    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) left[static_cast<size_t>(i)] = i;
    std::vector<std::array<int, 3>> out;
    auto P = [&](int i) { return poly[static_cast<size_t>(i)]; };
    while (left.size() > 3) {
        int m = static_cast<int>(left.size());
        int best = -1;
        double best_quality = -1;
        // Of all ears, clip the one whose smallest angle is largest, which
        // avoids slivers and is independent of the starting point.
        for (int e = 0; e < m; ++e) {
            int a = left[static_cast<size_t>((e + m - 1) % m)], b = left[static_cast<size_t>(e)],
                c = left[static_cast<size_t>((e + 1) % m)];
            if (sign * cross(P(b) - P(a), P(c) - P(b)) <= 1e-12) continue;  // reflex or flat
            bool empty = true;
            for (int o = 0; o < m && empty; ++o) {
                int q = left[static_cast<size_t>(o)];
                if (q == a || q == b || q == c) continue;
                double d1 = sign * cross(P(b) - P(a), P(q) - P(a));
                double d2 = sign * cross(P(c) - P(b), P(q) - P(b));
                double d3 = sign * cross(P(a) - P(c), P(q) - P(c));
                if (d1 >= 0 && d2 >= 0 && d3 >= 0) empty = false;
            }
            if (!empty) continue;
            auto angle = [](Vec2 u, Vec2 v) {
                return std::acos(std::clamp(dot(u, v) / (length(u) * length(v)), -1.0, 1.0));
            };
            double q = std::min({angle(P(a) - P(b), P(c) - P(b)), angle(P(b) - P(a), P(c) - P(a)),
                                 angle(P(a) - P(c), P(b) - P(c))});
            if (q > best_quality + 1e-12) {
                best_quality = q;
                best = e;
            }
        }
        if (best < 0) best = 0;  // degenerate input: clip anyway so the count stays exact
        int a = left[static_cast<size_t>((best + m - 1) % m)], b = left[static_cast<size_t>(best)],
            c = left[static_cast<size_t>((best + 1) % m)];
        out.push_back({a, b, c});
        left.erase(left.begin() + best);
    }
    out.push_back({left[0], left[1], left[2]});
    return out;
}

Mesh extrude(const std::vector<Vec2>& outline, double z_front, double z_back) {
    Mesh m;
    int n = static_cast<int>(outline.size());
    for (const Vec2& p : outline) m.vertices.push_back({p.x, p.y, z_front});
    for (const Vec2& p : outline) m.vertices.push_back({p.x, p.y, z_back});
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        m.faces.push_back({i, j, n + j});
        m.faces.push_back({i, n + j, n + i});
    }
    for (const auto& t : triangulate(outline)) {
        m.faces.push_back({t[0], t[2], t[1]});
        m.faces.push_back({n + t[0], n + t[1], n + t[2]});
    }
    orient_outward(m);
    return m;
}

double signed_volume(const Mesh& m) {
    double v = 0;
    for (const auto& f : m.faces) {
        const Vec3& p0 = m.vertices[static_cast<size_t>(f[0])];
        const Vec3& p1 = m.vertices[static_cast<size_t>(f[1])];
        const Vec3& p2 = m.vertices[static_cast<size_t>(f[2])];
        v += dot(p0, cross(p2, p1));
    }
    return v / 6;
}

bool is_closed(const Mesh& m) {
    std::map<std::pair<int, int>, int> count;
    for (const auto& f : m.faces)
        for (int e = 0; e < 3; ++e) ++count[{f[static_cast<size_t>(e)], f[static_cast<size_t>((e + 1) % 3)]}];
    for (const auto& [edge, n] : count) {
        if (n != 1) return false;
        auto rev = count.find({edge.second, edge.first});
        if (rev == count.end() || rev->second != 1) return false;
    }
    return true;
}

void orient_outward(Mesh& m) {
    if (signed_volume(m) < 0)
        for (auto& f : m.faces) std::swap(f[1], f[2]);
}

Vec3 face_normal(const Mesh& m, size_t f) {
    const auto& t = m.faces[f];
    const Vec3& p0 = m.vertices[static_cast<size_t>(t[0])];
    return normalize(cross(m.vertices[static_cast<size_t>(t[2])] - p0, m.vertices[static_cast<size_t>(t[1])] - p0));
}

std::vector<Vec3> vertex_normals(const Mesh& m) {
    std::vector<Vec3> n(m.vertices.size());
    for (size_t f = 0; f < m.faces.size(); ++f) {
        Vec3 fn = face_normal(m, f);
        for (int c = 0; c < 3; ++c) {
            const auto& t = m.faces[f];
            Vec3 p = m.vertices[static_cast<size_t>(t[static_cast<size_t>(c)])];
            Vec3 u = normalize(m.vertices[static_cast<size_t>(t[static_cast<size_t>((c + 1) % 3)])] - p);
            Vec3 v = normalize(m.vertices[static_cast<size_t>(t[static_cast<size_t>((c + 2) % 3)])] - p);
            double angle = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
            n[static_cast<size_t>(t[static_cast<size_t>(c)])] += fn * angle;
        }
    }
    for (Vec3& v : n) v = normalize(v);
    return n;
}

void append(Mesh& to, const Mesh& piece) {
    const int base = static_cast<int>(to.vertices.size());
    to.vertices.insert(to.vertices.end(), piece.vertices.begin(), piece.vertices.end());
    for (auto f : piece.faces) to.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
}

void fit_radius(Mesh& m, double radius) {
    Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const Vec3& v : m.vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    Vec3 c = (lo + hi) * 0.5;
    double far = 0;
    for (Vec3& v : m.vertices) {
        v = v - c;
        far = std::max(far, length(v));
    }
    if (far > 0)
        for (Vec3& v : m.vertices) v = v * (radius / far);
}

namespace {

void put16(std::vector<uint8_t>& b, size_t at, int v) {
    uint16_t u = static_cast<uint16_t>(v);
    b[at] = static_cast<uint8_t>(u & 0xff);
    b[at + 1] = static_cast<uint8_t>(u >> 8);
}

int get16s(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

int round_coord(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::vector<uint8_t> encode_object3d(const Mesh& m, bool with_normals) {
    size_t faces = m.faces.size();
    size_t verts = m.vertices.size() * (with_normals ? 2 : 1);
    std::vector<uint8_t> b(OBJ_HEADER_BYTES + OBJ_RECORD_BYTES * (faces + verts), 0);
    put16(b, OBJ_FACE_COUNT, static_cast<int>(faces));
    put16(b, OBJ_VERTEX_COUNT, static_cast<int>(verts));
    size_t at = OBJ_HEADER_BYTES;
    for (const auto& f : m.faces) {
        for (int c = 0; c < 3; ++c) put16(b, at + 2 * static_cast<size_t>(c), f[static_cast<size_t>(c)]);
        at += OBJ_RECORD_BYTES;
    }
    for (const Vec3& v : m.vertices) {
        put16(b, at, round_coord(v.x));
        put16(b, at + 2, round_coord(v.y));
        put16(b, at + 4, round_coord(v.z));
        at += OBJ_RECORD_BYTES;
    }
    if (with_normals) {
        for (const Vec3& n : vertex_normals(m)) {
            put16(b, at, round_coord(-n.x * 127));
            put16(b, at + 2, round_coord(-n.y * 127));
            put16(b, at + 4, round_coord(-n.z * 127));
            at += OBJ_RECORD_BYTES;
        }
    }
    return b;
}

bool decode_object3d(const std::vector<uint8_t>& b, Object3DRecord& out) {
    if (b.size() < OBJ_HEADER_BYTES) return false;
    out.face_count = get16s(b, OBJ_FACE_COUNT) & 0xffff;
    out.vertex_count = get16s(b, OBJ_VERTEX_COUNT) & 0xffff;
    size_t need = OBJ_HEADER_BYTES + OBJ_RECORD_BYTES * (static_cast<size_t>(out.face_count) + out.vertex_count);
    if (b.size() < need) return false;
    out.faces.clear();
    out.vertices.clear();
    size_t at = OBJ_HEADER_BYTES;
    for (int f = 0; f < out.face_count; ++f, at += OBJ_RECORD_BYTES)
        out.faces.push_back({get16s(b, at) & 0xffff, get16s(b, at + 2) & 0xffff, get16s(b, at + 4) & 0xffff,
                             get16s(b, at + 6) & 0xffff});
    for (int v = 0; v < out.vertex_count; ++v, at += OBJ_RECORD_BYTES)
        out.vertices.push_back({get16s(b, at), get16s(b, at + 2), get16s(b, at + 4), get16s(b, at + 6)});
    return true;
}

}  // namespace sg::content
