// Our lines: escaping, writing, and the ends with one line.
#include "system/messages.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "system/exit_codes.h"

namespace mxq {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t Utf8Length(std::string_view text) {
  // The cast matters where char is signed: 0xC3 would otherwise compare as a negative number.
  // byte(0) needs a non-empty text, which OneLine gives by calling only while i is inside it.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Below 0xA0 the sequence would be overlong: E0 80 AF would spell "/" in three bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below 0x90 is overlong again; after 0xF4, above 0x8F would pass U+10FFFF, the last code
    // point.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off by the end of the text returns 0 and is not
  // read past.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(text.substr(i));
      // U+0080 to U+009F are C2 80 to C2 9F in UTF-8. The length of 2 proves that text[i + 1]
      // exists.
      const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (length == 0) {
        AppendHex(out, byte);
        // Only the bad byte is skipped, so what follows is read afresh: E2 41 becomes \xe2A.
        ++i;
      } else if (c1) {
        AppendHex(out, static_cast<unsigned char>(text[i + 1]));  // the control's own code
        i += 2;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Doubled, so that a backslash and an "n" in the value cannot be taken for an escaped
      // newline.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendHex(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
  return out;
}

void SayLine(std::string_view line) {
  const std::string text = "mxq: " + OneLine(line) + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t now = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
    // Interrupted before anything was written, so the same rest is tried again.
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return;  // nowhere to say it
    written += static_cast<std::size_t>(now);
  }
}

void EndWithOneLine(std::string_view line, int exitCode) {
  static std::atomic_flag said;  // once per process, whichever thread comes first
  if (said.test_and_set()) {
    // pause returns after a handled signal, hence the loop: this function must not return.
    for (;;) ::pause();
  }
  SayLine(line);
  // Runs no atexit handlers or static destructors, so threads still running do not lose objects
  // they use.
  std::_Exit(exitCode);
}

void LostTheDisplay() {
  const char* display = std::getenv("DISPLAY");
  EndWithOneLine("lost the connection to display '" + std::string(display != nullptr ? display : "") + "'",
                 kExitFailure);
}

void LostTheCompositor() { EndWithOneLine("lost the connection to the Wayland compositor", kExitFailure); }

}  // namespace mxq
