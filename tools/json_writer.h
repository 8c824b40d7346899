// SPDX-License-Identifier: MIT
// A writer of compact JSON text, one value at a time, for the tool's
// machine-readable output.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roravuze::tool {

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The key of the next member of the enclosing object.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view{text}); }
  JsonWriter& value(bool flag);
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonWriter& value(T number) {
    return integer(static_cast<int64_t>(number));
  }
  JsonWriter& null();

  // key(name).value(v) in one step.
  template <typename T>
  JsonWriter& member(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  const std::string& text() const { return out_; }

 private:
  JsonWriter& integer(int64_t number);
  void separate();
  std::string out_;
  // Per open container: whether it already holds a value.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

}  // namespace roravuze::tool
