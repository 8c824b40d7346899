// SPDX-License-Identifier: MIT
// The page's table of KeyboardEvent.code: every key of the drawn keyboard
// can be typed, and no two codes send the same key.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import createRoravuze from '../roravuze.mjs';
import { scanCodeOf, shiftStateOf } from '../page/scan_codes.mjs';

// Every KeyboardEvent.code of the UI Events code list that names a key of
// a PC keyboard with the Japanese, Korean or Taiwanese keys.
const CODES = [
  'Escape', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12', 'ScrollLock',
  'Backquote', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8',
  'Digit9', 'Digit0', 'Minus', 'Equal', 'IntlYen', 'Backspace', 'Tab', 'KeyQ', 'KeyW', 'KeyE', 'KeyR',
  'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft', 'BracketRight', 'Enter', 'CapsLock',
  'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL', 'Semicolon', 'Quote',
  'Backslash', 'ShiftLeft', 'IntlBackslash', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM',
  'Comma', 'Period', 'Slash', 'IntlRo', 'ShiftRight', 'ControlLeft', 'AltLeft', 'NonConvert', 'Space',
  'Convert', 'KanaMode', 'Lang1', 'Lang2', 'AltRight', 'ControlRight', 'MetaLeft', 'MetaRight',
  'ContextMenu', 'NumLock', 'NumpadDivide', 'NumpadMultiply', 'NumpadSubtract', 'Numpad7', 'Numpad8',
  'Numpad9', 'NumpadAdd', 'Numpad4', 'Numpad5', 'Numpad6', 'Numpad1', 'Numpad2', 'Numpad3',
  'NumpadEnter', 'Numpad0', 'NumpadDecimal', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PrintScreen',
];

test('every code of a PC keyboard is in the table, and no two send the same key', () => {
  const sent = new Map();
  for (const code of CODES) {
    const scan = scanCodeOf(code);
    assert.ok(scan, `${code} has no scan code`);
    const id = `${scan.key}/${scan.secondary}/${scan.wholeByte}`;
    assert.ok(!sent.has(id), `${code} and ${sent.get(id)} send the same key`);
    sent.set(id, code);
  }
  for (const code of ['Pause', 'F13', 'Fn', '', 'KeyÄ', 'toString']) assert.equal(scanCodeOf(code), null, code);
});

test('every key of the keyboard picture can be typed', async () => {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const svg = await lib.open({ dstType: 0, srcType: 0, srcCodePage: 932, dstCodePage: 932 }).matrixSvg();
  // The keys on the Normal keyboard, before the strip of keys without a place.
  const normal = svg.slice(svg.indexOf('<g id="column-Normal">'));
  const board = normal.slice(0, normal.indexOf('Key codes with no place on this keyboard'));
  const drawn = [...board.matchAll(/data-key="([0-9A-F]{2})"/g)].map((m) => parseInt(m[1], 16));
  assert.ok(drawn.length >= 80, `only ${drawn.length} keys drawn`);
  const typed = new Set(CODES.map(scanCodeOf).filter((s) => !s.secondary && !s.wholeByte).map((s) => s.key));
  assert.deepEqual(drawn.filter((key) => !typed.has(key)), []);
});

test('the shift state tells left from right', () => {
  const cases = [
    [[], 0x0000],
    [['ShiftLeft'], 0x0002],
    [['ShiftRight'], 0x0001],
    [['ControlLeft'], 0x0104],
    [['ControlRight'], 0x0404],
    [['AltLeft'], 0x0208],
    [['AltRight'], 0x0808],
    [['ShiftLeft', 'ShiftRight', 'ControlLeft', 'AltRight'], 0x090f],
    [['KeyA', 'CapsLock'], 0x0000],
  ];
  for (const [down, state] of cases) assert.equal(shiftStateOf(new Set(down)), state, down.join('+'));
});
