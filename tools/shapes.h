// Plane geometry for drawing the art: points and signed depth fields.
//
// A depth field gives, for a point, its distance to a shape's edge: positive inside, negative
// outside. Shapes combine by max (union) and by min with a negated field (cutting one shape out
// of another); a shape's pixels are those whose centres have positive depth.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace assets {

struct Point {
  double x = 0;
  double y = 0;
};

inline Point operator+(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
inline Point operator*(double k, Point a) {
  return {k * a.x, k * a.y};
}
inline double Dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
inline double Length(Point a) {
  return std::sqrt(Dot(a, a));
}

// Depth in an axis-aligned box from (left, top) to (right, bottom) whose corners are rounded with
// `radius` (0 for square corners).
inline double BoxDepth(Point p, double left, double top, double right, double bottom,
                       double radius = 0) {
  const Point centre{(left + right) / 2, (top + bottom) / 2};
  const Point half{(right - left) / 2 - radius, (bottom - top) / 2 - radius};
  const Point q{std::abs(p.x - centre.x) - half.x, std::abs(p.y - centre.y) - half.y};
  const double outside = Length({std::max(q.x, 0.0), std::max(q.y, 0.0)});
  const double inside = std::min(std::max(q.x, q.y), 0.0);
  return radius - outside - inside;
}

// Exact depth in a simple polygon (vertices in either order): the distance to the nearest edge,
// signed by an even-odd crossing test.
inline double PolygonDepth(Point p, const std::vector<Point>& vertices) {
  double nearest = 1e30;
  bool inside = false;
  for (std::size_t i = 0, j = vertices.size() - 1; i < vertices.size(); j = i++) {
    const Point a = vertices[j];
    const Point b = vertices[i];
    const Point edge = b - a;
    const double t = std::clamp(Dot(p - a, edge) / Dot(edge, edge), 0.0, 1.0);
    nearest = std::min(nearest, Length(p - (a + t * edge)));
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * edge.x) {
      inside = !inside;
    }
  }
  return inside ? nearest : -nearest;
}

inline double Union(std::initializer_list<double> depths) {
  return std::max(depths);
}
inline double Subtract(double shape, double cut) {
  return std::min(shape, -cut);
}

}  // namespace assets
