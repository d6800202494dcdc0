// The ink mask's bits and its record of what was painted.
#include "core/ink_mask.h"

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>

#include "core/errors.h"

namespace mxq {

namespace {

// The bits from `from` to `to` (exclusive) of one word, 0 <= from < to <= 64.
constexpr std::uint64_t Bits(int from, int to) {
  // Shifting a 64-bit value by 64 is undefined, so a full word takes its own case. Bits(4, 8) is
  // 0xFF without 0x0F, or 0xF0.
  const std::uint64_t upTo = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return upTo & ~((std::uint64_t{1} << from) - 1);
}

}  // namespace

void InkMask::SetSize(int width, int height) {
  bits_.clear();
  bits_.shrink_to_fit();
  wordsPerRow_ = 0;
  ClearPainted();
  Resized(0, 0);
  if (width <= 0 || height <= 0) return;
  // Rounded up so that each row starts on a word of its own: a width of 65 takes 2 words.
  const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
  try {
    bits_.assign(words * static_cast<std::size_t>(height), ~std::uint64_t{0});
  } catch (const std::bad_alloc&) {
    throw Exception("Out of system resources");
  } catch (const std::length_error&) {
    throw Exception("Out of system resources");
  }
  // Set only once the bits exist, so a throw above leaves a mask of size 0.
  wordsPerRow_ = words;
  Resized(width, height);
  areas_.push_back(Bounds());
  groups_.push_back({kWhite, 1});
  recorded_ = Bounds();
}

void InkMask::ClearPainted() {
  areas_.clear();
  groups_.clear();
  recorded_ = {};
}

bool InkMask::ShowsBlack(Colour colour) const {
  // Red is the lowest byte. With limits of 8, 0x000007 shows as black and 0x000008 does not.
  return static_cast<int>(colour & 0xFF) < black_.red && static_cast<int>((colour >> 8) & 0xFF) < black_.green &&
         static_cast<int>((colour >> 16) & 0xFF) < black_.blue;
}

Colour InkMask::Read(int x, int y) const { return (Row(y)[x / 64] >> (x % 64) & 1) != 0 ? kWhite : kBlack; }

int InkMask::NextBit(const std::uint64_t* row, int x, bool set) const {
  const std::size_t last = wordsPerRow_;
  for (std::size_t word = static_cast<std::size_t>(x) / 64; word < last; ++word) {
    // Inverting the word turns a search for a clear bit into one for a set bit.
    std::uint64_t bits = set ? row[word] : ~row[word];
    // Drops the pixels before x in its own word: x = 70 clears bits 0 to 5 of word 1.
    if (word == static_cast<std::size_t>(x) / 64) bits &= ~((std::uint64_t{1} << (x % 64)) - 1);
    // Padding bits beyond the width can match too, hence the cap at Width().
    if (bits != 0) return std::min(Width(), static_cast<int>(word * 64) + std::countr_zero(bits));
  }
  return Width();
}

void InkMask::Paint(const Rect& area, Colour colour) {
  const bool ink = !ShowsBlack(colour);
  const int firstWord = area.left / 64;
  // The right edge is exclusive: right = 128 ends in word 1 with all its bits up to 64, not in
  // word 2.
  const int lastWord = (area.right - 1) / 64;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint64_t* row = Row(y);
    for (int word = firstWord; word <= lastWord; ++word) {
      const std::uint64_t bits =
          Bits(word == firstWord ? area.left % 64 : 0, word == lastWord ? (area.right - 1) % 64 + 1 : 64);
      row[word] = ink ? row[word] | bits : row[word] & ~bits;
    }
  }
  // A fill over all that was recorded leaves nothing of it to be seen.
  if (area.Contains(recorded_)) ClearPainted();
  areas_.push_back(area);
  recorded_ = recorded_.Empty() ? area : recorded_.United(area);
  // Colours that show as black are recorded as kBlack, so neighbouring ones share a group.
  const Colour shown = ink ? colour : kBlack;
  if (!groups_.empty() && groups_.back().colour == shown) {
    // Only the last group may grow; joining an earlier one would change which paint lies on top.
    groups_.back().end = areas_.size();
  } else {
    groups_.push_back({shown, areas_.size()});
  }
}

}  // namespace mxq
