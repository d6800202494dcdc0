// The standing holds on the screen saver, by cookie and holder (the holder's unique bus name):
// only its holder ends a hold, a holder that goes takes all of its holds with it, and no holder
// stands more than kPerHolder at once. Plain C++; the bus service keeps one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mxq {

class Holds {
 public:
  static constexpr std::size_t kPerHolder = 64;

  // The new hold's cookie (never 0, never one that stands); nothing when the holder stands
  // kPerHolder already.
  std::optional<std::uint32_t> Add(std::string_view holder);
  // Ends the hold when it is the holder's; true when it did.
  bool Remove(std::uint32_t cookie, std::string_view holder);
  // Ends all of the holder's holds; true when it had any.
  bool RemoveHolder(std::string_view holder);

  bool Empty() const { return byCookie_.empty(); }
  bool HasHolder(std::string_view holder) const { return perHolder_.find(holder) != perHolder_.end(); }

 private:
  void Forget(std::map<std::uint32_t, std::string>::iterator hold);

  std::map<std::uint32_t, std::string> byCookie_;              // the holder of each
  std::map<std::string, std::size_t, std::less<>> perHolder_;  // how many each holder stands
  std::uint32_t nextCookie_ = 1;
};

}  // namespace mxq
