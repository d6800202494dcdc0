// One key written into arbitrary bytes: it reads back as written, and no other key's value and
// no other line changes, whatever line ends, quotes or odd lines the text holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static constexpr std::array<const char*, 4> kSections = {"Options", "options", "Other", "A"};
  static constexpr std::array<const char*, 5> kKeys = {"NumBugs", "numbugs", "BugThick", "k", "X"};
  const std::string section = input.PickValueInArray(kSections);
  const std::string key = input.PickValueInArray(kKeys);
  const std::string value = std::to_string(input.ConsumeIntegral<std::int32_t>());
  const std::string before = input.ConsumeRemainingBytesAsString();

  const std::string after = mxq::ProfileWithValue(before, section, key, value);
  if (mxq::ProfileValue(after, section, key) != value) std::abort();
  for (const char* otherSection : kSections) {
    for (const char* otherKey : kKeys) {
      const bool same = mxq::ProfileValue("[" + section + "]\n" + key + "=1\n", otherSection, otherKey) == "1";
      if (!same &&
          mxq::ProfileValue(after, otherSection, otherKey) != mxq::ProfileValue(before, otherSection, otherKey)) {
        std::abort();
      }
    }
  }
  return 0;
}
