// SPDX-License-Identifier: MIT
// The Korean layout probe: the keyboard option of the Korean keyboard driver in the boot drive's
// CONFIG.SYS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roravuze {

// The option digit given to OS2\MDOS\$vorhg2.sys in the boot drive's CONFIG.SYS: 1, 2 or 3 for
// "/k1", "/k2" and "/k3", 4 for "/k0"; PROBE_NONE when the file cannot be opened or read, when
// the driver or its option is absent, or when the digit is any other byte. Reads the file afresh
// on every call, in chunks of kProbeChunkSize bytes into one buffer of a fixed size, so that a
// file of any size takes the same memory; the result is the one a scan of the whole file gives.
uint16_t probeKoreanLayout();

// The same with chunks of the given size (at least 1), for tests of matches across chunks.
uint16_t probeKoreanLayout(size_t chunkSize);
inline constexpr size_t kProbeChunkSize = size_t{256} << 10;

// Compares n bytes with the ASCII letters folded to upper case (no other byte is folded): the
// folded byte of a minus that of b, each 0-255, at the first position where they differ; 0 when
// all n agree, and when n is 0 or negative.
int compareNoCase(const void* a, const void* b, ptrdiff_t n);

}  // namespace roravuze
