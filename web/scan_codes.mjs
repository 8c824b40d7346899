// SPDX-License-Identifier: MIT
// KeyboardEvent.code to the key's keycode as QEMU and noVNC number them: the
// XT scan code, 0x80 set for a key that comes with the E0 prefix, for the
// keys of the Japanese, Korean and Taiwanese keyboards (the Taiwanese one
// has the keys of the US keyboard). Lang1 and Lang2 (Hangul and Hanja) are
// 0x72 and 0x71 as QEMU and noVNC give them; on a Korean system the key
// path makes them the whole bytes 0xF2 and 0xF1 (Handle.key, and the
// library's scanCodeOf, which says what a key is on its country).

// Keys with the 0xE0 prefix.
const e0 = (key) => 0x80 | key;

// The one table: every key sent.
const table = {
  Escape: 0x01,
  Digit1: 0x02,
  Digit2: 0x03,
  Digit3: 0x04,
  Digit4: 0x05,
  Digit5: 0x06,
  Digit6: 0x07,
  Digit7: 0x08,
  Digit8: 0x09,
  Digit9: 0x0a,
  Digit0: 0x0b,
  Minus: 0x0c,
  Equal: 0x0d,
  Backspace: 0x0e,
  Tab: 0x0f,
  KeyQ: 0x10,
  KeyW: 0x11,
  KeyE: 0x12,
  KeyR: 0x13,
  KeyT: 0x14,
  KeyY: 0x15,
  KeyU: 0x16,
  KeyI: 0x17,
  KeyO: 0x18,
  KeyP: 0x19,
  BracketLeft: 0x1a, // '@' on the Japanese keyboard
  BracketRight: 0x1b, // '[' on the Japanese keyboard
  Enter: 0x1c,
  ControlLeft: 0x1d,
  KeyA: 0x1e,
  KeyS: 0x1f,
  KeyD: 0x20,
  KeyF: 0x21,
  KeyG: 0x22,
  KeyH: 0x23,
  KeyJ: 0x24,
  KeyK: 0x25,
  KeyL: 0x26,
  Semicolon: 0x27,
  Quote: 0x28, // ':' on the Japanese keyboard
  Backquote: 0x29, // Hankaku/Zenkaku on the Japanese keyboard
  ShiftLeft: 0x2a,
  Backslash: 0x2b, // ']' beside Enter on the Japanese keyboard
  KeyZ: 0x2c,
  KeyX: 0x2d,
  KeyC: 0x2e,
  KeyV: 0x2f,
  KeyB: 0x30,
  KeyN: 0x31,
  KeyM: 0x32,
  Comma: 0x33,
  Period: 0x34,
  Slash: 0x35,
  ShiftRight: 0x36,
  NumpadMultiply: 0x37,
  AltLeft: 0x38,
  Space: 0x39,
  CapsLock: 0x3a, // Eisu on the Japanese keyboard
  F1: 0x3b,
  F2: 0x3c,
  F3: 0x3d,
  F4: 0x3e,
  F5: 0x3f,
  F6: 0x40,
  F7: 0x41,
  F8: 0x42,
  F9: 0x43,
  F10: 0x44,
  NumLock: 0x45,
  ScrollLock: 0x46,
  Numpad7: 0x47,
  Numpad8: 0x48,
  Numpad9: 0x49,
  NumpadSubtract: 0x4a,
  Numpad4: 0x4b,
  Numpad5: 0x4c,
  Numpad6: 0x4d,
  NumpadAdd: 0x4e,
  Numpad1: 0x4f,
  Numpad2: 0x50,
  Numpad3: 0x51,
  Numpad0: 0x52,
  NumpadDecimal: 0x53,
  IntlBackslash: 0x56,
  F11: 0x57,
  F12: 0x58,
  KanaMode: 0x70, // Katakana/Hiragana
  IntlRo: 0x73, // Ro, '\' and '_'
  Convert: 0x79, // Henkan
  NonConvert: 0x7b, // Muhenkan
  IntlYen: 0x7d, // Yen and '|'
  NumpadEnter: e0(0x1c),
  ControlRight: e0(0x1d),
  NumpadDivide: e0(0x35),
  PrintScreen: e0(0x37),
  AltRight: e0(0x38),
  Home: e0(0x47),
  ArrowUp: e0(0x48),
  PageUp: e0(0x49),
  ArrowLeft: e0(0x4b),
  ArrowRight: e0(0x4d),
  End: e0(0x4f),
  ArrowDown: e0(0x50),
  PageDown: e0(0x51),
  Insert: e0(0x52),
  Delete: e0(0x53),
  MetaLeft: e0(0x5b),
  MetaRight: e0(0x5c),
  ContextMenu: e0(0x5d),
  Lang1: 0x72, // Hangul/English
  Lang2: 0x71, // Hanja
};

/**
 * The keycode of a KeyboardEvent.code, or null for a key this table does
 * not know (Pause, whose E1 sequence has no keycode here; F13 and above;
 * keys of other keyboards): such keys are never sent.
 */
export function keycodeOf(code) {
  return Object.hasOwn(table, code) ? table[code] : null;
}

/** Every code the table knows, with its keycode. */
export const KEYCODES = Object.freeze({ ...table });
