// What a window shows, row by row, and the fills that change it.
#include "core/shown_picture.h"

#include <algorithm>

namespace mxq {

// A row without runs is black, so clearing the rows is enough. painted_ gets the same number of
// rows because Changes uses one index for both. A negative height counts as none.
void ShownPicture::SetBlack(int height) {
  rows_.resize(static_cast<std::size_t>(std::max(height, 0)));
  for (Row& row : rows_) row.clear();
  painted_.resize(rows_.size());
  runs_ = 0;
  known_ = true;
}

void ShownPicture::Forget() {
  known_ = false;
  for (Row& row : rows_) row.clear();
  runs_ = 0;
}

// Gaps between runs, and rows outside the picture, read as black.
Colour ShownPicture::At(int x, int y) const {
  if (y < 0 || static_cast<std::size_t>(y) >= rows_.size()) return kBlack;
  for (const Run& run : rows_[static_cast<std::size_t>(y)]) {
    if (x >= run.left && x < run.right) return run.colour;
  }
  return kBlack;
}

// Works in two passes: the record is first flattened into painted_, then each painted row is
// compared with the shown one, merged into it and coalesced with its neighbours into rectangles.
// The result refers to fills_, so the next call overwrites it.
const std::vector<ShownPicture::Fills>& ShownPicture::Changes(const InkMask& mask) {
  for (Fills& fills : fills_) fills.areas.clear();
  // Each row's paints, applied in order: what the record leaves on the pixels it paints.
  mask.ForEachPaint([&](const InkMask::Painting& painting) {
    for (const Rect& area : painting.areas) {
      // Rows are clipped to the picture here because they index painted_; left and right are taken
      // as the record gives them.
      const int bottom = std::min(area.bottom, static_cast<int>(painted_.size()));
      for (int y = std::max(area.top, 0); y < bottom; ++y) {
        Row& row = painted_[static_cast<std::size_t>(y)];
        if (row.empty()) paintedRows_.push_back(y);
        PaintRun(row, area.left, area.right, painting.colour, scratch_);
      }
    }
  });
  // Rows were noted in painting order, but Coalesce needs them from top to bottom.
  std::sort(paintedRows_.begin(), paintedRows_.end());
  int next = -1;  // the row after the last one coalesced
  for (const int y : paintedRows_) {
    // A skipped row ends the open areas. With rows 3, 4 and 9, next is 5 on reaching 9, so areas
    // open in row 4 end at bottom 5.
    if (y != next) CloseOpen(next);
    Row& shown = rows_[static_cast<std::size_t>(y)];
    Row& painted = painted_[static_cast<std::size_t>(y)];
    changed_.clear();
    // The comparison needs the row as it was, so it comes before Overlay's result is swapped in.
    for (const Run& run : painted) AddChanged(shown, run, changed_);
    Overlay(shown, painted, overlaid_);
    runs_ = runs_ - shown.size() + overlaid_.size();
    shown.swap(overlaid_);
    painted.clear();
    Coalesce(y, changed_);
    next = y + 1;
  }
  CloseOpen(next);
  paintedRows_.clear();
  // Colours left over from an earlier record that this one did not use.
  std::erase_if(fills_, [](const Fills& fills) { return fills.areas.empty(); });
  if (runs_ > kMaxRuns) Forget();  // these fills are right; the next record is drawn as painted
  return fills_;
}

// Black runs are kept here, unlike in rows_, since they have to erase what is shown. Painting blue
// [4, 6) on red [0, 10) leaves red [0, 4), blue [4, 6), red [6, 10).
void ShownPicture::PaintRun(Row& row, int left, int right, Colour colour, Row& scratch) {
  if (left >= right) return;
  const auto push = [](Row& into, const Run& run) {
    if (!into.empty() && into.back().right == run.left && into.back().colour == run.colour) {
      into.back().right = run.right;
    } else {
      into.push_back(run);
    }
  };
  if (row.empty() || row.back().right <= left) {  // the usual case: a row drawn left to right
    push(row, {left, right, colour});
    return;
  }
  scratch.clear();
  for (const Run& run : row) {
    if (run.right <= left || run.left >= right) {
      // As long as scratch ends at or before left, the new run has not been placed; it goes in
      // just before the first run to its right, which keeps the order.
      if (run.left >= right && (scratch.empty() || scratch.back().right <= left)) push(scratch, {left, right, colour});
      push(scratch, run);
      continue;
    }
    if (run.left < left) push(scratch, {run.left, left, run.colour});
    if (scratch.empty() || scratch.back().right <= left) push(scratch, {left, right, colour});
    if (run.right > right) push(scratch, {right, run.right, run.colour});
  }
  if (scratch.empty() || scratch.back().right <= left) push(scratch, {left, right, colour});
  row.swap(scratch);
}

// Gaps in shown count as black. Over a shown red [10, 20), a red run [5, 25) adds [5, 10) and [20,
// 25), while a black one adds just [10, 20).
void ShownPicture::AddChanged(const Row& shown, const Run& run, Row& changed) {
  const auto add = [&](int left, int right) {
    if (left >= right) return;
    if (!changed.empty() && changed.back().right == left && changed.back().colour == run.colour) {
      changed.back().right = right;
    } else {
      changed.push_back({left, right, run.colour});
    }
  };
  int at = run.left;
  // The runs are ordered and disjoint, so their right edges ascend and can be searched by halving.
  auto it = std::lower_bound(shown.begin(), shown.end(), run.left, [](const Run& s, int x) { return s.right <= x; });
  for (; it != shown.end() && it->left < run.right; ++it) {
    if (run.colour != kBlack) add(at, std::min(it->left, run.right));  // black there
    const int end = std::min(it->right, run.right);
    if (it->colour != run.colour) add(std::max(it->left, at), end);
    at = end;
  }
  if (run.colour != kBlack) add(at, run.right);
}

// Merges the two ordered rows in one pass. Black [3, 5) over a shown red [0, 10) gives red [0, 3)
// and [5, 10), the gap standing for black.
void ShownPicture::Overlay(const Row& shown, const Row& painted, Row& result) {
  result.clear();
  const auto push = [&](const Run& run) {
    if (run.left >= run.right) return;
    if (!result.empty() && result.back().right == run.left && result.back().colour == run.colour) {
      result.back().right = run.right;
    } else {
      result.push_back(run);
    }
  };
  auto next = shown.begin();
  Run current{};
  bool have = next != shown.end();
  if (have) current = *next++;
  const auto advance = [&] {
    have = next != shown.end();
    if (have) current = *next++;
  };
  for (const Run& paint : painted) {
    while (have && current.right <= paint.left) {
      push(current);
      advance();
    }
    if (have && current.left < paint.left) push({current.left, paint.left, current.colour});
    while (have && current.right <= paint.right) advance();
    // The rest of a run that reaches past this paint stays current, so later paints can cut it
    // again.
    if (have && current.left < paint.right) current.left = paint.right;
    if (paint.colour != kBlack) push(paint);
  }
  while (have) {
    push(current);
    advance();
  }
}

// Both changed and open_ are ordered by left edge and walked side by side. A run extends an area
// only if both edges and the colour match. Red [2, 6) in rows 5 to 7 becomes one area, top 5 and
// bottom 8.
void ShownPicture::Coalesce(int y, const Row& changed) {
  stillOpen_.clear();
  std::size_t i = 0;
  for (const Run& run : changed) {
    // Nothing in this row continues these areas, so they end at y, which is outside them.
    while (i < open_.size() && open_[i].run.left < run.left) {
      Emit(open_[i].run.colour, {open_[i].run.left, open_[i].top, open_[i].run.right, y});
      ++i;
    }
    if (i < open_.size() && open_[i].run.left == run.left && open_[i].run.right == run.right &&
        open_[i].run.colour == run.colour) {
      stillOpen_.push_back(open_[i++]);
    } else {
      // An open area with the same left edge but another width or colour stays at i, to be closed
      // by a later run or by the loop below.
      stillOpen_.push_back({run, y});
    }
  }
  for (; i < open_.size(); ++i) Emit(open_[i].run.colour, {open_[i].run.left, open_[i].top, open_[i].run.right, y});
  open_.swap(stillOpen_);
}

void ShownPicture::CloseOpen(int bottom) {
  for (const Open& open : open_) Emit(open.run.colour, {open.run.left, open.top, open.run.right, bottom});
  open_.clear();
}

// Entries that Changes emptied but did not yet erase are found here too and reused.
void ShownPicture::Emit(Colour colour, const Rect& area) {
  // A tick has few colours: the last one used first.
  auto it = std::find_if(fills_.rbegin(), fills_.rend(), [&](const Fills& fills) { return fills.colour == colour; });
  if (it != fills_.rend()) {
    it->areas.push_back(area);
    return;
  }
  fills_.push_back({colour, {area}});
}

}  // namespace mxq
