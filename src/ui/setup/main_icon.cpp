// The icon, lettered from a small pixel font.
#include "ui/setup/main_icon.h"

#include <array>
#include <string_view>

namespace mxq {

namespace {

// One letter: seven rows of pixels, '#' lit; every row as wide as the letter.
struct Letter {
  char name = 0;
  std::array<std::string_view, 7> rows;
};

constexpr Letter kLetters[] = {
    {'S', {".##.", "#..#", "#...", ".##.", "...#", "#..#", ".##."}},
    {'e', {"....", "....", ".##.", "#..#", "####", "#...", ".###"}},
    {'l', {"##..", ".#..", ".#..", ".#..", ".#..", ".#..", "###."}},
    {'c', {"....", "....", ".###", "#...", "#...", "#...", ".###"}},
    {'t', {".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'!', {"#", "#", "#", "#", "#", ".", "#"}},
};

constexpr int kGap = 1;       // pixels between letters
constexpr int kFirstTop = 8;  // the top row of each line of lettering
constexpr int kSecondTop = 18;

// The 16 colours of the standard palette, in their usual order.
constexpr std::array<QRgb, 16> kPalette = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                           0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                           0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
constexpr int kTransparent = 0;  // black, and drawn as nothing
constexpr int kBrightYellow = 11;

const Letter& LetterFor(char name) {
  for (const Letter& letter : kLetters) {
    if (letter.name == name) return letter;
  }
  return kLetters[0];
}

int WidthOf(std::string_view word) {
  int width = -kGap;
  for (char c : word) width += static_cast<int>(LetterFor(c).rows[0].size()) + kGap;
  return width;
}

// Letters one line, centred, with its top row at top.
void PutWord(QImage& icon, std::string_view word, int top) {
  int left = (kMainIconSize - WidthOf(word)) / 2;
  for (char c : word) {
    const Letter& letter = LetterFor(c);
    for (int row = 0; row < static_cast<int>(letter.rows.size()); ++row) {
      for (int column = 0; column < static_cast<int>(letter.rows[row].size()); ++column) {
        if (letter.rows[row][column] == '#') icon.setPixel(left + column, top + row, kBrightYellow);
      }
    }
    left += static_cast<int>(letter.rows[0].size()) + kGap;
  }
}

}  // namespace

QImage MainIcon() {
  QImage icon(kMainIconSize, kMainIconSize, QImage::Format_Indexed8);
  QList<QRgb> colours(kPalette.begin(), kPalette.end());
  colours[kTransparent] = qRgba(0, 0, 0, 0);
  icon.setColorTable(colours);
  icon.fill(kTransparent);
  PutWord(icon, "Select", kFirstTop);
  PutWord(icon, "me!", kSecondTop);
  return icon;
}

QImage ScaledMainIcon(int size) {
  QImage icon = MainIcon();
  if (size <= 0 || size % kMainIconSize != 0) return icon;
  return icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace mxq
