// An xcb reply (or event), owned: freed as xcb asks, with std::free, when it goes.
#pragma once

#include <cstdlib>
#include <memory>

namespace mxq {

struct FreeXcb {
  void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeXcb>;

}  // namespace mxq
