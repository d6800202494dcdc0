// The ink mask: a raster that keeps one bit a pixel, whether it is black, for a display server
// that keeps the pixels itself. What the canvas paints is recorded as areas of one colour, in
// order, for the host to have the server draw (fills of each colour); the bits answer the swarm's
// reads, which ask only whether a pixel is black: a pixel that is not reads as white.
//
// Black is the display's: a colour whose channels the display's pixel format cuts to nothing (a
// dark red on a 16-bit display) is black here too, as a read of that display's pixels would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/raster.h"
#include "core/rect.h"

namespace mxq {

class InkMask final : public Raster {
 public:
  // A colour shows as black when each of its channels lies below its limit here: 1 where the
  // display keeps all 8 bits of a channel, 8 where it keeps the top 5.
  struct BlackBelow {
    int red = 1;
    int green = 1;
    int blue = 1;
    bool operator==(const BlackBelow&) const = default;
  };

  // One colour and the areas painted in it, in the order painted; a later area of a later
  // colour is painted over what lies beneath it.
  struct Painting {
    Colour colour;
    std::span<const Rect> areas;
  };

  InkMask() = default;
  explicit InkMask(BlackBelow black) : black_(black) {}

  // Gives the mask this many pixels, all white and all recorded as painted so. Throws Exception
  // "Out of system resources" when they cannot be had; the mask then has none.
  void SetSize(int width, int height);

  // What was painted since the last ClearPainted, in order. A fill that covers everything
  // recorded before it replaces that record.
  template <typename Each>
  void ForEachPaint(Each each) const {
    std::size_t begin = 0;
    for (const Group& group : groups_) {
      each(Painting{group.colour, std::span<const Rect>(areas_).subspan(begin, group.end - begin)});
      begin = group.end;
    }
  }
  bool NothingPainted() const { return groups_.empty(); }
  void ClearPainted();

  // The rows' runs of pixels that are not black, one row each, top to bottom: the whole
  // picture, where it has only two colours.
  template <typename Each>
  void ForEachInkRun(Each each) const {
    for (int y = 0; y < Height(); ++y) {
      const std::uint64_t* row = Row(y);
      int x = 0;
      while ((x = NextBit(row, x, true)) < Width()) {
        const int end = NextBit(row, x, false);
        each(Rect{x, y, end, y + 1});
        x = end;
      }
    }
  }

  // The mask's own memory, in bytes.
  std::size_t Bytes() const { return bits_.size() * sizeof(std::uint64_t); }

 private:
  struct Group {
    Colour colour;
    std::size_t end;  // one past its last area in areas_
  };

  const std::uint64_t* Row(int y) const { return bits_.data() + static_cast<std::size_t>(y) * wordsPerRow_; }
  std::uint64_t* Row(int y) { return bits_.data() + static_cast<std::size_t>(y) * wordsPerRow_; }
  // The first pixel at or after x whose bit is `set`, or Width().
  int NextBit(const std::uint64_t* row, int x, bool set) const;

  bool ShowsBlack(Colour colour) const override;
  Colour Read(int x, int y) const override;
  void Paint(const Rect& area, Colour colour) override;

  BlackBelow black_;
  std::vector<std::uint64_t> bits_;  // 1: not black; rows of wordsPerRow_ words, bit x % 64 of word x / 64
  std::size_t wordsPerRow_ = 0;
  std::vector<Rect> areas_;
  std::vector<Group> groups_;
  Rect recorded_;  // holds every area in areas_
};

}  // namespace mxq
