// The program's exceptions: a failure carries one fixed message, which the error box shows.
#pragma once

#include <stdexcept>
#include <string>

namespace mxq {

// Any failure the program reports to the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Text that is not integer text.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace mxq
