// Keys of an initialization file: the line syntax, read and edited as text.
#include "core/profile_file.h"

#include <algorithm>
#include <optional>

namespace mxq {

namespace {

struct Line {
  std::size_t begin;  // first character
  std::size_t end;    // one past the last character, before the line end
  std::size_t next;   // where the next line begins
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Walks the lines of a file's text, skipping a UTF-8 byte-order mark.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) pos_ = kByteOrderMark.size();
  }

  std::optional<Line> Next() {
    if (pos_ >= text_.size()) return std::nullopt;
    Line line{pos_, text_.find_first_of("\r\n", pos_), text_.size()};
    if (line.end == std::string_view::npos) {
      line.end = text_.size();
    } else {
      const bool crlf = text_[line.end] == '\r' && line.end + 1 < text_.size() && text_[line.end + 1] == '\n';
      line.next = line.end + (crlf ? 2 : 1);
    }
    pos_ = line.next;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

ParsedLine Parse(std::string_view line) {
  const std::string_view content = Trim(line);
  if (content.empty() || content.front() == ';') return {};
  if (content.front() == '[') {
    const std::string_view inside = content.substr(1);
    return {LineKind::kSection, Trim(inside.substr(0, inside.find(']'))), {}};
  }
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineKind::kKey, Trim(content.substr(0, equals)), Trim(content.substr(equals + 1))};
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// Where a key stands in a file's text, or where it would go.
struct KeyPlace {
  std::optional<Line> section;  // the first section of that name
  std::optional<Line> key;      // the first line of that key in it
  std::optional<Line> lastKey;  // the section's last key line
  std::string_view value;       // the key's value, as it stands
};

KeyPlace Find(std::string_view text, std::string_view section, std::string_view key) {
  KeyPlace place;
  LineReader lines(text);
  while (const auto line = lines.Next()) {
    const ParsedLine parsed = Parse(text.substr(line->begin, line->end - line->begin));
    if (parsed.kind == LineKind::kSection) {
      if (place.section) break;  // the end of our section
      if (SameName(parsed.name, section)) place.section = line;
    } else if (parsed.kind == LineKind::kKey && place.section) {
      place.lastKey = line;
      if (!place.key && SameName(parsed.name, key)) {
        place.key = line;
        place.value = parsed.value;
      }
    }
  }
  return place;
}

std::string_view LineEndOf(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos || text[at] == '\n') return "\n";
  return (at + 1 < text.size() && text[at + 1] == '\n') ? "\r\n" : "\r";
}

}  // namespace

std::string ProfileValue(std::string_view content, std::string_view section, std::string_view key) {
  const KeyPlace place = Find(content, section, key);
  if (!place.key) return {};
  return std::string(Unquote(place.value).substr(0, kMaxProfileValue));
}

std::string ProfileWithValue(std::string_view content, std::string_view section, std::string_view key,
                             std::string_view value) {
  const KeyPlace place = Find(content, section, key);
  const std::string_view eol = LineEndOf(content);
  std::string result;
  result.reserve(content.size() + section.size() + key.size() + value.size() + 8);

  if (place.key) {
    const std::string_view line = content.substr(place.key->begin, place.key->end - place.key->begin);
    const ParsedLine parsed = Parse(line);
    result.append(content.substr(0, place.key->begin));
    result.append(parsed.name).append("=").append(value);
    result.append(content.substr(place.key->end));
    return result;
  }

  const auto newKeyLine = [&](std::string& out, std::string_view following) {
    // A lone CR before an LF would read as one CRLF and swallow the line that follows.
    const bool joins = eol == "\r" && !following.empty() && following.front() == '\n';
    out.append(key).append("=").append(value).append(joins ? "\r\n" : eol);
  };
  if (place.section) {
    const Line after = place.lastKey ? *place.lastKey : *place.section;
    result.append(content.substr(0, after.next));
    if (after.next == after.end) result.append(eol);  // the file's last line had no line end
    newKeyLine(result, content.substr(after.next));
    result.append(content.substr(after.next));
    return result;
  }

  result.append(content);
  const bool endsOpen =
      !content.empty() && content.back() != '\n' && content.back() != '\r' && content != kByteOrderMark;
  if (endsOpen) result.append(eol);
  result.append("[").append(section).append("]").append(eol);
  newKeyLine(result, {});
  return result;
}

}  // namespace mxq
