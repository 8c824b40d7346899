// SPDX-License-Identifier: MIT
// Fuzzer for the proxy's client-message reader: the input is a client's
// stream after ClientInit. Each message read must lie within the bytes at
// hand, need no more than the reader's buffer holds, and read the same from
// any prefix long enough to hold it; a shorter prefix must ask for more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "client_messages.h"

namespace {

using namespace roravuze::vncproxy;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_client_messages: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> stream(data, size);
  while (!stream.empty()) {
    ClientMessage message = readClientMessage(stream);
    check(message.fixedLength >= 1, "a message of no bytes");
    check(message.fixedLength <= kLongestFixedPart, "a fixed part beyond the buffer");
    messageName(message.type, message.subtype);
    if (message.status == MessageStatus::NeedMore) {
      check(message.fixedLength > stream.size(), "more asked for than is missing");
      break;
    }
    if (message.status != MessageStatus::Complete) break;
    check(message.fixedLength <= stream.size(), "a message past the bytes at hand");
    std::span<const uint8_t> whole = stream.first(message.fixedLength);
    ClientMessage again = readClientMessage(whole);
    check(again.status == MessageStatus::Complete && again.fixedLength == message.fixedLength &&
              again.trailingLength == message.trailingLength,
          "the message alone reads differently");
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      ClientMessage part = readClientMessage(whole.first(cut));
      check(part.status == MessageStatus::NeedMore, "a cut message reads as whole");
      check(part.fixedLength > cut && part.fixedLength <= message.fixedLength,
            "a cut message asks for the wrong length");
    }
    if (message.type == kSetEncodings) listsEncoding(whole, kQemuExtendedKeyEventEncoding);
    uint64_t skip = message.fixedLength + message.trailingLength;
    if (skip >= stream.size()) break;
    stream = stream.subspan(static_cast<size_t>(skip));
  }
  return 0;
}
