// The canvas's line and fill rasterisers, and the raster's record of ink.
#include "core/raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace mxq {

namespace {

// The smallest k in [lo, hi] for which pred holds, given that pred is false and then true
// along the range; hi + 1 when it never holds.
template <typename Pred>
std::int64_t FirstTrue(std::int64_t lo, std::int64_t hi, Pred pred) {
  ++hi;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// Narrows [lo, hi] to the steps whose coordinate, monotone in the step, lies in [0, limit).
template <typename Coordinate>
void KeepInside(std::int64_t& lo, std::int64_t& hi, bool rising, std::int64_t limit, Coordinate at) {
  if (lo > hi) return;
  const std::int64_t a = lo;
  const std::int64_t b = hi;
  if (rising) {
    lo = FirstTrue(a, b, [&](std::int64_t k) { return at(k) >= 0; });
    hi = FirstTrue(a, b, [&](std::int64_t k) { return at(k) >= limit; }) - 1;
  } else {
    lo = FirstTrue(a, b, [&](std::int64_t k) { return at(k) < limit; });
    hi = FirstTrue(a, b, [&](std::int64_t k) { return at(k) < 0; }) - 1;
  }
}

// (2k|d| + n) div 2n and its remainder, the place of step k along an axis of a thin line, for
// 0 <= k < n and |d| <= n < 2^32: k|d| fits 64 bits unsigned where 2k|d| + n would not.
struct Step {
  std::int64_t quotient;
  std::int64_t remainder;
};

Step StepAt(std::int64_t k, std::int64_t d, std::int64_t n) {
  const std::uint64_t product = static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(d);
  const auto q = static_cast<std::int64_t>(product / static_cast<std::uint64_t>(n));
  const auto r = static_cast<std::int64_t>(product % static_cast<std::uint64_t>(n));
  // 2k|d| + n = 2qn + (2r + n), where n <= 2r + n < 3n.
  return 2 * r >= n ? Step{q + 1, 2 * r - n} : Step{q, 2 * r + n};
}

// The whole pixels from ceil(lo - 0.5) to floor(hi - 0.5), those whose centres lie in [lo, hi],
// cut to [0, count). Computed in double, so that no far coordinate overflows an int.
struct Span {
  int first;
  int last;  // inclusive; below first when the span is empty
};

Span PixelSpan(double lo, double hi, int count) {
  const double first = std::clamp(std::ceil(lo - 0.5), 0.0, static_cast<double>(count));
  const double last = std::clamp(std::floor(hi - 0.5), -1.0, count - 1.0);
  return {static_cast<int>(first), static_cast<int>(last)};
}

// Cuts the segment to the rectangle (Liang-Barsky); false when nothing of it is inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double xMin, double yMin, double xMax, double yMax) {
  const double dx = bx - ax;
  const double dy = by - ay;
  double t0 = 0.0;
  double t1 = 1.0;
  const auto clip = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!clip(-dx, ax - xMin) || !clip(dx, xMax - ax) || !clip(-dy, ay - yMin) || !clip(dy, yMax - ay)) {
    return false;
  }
  const double startX = ax;
  const double startY = ay;
  ax = startX + t0 * dx;
  ay = startY + t0 * dy;
  bx = startX + t1 * dx;
  by = startY + t1 * dy;
  return true;
}

// The points within radius of the segment from a to b: two discs at the ends and the band
// between them.
class Capsule {
 public:
  Capsule(double ax, double ay, double bx, double by, double radius)
      : ax_(ax),
        ay_(ay),
        bx_(bx),
        by_(by),
        dx_(bx - ax),
        dy_(by - ay),
        length2_(dx_ * dx_ + dy_ * dy_),
        reach_(radius * std::sqrt(length2_)),
        r2_(radius * radius) {}

  // Where the horizontal line at y crosses the capsule, from lo to hi; false where it does not.
  bool Across(double y, double& lo, double& hi) const {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    lo = kInfinity;
    hi = -kInfinity;
    Disc(ax_, ay_, y, lo, hi);
    Disc(bx_, by_, y, lo, hi);
    if (length2_ > 0.0) {
      // The band: 0 <= projection <= length2, |cross| <= reach, each linear in x - ax.
      double bandLo = -kInfinity;
      double bandHi = kInfinity;
      Limit(dx_, (y - ay_) * dy_, 0.0, length2_, bandLo, bandHi);
      Limit(dy_, -(y - ay_) * dx_, -reach_, reach_, bandLo, bandHi);
      if (bandLo <= bandHi) {
        lo = std::min(lo, ax_ + bandLo);
        hi = std::max(hi, ax_ + bandHi);
      }
    }
    return lo <= hi;
  }

 private:
  void Disc(double cx, double cy, double y, double& lo, double& hi) const {
    const double e = y - cy;
    const double s = r2_ - e * e;
    if (s < 0.0) return;
    const double h = std::sqrt(s);
    lo = std::min(lo, cx - h);
    hi = std::max(hi, cx + h);
  }
  // Narrows [bandLo, bandHi] to the t with min <= slope * t + constant <= max.
  static void Limit(double slope, double constant, double min, double max, double& bandLo, double& bandHi) {
    if (slope == 0.0) {
      if (constant < min || constant > max) bandLo = std::numeric_limits<double>::infinity();
      return;
    }
    double p = (min - constant) / slope;
    double q = (max - constant) / slope;
    if (p > q) std::swap(p, q);
    bandLo = std::max(bandLo, p);
    bandHi = std::min(bandHi, q);
  }

  double ax_, ay_, bx_, by_, dx_, dy_, length2_, reach_, r2_;
};

}  // namespace

void Raster::Resized(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  ink_.Clear();
  if (HasPixels()) ink_.Add(Bounds());
}

