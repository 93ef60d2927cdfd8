#include "GamutMap.h"

#include <cmath>

#include "ColourSpaces.h"

namespace tbd {
namespace {

// Distances below this (in linear light, 0 to 1) are none: 8-bit colours a step apart differ
// by at least 3e-4.
constexpr double kFlat = 1e-6;
constexpr double kInside = 1e-7;
// Above this many distinct inks the hull's vertices are looked for first.
constexpr size_t kMaxCorners = 48;
constexpr size_t kLightnessSamples = 256;  // of the line from the darkest ink to the lightest
// A colour outside goes to the point of the hull nearest in linear light (least error as the
// eye averages dots) moved this share of the way to the one of its lightness and hue: the
// lightness-keeping point alone is off in light where the hull is narrow, the nearest alone
// shifts hue and lightness (measured by bench/quality.py: 0.28 keeps both errors at or below
// the peers' on the measured six-colour inks).
constexpr double kKeepLightness = 0.28;

using V = SLinearColour;

V Sub(const V& a, const V& b) { return {{a.c[0] - b.c[0], a.c[1] - b.c[1], a.c[2] - b.c[2]}}; }
V Add(const V& a, const V& b, double s) { return {{a.c[0] + s * b.c[0], a.c[1] + s * b.c[1], a.c[2] + s * b.c[2]}}; }
double Dot(const V& a, const V& b) { return a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2]; }
V Cross(const V& a, const V& b) {
    return {{a.c[1] * b.c[2] - a.c[2] * b.c[1], a.c[2] * b.c[0] - a.c[0] * b.c[2], a.c[0] * b.c[1] - a.c[1] * b.c[0]}};
}
double Length(const V& a) { return std::sqrt(Dot(a, a)); }
V Unit(const V& a) {
    const double l = Length(a);
    return {{a.c[0] / l, a.c[1] / l, a.c[2] / l}};
}

double Luminance(const V& p) { return 0.2126 * p.c[0] + 0.7152 * p.c[1] + 0.0722 * p.c[2]; }

V Lab(const V& p) {
    const SSpacePoint q = OklabOfLinear(p.c[0], p.c[1], p.c[2]);
    return {{q.c[0], q.c[1], q.c[2]}};
}

V LinearOfLab(const V& lab) {
    const double L = lab.c[0], a = lab.c[1], b = lab.c[2];
    const double l1 = L + 0.3963377774 * a + 0.2158037573 * b, m1 = L - 0.1055613458 * a - 0.0638541728 * b,
                 s1 = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
    return {{4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
             -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
             -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s}};
}

V LinearOf(SColour c) {
    const double* linear = LinearOfSrgb();
    return {{linear[c.r], linear[c.g], linear[c.b]}};
}

V Clamped(V p) {
    for (double& v : p.c) v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return p;
}

uint8_t ExtremeEntry(const SDevicePalette& palette, bool lightest) {
    uint8_t best = 0;
    for (uint32_t k = 1; k < palette.count; ++k) {
        const double y = Luminance(LinearOf(palette.measured[k])), b = Luminance(LinearOf(palette.measured[best]));
        if (lightest ? y > b : y < b) best = static_cast<uint8_t>(k);
    }
    return best;
}

}  // namespace

uint8_t DarkestEntry(const SDevicePalette& palette) { return ExtremeEntry(palette, false); }
uint8_t LightestEntry(const SDevicePalette& palette) { return ExtremeEntry(palette, true); }

