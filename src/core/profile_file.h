// Keys of an initialization file: "[section]" lines and "key=value" lines, read and written the
// way users who edit such files by hand expect.
//
// Section and key names match without regard to case; blanks and tabs around names and values
// are dropped; a line whose first non-blank character is ';' is a comment; one outer pair of
// matching quotes around a value is dropped; the first of repeated keys or sections counts;
// LF, CRLF and CR all end a line. A write edits the file in place: every other byte stays.
#pragma once

#include <string>
#include <string_view>

namespace mxq {

// At most this many characters of a value arrive.
inline constexpr std::size_t kMaxProfileValue = 255;

// The value of key in section in the file's text, or the empty text when either is missing.
std::string ProfileValue(std::string_view content, std::string_view section, std::string_view key);

// The file's text with key in section set to value: an existing key's line becomes
// "key=value" (keeping the key's spelling in the file), a new key goes after the last key of
// its section, a new section goes at the end. New lines use the file's own line end, unless
// that would join with the line end that follows into one (a CR before an LF): then CRLF.
std::string ProfileWithValue(std::string_view content, std::string_view section, std::string_view key,
                             std::string_view value);

}  // namespace mxq
