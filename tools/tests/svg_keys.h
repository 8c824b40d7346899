// SPDX-License-Identifier: MIT
// Reading the keys back out of the matrix picture the tool draws.
#pragma once

#include <string>
#include <vector>

namespace roravuze::tool::test {

struct SvgKey {
  std::string fate;        // "unchanged", "rewritten" or "discarded"
  unsigned key = 0;        // key code
  bool secondary = false;  // the key with the E0 prefix: data-key="E0 HH"
  std::string column;      // "Normal", ...
  std::string title;       // as text, the XML entities replaced
  std::string to;          // rewritten: the key delivered, "29"
  std::string toColumn;    // rewritten: the column delivered
  bool nlsMark = false;
  double x = 0, y = 0, w = 0, h = 0;  // the cap
};

struct SvgPicture {
  double width = 0, height = 0;
  std::string title;  // the document's
  std::vector<SvgKey> keys;
};

// Every <g class="key ..."> of the document, in document order. A key
// element the reader does not understand fails the calling test.
SvgPicture readSvgPicture(const std::string& svg);

}  // namespace roravuze::tool::test