void CInkHull::Build(const SColour* measured, uint32_t count) {
    std::vector<V> points;
    for (uint32_t k = 0; k < count; ++k) {
        const V p = LinearOf(measured[k]);
        bool seen = false;
        for (const V& q : points) seen = seen || Length(Sub(p, q)) < kFlat;
        if (!seen) points.push_back(p);
    }
    m_planes.clear();
    m_faces.clear();
    m_dark = m_light = points[0];
    for (const V& p : points) {
        if (Luminance(p) < Luminance(m_dark)) m_dark = p;
        if (Luminance(p) > Luminance(m_light)) m_light = p;
    }
    m_lightness.resize(kLightnessSamples + 1);
    for (size_t i = 0; i <= kLightnessSamples; ++i) {
        m_lightness[i] = Lab(Add(m_dark, Sub(m_light, m_dark), static_cast<double>(i) / kLightnessSamples)).c[0];
        if (i > 0 && m_lightness[i] < m_lightness[i - 1]) m_lightness[i] = m_lightness[i - 1];
    }
    // The span, one direction at a time: the farthest point from the origin, then from the
    // line, then from the plane.
    m_origin = points[0];
    auto farthest = [&](auto distance) {
        size_t best = 0;
        for (size_t i = 1; i < points.size(); ++i)
            if (distance(points[i]) > distance(points[best])) best = i;
        return best;
    };
    const V along = Sub(points[farthest([&](const V& p) { return Length(Sub(p, m_origin)); })], m_origin);
    m_dimension = 0;
    if (Length(along) < kFlat) return;
    m_axis = Unit(along);
    auto offLine = [&](const V& p) {
        const V d = Sub(p, m_origin);
        return Length(Add(d, m_axis, -Dot(d, m_axis)));
    };
    const V off = Sub(points[farthest(offLine)], m_origin);
    if (offLine(Add(m_origin, off, 1)) < kFlat) {
        m_dimension = 1;
        double lo = 0, hi = 0;
        for (const V& p : points) {
            const double t = Dot(Sub(p, m_origin), m_axis);
            lo = t < lo ? t : lo;
            hi = t > hi ? t : hi;
        }
        m_faces.push_back({Add(m_origin, m_axis, lo), Add(m_origin, m_axis, hi), Add(m_origin, m_axis, hi)});
        m_planes.push_back({{m_axis.c[0], m_axis.c[1], m_axis.c[2]}, Dot(m_axis, m_origin) + hi});
        m_planes.push_back({{-m_axis.c[0], -m_axis.c[1], -m_axis.c[2]}, -Dot(m_axis, m_origin) - lo});
        return;
    }
    m_normal = Unit(Cross(m_axis, off));
    auto offPlane = [&](const V& p) { return std::fabs(Dot(Sub(p, m_origin), m_normal)); };
    m_dimension = offPlane(points[farthest(offPlane)]) < kFlat ? 2 : 3;

    // Many inks: their hull's corners are those farthest along some direction.
    if (m_dimension == 3 && points.size() > kMaxCorners) {
        std::vector<V> corners;
        const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < 600 && corners.size() < kMaxCorners; ++i) {
            const double z = 1 - (i + 0.5) / 300.0, r = std::sqrt(1 - z * z);
            const V dir{{r * std::cos(golden * i), r * std::sin(golden * i), z}};
            const V p = points[farthest([&](const V& q) { return Dot(q, dir); })];
            bool seen = false;
            for (const V& q : corners) seen = seen || Length(Sub(p, q)) < kFlat;
            if (!seen) corners.push_back(p);
        }
        points = corners;
    }
    // A face is a plane through three inks (in a flat hull: a line through two, square to the
    // hull's plane) with every ink on one side of it.
    auto offer = [&](V n, const V& through) {
        if (Length(n) < kFlat * kFlat) return false;
        n = Unit(n);
        double d = Dot(n, through), above = 0, below = 0;
        for (const V& p : points) {
            const double s = Dot(n, p) - d;
            above = s > above ? s : above;
            below = s < below ? s : below;
        }
        if (above > kFlat && below < -kFlat) return false;
        if (above > kFlat) {
            for (double& v : n.c) v = -v;
            d = -d;
        }
        for (const SPlane& q : m_planes)
            if (std::fabs(q.d - d) < kFlat && std::fabs(q.n[0] - n.c[0]) < kFlat && std::fabs(q.n[1] - n.c[1]) < kFlat &&
                std::fabs(q.n[2] - n.c[2]) < kFlat)
                return true;
        m_planes.push_back({{n.c[0], n.c[1], n.c[2]}, d});
        return true;
    };
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const V e = Sub(points[j], points[i]);
            if (m_dimension == 2) {
                if (offer(Cross(e, m_normal), points[i])) m_faces.push_back({points[i], points[j], points[j]});
                continue;
            }
            for (size_t k = j + 1; k < n; ++k)
                if (offer(Cross(e, Sub(points[k], points[i])), points[i]))
                    m_faces.push_back({points[i], points[j], points[k]});
        }
}

