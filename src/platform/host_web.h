// SPDX-License-Identifier: MIT
// The answers of a host with no system of its own to ask, such as a web
// page: the embedding code states them before the first call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roravuze::host {

// The country code and the code-page list the host reports from now on; at
// most kMaxCodePages entries of the list are kept. Until this is called the
// country is 0 and the list is empty, so that the library finds no system.
void setWebAnswers(uint16_t country, const uint16_t* codePages, size_t count);

}  // namespace roravuze::host
