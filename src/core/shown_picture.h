// What a window of a display server shows, as the saver last had it drawn: runs of colour on
// black, row by row. From it, the fills that bring the window to what an ink mask's record paints
// over it touch only the pixels whose colour changes: where a tick wipes last tick's strokes and
// draws the next ones mostly over them (a thick pen moving a short way), most of both is neither
// wiped nor drawn. The fills are disjoint, so their order does not matter.
//
// Known or not: a window just made black by the server (a new one, a new size) is known; one
// that the server has drawn on itself since (an exposure) is not, until a record that leaves the
// whole picture black has been drawn on it.
#pragma once

#include <cstddef>
#include <vector>

#include "core/ink_mask.h"
#include "core/rect.h"

namespace mxq {

class ShownPicture {
 public:
  // From this many runs on (trails that fill the screen), the picture is no longer kept: it is
  // unknown until it is black again, and records are drawn as they were painted.
  static constexpr std::size_t kMaxRuns = 1 << 16;

  // Fills of one colour, in any order.
  struct Fills {
    Colour colour;
    std::vector<Rect> areas;
  };

  bool Known() const { return known_; }
  // The window shows black, height rows of it.
  void SetBlack(int height);
  // The window shows something else.
  void Forget();

  // What to fill so that the window shows the record's paints over what it shows now, a colour
  // at a time, and that as what it shows from now on. Known only; the record stays the mask's.
  const std::vector<Fills>& Changes(const InkMask& mask);

  // The colour of one pixel as it is shown (tests).
  Colour At(int x, int y) const;

 private:
  struct Run {
    int left;
    int right;
    Colour colour;
  };
  using Row = std::vector<Run>;

  // Paints [left, right) of a row in the colour, runs kept in order and disjoint.
  static void PaintRun(Row& row, int left, int right, Colour colour, Row& scratch);
  // Adds the pieces of [run.left, run.right) whose colour in `shown` differs from the run's.
  static void AddChanged(const Row& shown, const Run& run, Row& changed);
  // `shown` with the painted runs over it, black runs dropped.
  static void Overlay(const Row& shown, const Row& painted, Row& result);
  // Closes or extends the open areas with this row's changes (the same run in the row above
  // extends its area).
  void Coalesce(int y, const Row& changed);
  void CloseOpen(int bottom);
  void Emit(Colour colour, const Rect& area);

  bool known_ = false;
  std::vector<Row> rows_;         // the non-black runs of each row
  std::size_t runs_ = 0;          // in rows_
  std::vector<Row> painted_;      // a record's paints of each row, in order, before they are applied
  std::vector<int> paintedRows_;  // rows with paints
  Row scratch_, changed_, overlaid_;
  struct Open {
    Run run;
    int top;
  };
  std::vector<Open> open_, stillOpen_;
  std::vector<Fills> fills_;
};

}  // namespace mxq