bool CInkHull::Inside(const V& p) const {
    if (m_dimension < 3 && Length(Sub(p, Project(p))) > kInside) return false;
    for (const SPlane& q : m_planes)
        if (q.n[0] * p.c[0] + q.n[1] * p.c[1] + q.n[2] * p.c[2] > q.d + kInside) return false;
    return true;
}

V CInkHull::Project(V p) const {
    const V d = Sub(p, m_origin);
    switch (m_dimension) {
        case 0: return m_origin;
        case 1: return Add(m_origin, m_axis, Dot(d, m_axis));
        case 2: return Add(p, m_normal, -Dot(d, m_normal));
        default: return p;
    }
}

V CInkHull::Anchor(double lightness) const {
    // Oklab L rises along the line from the darkest ink to the lightest: its samples are
    // looked up and interpolated
    const std::vector<double>& l = m_lightness;
    if (lightness <= l.front()) return m_dark;
    if (lightness >= l.back()) return m_light;
    size_t lo = 0, hi = l.size() - 1;
    while (hi - lo > 1) (l[(lo + hi) / 2] <= lightness ? lo : hi) = (lo + hi) / 2;
    const double span = l[hi] - l[lo], part = span > 0 ? (lightness - l[lo]) / span : 0;
    return Add(m_dark, Sub(m_light, m_dark), (static_cast<double>(lo) + part) / static_cast<double>(l.size() - 1));
}

V CInkHull::Clip(const V& onto, double lightness) const {
    const V anchor = Anchor(lightness);
    const V from = Lab(anchor), towards = Sub(Lab(onto), from);
    // the path, straight in Oklab, is bent in linear light: it is kept in a flat hull's span
    auto at = [&](double s) { return Project(LinearOfLab(Add(from, towards, s))); };
    double lo = 0, hi = 1;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        (Inside(at(mid)) ? lo : hi) = mid;
    }
    return lo == 0 ? anchor : at(lo);
}

// The point of triangle abc nearest to p (Ericson, Real-Time Collision Detection, 5.1.5); a
// segment is the triangle abb.
V NearestOnTriangle(const V& p, const V& a, const V& b, const V& c) {
    const V ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const V bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, ab, d1 / (d1 - d3));
    const V cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return Add(b, Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double sum = va + vb + vc;
    if (!(sum > 0)) return a;  // a triangle with no area: its first corner will do
    return Add(Add(a, ab, vb / sum), ac, vc / sum);
}

V CInkHull::Nearest(const V& t) const {
    const V onto = Project(t);
    if (m_faces.empty() || Inside(onto)) return onto;
    // outside: on the hull's surface (in a flat hull its rim), on one of its faces
    V best = m_dark;
    double bestDistance = Dot(Sub(onto, best), Sub(onto, best));
    for (const SFace& f : m_faces) {
        const V q = NearestOnTriangle(onto, f.a, f.b, f.c), d = Sub(onto, q);
        if (Dot(d, d) < bestDistance) {
            bestDistance = Dot(d, d);
            best = q;
        }
    }
    return best;
}

V CInkHull::Map(V linear) const {
    const V onto = Project(linear);
    if (Inside(onto)) return Clamped(onto);
    // Both points lie in the hull, and so does their mix.
    const V nearest = Nearest(linear), kept = Clip(onto, Lab(linear).c[0]);
    return Clamped(Add(nearest, Sub(kept, nearest), kKeepLightness));
}