void Raster::Stroked(const Rect& area, Colour colour) {
  if (!ShowsBlack(colour)) ink_.Add(area);
}

void Raster::Fill(const Rect& rect, Colour colour) {
  const Rect area = rect.Intersected(Bounds());
  if (area.Empty()) return;
  if (ShowsBlack(colour) && ink_.AllWithin(area)) {
    // Everything outside the ink is black already: wiping the ink wipes the area.
    for (const Rect& ink : ink_.Rects()) {
      Paint(ink, colour);
      Stroked(ink, colour);
    }
    ink_.Clear();
    return;
  }
  Paint(area, colour);
  Stroked(area, colour);
}

Colour Canvas::Pixels(int x, int y) const {
  if (x < 0 || y < 0 || x >= raster_.Width() || y >= raster_.Height()) return kInvalidColour;
  return raster_.Read(x, y);
}

void Canvas::FillRect(const Rect& rect) { raster_.Fill(rect, brushColour_); }

void Canvas::LineTo(int x, int y) {
  if (raster_.HasPixels()) {
    if (penWidth_ <= 1) {
      ThinLine(penX_, penY_, x, y);
    } else {
      WideLine(penX_, penY_, x, y);
    }
  }
  MoveTo(x, y);
}

// Step k of n paints (x0 + sx * (2k|dx| + n) div 2n, y0 + sy * (2k|dy| + n) div 2n), which
// walks the major axis one pixel a step; step n, the end point, is not painted. The pixels go to
// the raster as runs along the major axis: rows of a flat line, columns of a steep one.
void Canvas::ThinLine(int x0, int y0, int x1, int y1) {
  const std::int64_t dx = std::llabs(std::int64_t{x1} - x0);
  const std::int64_t dy = std::llabs(std::int64_t{y1} - y0);
  const std::int64_t sx = x1 < x0 ? -1 : 1;
  const std::int64_t sy = y1 < y0 ? -1 : 1;
  const std::int64_t n = std::max(dx, dy);
  if (n == 0) return;
  const std::int64_t twoN = 2 * n;
  const auto xAt = [&](std::int64_t k) { return x0 + sx * StepAt(k, dx, n).quotient; };
  const auto yAt = [&](std::int64_t k) { return y0 + sy * StepAt(k, dy, n).quotient; };

  std::int64_t first = 0;
  std::int64_t last = n - 1;
  KeepInside(first, last, sx > 0, raster_.Width(), xAt);
  KeepInside(first, last, sy > 0, raster_.Height(), yAt);
  if (first > last) return;

  const Step stepX = StepAt(first, dx, n);
  const Step stepY = StepAt(first, dy, n);
  std::int64_t px = x0 + sx * stepX.quotient;
  std::int64_t py = y0 + sy * stepY.quotient;
  std::int64_t ex = stepX.remainder;  // below twoN, and so is ey: 2 * dx added stays in 64 bits
  std::int64_t ey = stepY.remainder;
  const bool flat = dx >= dy;
  const auto pixel = [&] {
    const auto x = static_cast<int>(px);
    const auto y = static_cast<int>(py);
    return Rect{x, y, x + 1, y + 1};
  };
  Rect run = pixel();
  Rect painted = run;
  for (std::int64_t k = first; k < last; ++k) {
    ex += 2 * dx;
    if (ex >= twoN) {
      ex -= twoN;
      px += sx;
    }
    ey += 2 * dy;
    if (ey >= twoN) {
      ey -= twoN;
      py += sy;
    }
    const Rect next = pixel();
    if (flat ? next.top == run.top : next.left == run.left) {
      run = run.United(next);
    } else {
      raster_.Paint(run, penColour_);
      run = next;
    }
    painted = painted.United(next);
  }
  raster_.Paint(run, penColour_);
  raster_.Stroked(painted, penColour_);
}

// Paints every pixel whose centre lies within width / 2 of the segment. An odd width centres
// the segment on pixel centres, an even one on pixel corners, so that the line is exactly
// width pixels across either way.
void Canvas::WideLine(int x0, int y0, int x1, int y1) {
  const double radius = penWidth_ / 2.0;
  const double offset = (penWidth_ % 2 == 1) ? 0.5 : 0.0;
  double ax = x0 + offset;
  double ay = y0 + offset;
  double bx = x1 + offset;
  double by = y1 + offset;
  // Keep the part of the segment near the raster: every pixel of the raster that the line
  // covers is near that part, and the round end at a cut lies wholly outside the raster.
  const double margin = radius + 1.0;
  if (!ClipSegment(ax, ay, bx, by, -margin, -margin, raster_.Width() + margin, raster_.Height() + margin)) {
    return;
  }
  const Capsule capsule(ax, ay, bx, by, radius);
  const Span rows = PixelSpan(std::min(ay, by) - radius, std::max(ay, by) + radius, raster_.Height());
  // Rows of the same span go to the raster as one area.
  Rect painted{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  Rect run;
  for (int row = rows.first; row <= rows.last; ++row) {
    double lo = 0;
    double hi = 0;
    if (!capsule.Across(row + 0.5, lo, hi)) continue;
    const Span columns = PixelSpan(lo, hi, raster_.Width());
    if (columns.first > columns.last) continue;
    if (run.bottom == row && run.left == columns.first && run.right == columns.last + 1) {
      run.bottom = row + 1;
      continue;
    }
    if (!run.Empty()) raster_.Paint(run, penColour_);
    run = {columns.first, row, columns.last + 1, row + 1};
    painted = painted.United(run);
  }
  if (run.Empty()) return;
  raster_.Paint(run, penColour_);
  raster_.Stroked(painted.United(run), penColour_);
}

}  // namespace mxq
