// What the canvas's lines must paint, decided pixel by pixel from the definitions alone, for any
// int end points and pen width: the oracle of the line tests and of the line fuzzer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace mxq::testing {

__extension__ using Int128 = __int128;

enum class Verdict { kPainted, kClear, kBorderline };

// A thin line paints step k of n = max(|dx|, |dy|), for 0 <= k < n, at
// (x0 + sx * (2k|dx| + n) div 2n, y0 + sy * (2k|dy| + n) div 2n). Along the major axis step k
// is k pixels from the start, so only one step can land on the pixel.
inline bool ThinLinePaints(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x,
                           std::int64_t y) {
  const std::int64_t dx = std::llabs(x1 - x0);
  const std::int64_t dy = std::llabs(y1 - y0);
  const std::int64_t sx = x1 < x0 ? -1 : 1;
  const std::int64_t sy = y1 < y0 ? -1 : 1;
  const std::int64_t n = std::max(dx, dy);
  if (n == 0) return false;
  const std::int64_t k = dx >= dy ? (x - x0) * sx : (y - y0) * sy;
  if (k < 0 || k >= n) return false;
  const auto at = [&](std::int64_t origin, std::int64_t sign, std::int64_t d) {
    return static_cast<Int128>(origin) + sign * ((2 * static_cast<Int128>(k) * d + n) / (2 * static_cast<Int128>(n)));
  };
  return at(x0, sx, dx) == x && at(y0, sy, dy) == y;
}

// A wide pen paints the pixels whose centres lie within width / 2 of the segment between the end
// points, shifted by half a pixel for an odd width. Pixels within a hair of that boundary are
// borderline: rounding may put them either side.
inline Verdict WideLinePaints(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int width,
                              std::int64_t x, std::int64_t y) {
  using Real = long double;
  const Real offset = width % 2 == 1 ? 0.5L : 0.0L;
  const Real ax = x0 + offset, ay = y0 + offset;
  const Real dx = static_cast<Real>(x1 - x0), dy = static_cast<Real>(y1 - y0);
  const Real px = x + 0.5L - ax, py = y + 0.5L - ay;
  const Real length2 = dx * dx + dy * dy;
  const Real t = length2 == 0 ? 0 : std::clamp((px * dx + py * dy) / length2, Real{0}, Real{1});
  const Real distance = std::hypot(px - t * dx, py - t * dy);
  const Real radius = width / 2.0L;
  const Real hair = 1e-4L;
  if (distance < radius - hair) return Verdict::kPainted;
  if (distance > radius + hair) return Verdict::kClear;
  return Verdict::kBorderline;
}

}  // namespace mxq::testing