void CGamutTable::Build(const SColour* measured, uint32_t count) {
    m_hull.Build(measured, count);
    const uint16_t* linear16 = Linear16OfSrgb();
    for (int c = 0; c < 3; ++c) {
        low[c] = 65535;
        high[c] = 0;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t v[3] = {measured[k].r, measured[k].g, measured[k].b};
        for (int c = 0; c < 3; ++c) {
            low[c] = linear16[v[c]] < low[c] ? linear16[v[c]] : low[c];
            high[c] = linear16[v[c]] > high[c] ? linear16[v[c]] : high[c];
        }
    }
    // The nodes inside are their own place; those outside, the costly ones, are moved the
    // first time a colour near them is asked for, so that a picture pays only for its colours.
    const size_t nodes = size_t{kNodes} * kNodes * kNodes;
    m_nodes.reset(new std::atomic<uint64_t>[nodes]);
    std::vector<bool> same(nodes);
    const double* linear = LinearOfSrgb();
    for (uint32_t i = 0; i < kNodes; ++i)
        for (uint32_t j = 0; j < kNodes; ++j)
            for (uint32_t k = 0; k < kNodes; ++k) {
                const size_t node = (size_t{i} * kNodes + j) * kNodes + k;
                const V p{{linear[i * 8 > 255 ? 255 : i * 8], linear[j * 8 > 255 ? 255 : j * 8], linear[k * 8 > 255 ? 255 : k * 8]}};
                same[node] = m_hull.Inside(p);
                const uint64_t place = (uint64_t{k} << (2 * kLane) | uint64_t{j} << kLane | i) * 8 * 16;
                m_nodes[node].store(same[node] ? place : kUnknownNode, std::memory_order_relaxed);
            }
    // sRGB value x 16, then its light: exact on whole values, linear between them
    m_light.resize(size_t{256} * 16 + 1);
    for (uint32_t e = 0; e < m_light.size(); ++e) {
        const uint32_t whole16 = e >> 4, part = e & 15;
        const int32_t a = linear16[whole16 > 255 ? 255 : whole16], z = linear16[whole16 >= 255 ? 255 : whole16 + 1];
        m_light[e] = static_cast<uint16_t>(a + (((z - a) * static_cast<int32_t>(part) + 8) >> 4));
    }
    m_inside.assign(32 * 32 * 32 / 64, 0);
    whole = true;
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 32; ++j)
            for (uint32_t k = 0; k < 32; ++k) {
                bool all = true;
                for (size_t c : kCorners) all = all && same[(size_t{i} * kNodes + j) * kNodes + k + c];
                const uint32_t cell = (i * 32 + j) * 32 + k;
                if (all) m_inside[cell / 64] |= uint64_t{1} << (cell % 64);
                whole = whole && all;
            }
}

uint64_t CGamutTable::Moved(size_t node) const {
    // Threads may do this at once: each finds the same value.
    const uint32_t at[3] = {static_cast<uint32_t>(node / (kNodes * kNodes)), static_cast<uint32_t>(node / kNodes % kNodes),
                            static_cast<uint32_t>(node % kNodes)};
    const double* linear = LinearOfSrgb();
    V p;
    for (int c = 0; c < 3; ++c) p.c[c] = linear[at[c] * 8 > 255 ? 255 : at[c] * 8];
    const V q = m_hull.Map(p);
    // held as the node's place (the last one's is 256) plus the move, so that colours inside,
    // 255 too, come back exactly
    uint64_t lanes = 0;
    for (unsigned c = 0; c < 3; ++c) {
        const uint32_t place = at[c] * 8, colour = place > 255 ? 255 : place;
        const double moved = EncodedOfLinear(q.c[c]) * 255 - colour;
        lanes |= static_cast<uint64_t>(std::floor((place + moved) * 16 + 0.5)) << (kLane * c);
    }
    m_nodes[node].store(lanes, std::memory_order_relaxed);
    return lanes;
}

void CGamutTable::Move(size_t first) const {
    for (size_t c : kCorners)
        if (m_nodes[first + c].load(std::memory_order_relaxed) == kUnknownNode) Moved(first + c);
}

}  // namespace tbd
