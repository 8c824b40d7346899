// SPDX-License-Identifier: MIT
// Compile-time checks of the shape of the keyboard tables.
#pragma once

#include <cstddef>
#include <span>

namespace roravuze {

// Whether `predicate` holds for every element of `range`.
template <typename Range, typename Predicate>
constexpr bool allOf(const Range& range, Predicate predicate) {
  for (const auto& element : range)
    if (!predicate(element)) return false;
  return true;
}

// No two records of a table share a scan: a lookup that takes the first
// record of a key would leave the second one unused.
template <typename Record>
constexpr bool scansDistinct(std::span<const Record> table) {
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j)
      if (table[i].scan == table[j].scan) return false;
  return true;
}

}  // namespace roravuze
