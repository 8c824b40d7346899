// SPDX-License-Identifier: MIT
// The libxkbcommon peer: the scan-code to keycode table, the keymap and state,
// and the check that the stream types what a Japanese keyboard types.
#include "xkb_peer.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdio>
#include <memory>

#include "base/key_record.h"
#include "typing_stream.h"

namespace roravuze::bench {
namespace {

// xkb keycodes are evdev key codes plus 8.
constexpr xkb_keycode_t kEvdevOffset = 8;

// The evdev key code of each PC set-1 scan code (a rawScan without its
// release bit), 0 for none. The main block has its scan code as its evdev
// code; the Japanese keys beyond it have codes of their own.
constexpr std::array<uint8_t, 128> kEvdevCodeOfScan = [] {
  std::array<uint8_t, 128> codes{};
  for (uint8_t scan = 0x01; scan <= 0x58; ++scan) codes[scan] = scan;
  codes[0x70] = 93;   // Hiragana/Katakana
  codes[0x73] = 89;   // backslash and underscore, left of Right Shift (RO)
  codes[0x79] = 92;   // Henkan
  codes[0x7B] = 94;   // Muhenkan
  codes[0x7D] = 124;  // Yen, left of Backspace
  return codes;
}();

xkb_keycode_t keycodeOf(uint8_t rawScan) {
  return kEvdevCodeOfScan[rawScan & ~kReleaseBit] + kEvdevOffset;
}

xkb_keysym_t typeKey(xkb_state* state, const KeyRecord& key) {
  const xkb_keycode_t code = keycodeOf(key.rawScan);
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
  xkb_state_update_key(state, code, (key.rawScan & kReleaseBit) ? XKB_KEY_UP : XKB_KEY_DOWN);
  return sym;
}

struct Unref {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
};
using Context = std::unique_ptr<xkb_context, Unref>;
using Keymap = std::unique_ptr<xkb_keymap, Unref>;
using State = std::unique_ptr<xkb_state, Unref>;

Context g_context;
Keymap g_keymap;
State g_state;

// Every record of the stream, press or release, has the keysym of the
// character it carries (Return for the carriage return), or Shift_L for the
// Shift records, which carry none; and after a pass no modifier is held.
std::string checkPass(xkb_state* state) {
  const auto keys = japaneseTypingStream();
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyRecord& k = keys[i];
    const xkb_keysym_t sym = typeKey(state, k);
    const bool ok =
        k.charCode == 0 ? sym == XKB_KEY_Shift_L : xkb_keysym_to_utf32(sym) == k.charCode;
    if (!ok) {
      char where[96];
      std::snprintf(where, sizeof where, "%s key %zu (scan 0x%02X, character 0x%02X): keysym 0x%X",
                    kXkbPeerPath, i, k.rawScan, k.charCode, sym);
      return where;
    }
  }
  if (xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED) != 0)
    return std::string(kXkbPeerPath) + ": a modifier is still held after a pass";
  return {};
}

}  // namespace

std::string xkbPeerOpen() {
  g_state.reset();
  g_keymap.reset();
  // The keymap named here and the data found at build time, whatever the
  // environment's XKB_DEFAULT_* variables and include paths say.
  g_context.reset(xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (!g_context || !xkb_context_include_path_append(g_context.get(), RORAVUZE_XKB_DATA_DIR))
    return "libxkbcommon: no context on " RORAVUZE_XKB_DATA_DIR;
  const xkb_rule_names names = {"evdev", "pc105", "jp", "", ""};
  g_keymap.reset(xkb_keymap_new_from_names(g_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!g_keymap) return "libxkbcommon: the Japanese keymap does not compile";
  State check(xkb_state_new(g_keymap.get()));
  if (!check) return "libxkbcommon: no state";
  if (std::string problem = checkPass(check.get()); !problem.empty()) return problem;
  g_state.reset(xkb_state_new(g_keymap.get()));
  if (!g_state) return "libxkbcommon: no state";
  return {};
}

__attribute__((noinline)) uint16_t xkbPeerType(uint16_t /*handle*/, KeyRecord* key) {
  return static_cast<uint16_t>(typeKey(g_state.get(), *key));
}

}  // namespace roravuze::bench
