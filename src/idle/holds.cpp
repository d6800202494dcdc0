// The holds' two indexes, kept together.
#include "idle/holds.h"

namespace mxq {

// Issues numbered holds and keeps two maps in step: cookie to holder, and holder to its number of
// holds, which is capped. Both ways of removing go through Forget, which updates the two together.
std::optional<std::uint32_t> Holds::Add(std::string_view holder) {
  auto counted = perHolder_.find(holder);
  if (counted != perHolder_.end() && counted->second >= kPerHolder) return std::nullopt;
  while (nextCookie_ == 0 || byCookie_.contains(nextCookie_)) ++nextCookie_;  // after a wrap
  // Cookie 0 is never handed out, nor one still held, even after the counter wraps.
  const std::uint32_t cookie = nextCookie_++;
  byCookie_.emplace(cookie, holder);
  if (counted == perHolder_.end()) counted = perHolder_.emplace(std::string(holder), 0).first;
  ++counted->second;
  return cookie;
}

bool Holds::Remove(std::uint32_t cookie, std::string_view holder) {
  const auto hold = byCookie_.find(cookie);
  if (hold == byCookie_.end() || hold->second != holder) return false;
  Forget(hold);
  return true;
}

bool Holds::RemoveHolder(std::string_view holder) {
  if (!HasHolder(holder)) return false;
  for (auto hold = byCookie_.begin(); hold != byCookie_.end();) {
    // Taken first, because Forget erases the entry and invalidates its iterator.
    const auto next = std::next(hold);
    if (hold->second == holder) Forget(hold);
    hold = next;
  }
  return true;
}

void Holds::Forget(std::map<std::uint32_t, std::string>::iterator hold) {
  // The holder's name lives in the hold's entry, so the count is settled before that entry is
  // erased.
  const auto counted = perHolder_.find(hold->second);
  if (--counted->second == 0) perHolder_.erase(counted);
  byCookie_.erase(hold);
}

}  // namespace mxq
