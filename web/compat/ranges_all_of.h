// SPDX-License-Identifier: MIT
// std::ranges::all_of for libc++ 14 (Debian 12's libc++ for wasm32), which
// has no range algorithms yet; the library's compile-time table checks use
// it. Force-included by the WebAssembly build; a newer libc++ brings its own.
#pragma once

#include <algorithm>
#include <iterator>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {

struct AllOfFunction {
  template <class Range, class Predicate>
  constexpr bool operator()(Range&& range, Predicate predicate) const {
    return std::all_of(std::begin(range), std::end(range), predicate);
  }
};
inline constexpr AllOfFunction all_of{};

}  // namespace std::ranges
#endif
