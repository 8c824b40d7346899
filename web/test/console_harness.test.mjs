// SPDX-License-Identifier: MIT
// The console harness reads a guest's key events from its serial output:
// `od -An -v -w24 -tu2` lines of struct input_event, with the kernel's own
// lines among them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { parseGuestEvents } from '../console/harness.mjs';

// One od line of an input_event: time (8 words), type, code, value (low
// and high word), as a 64-bit guest writes it.
function odLine(type, code, value) {
  const words = [41520, 26770, 0, 0, 12345, 7, 0, 0, type, code, value & 0xffff, value >>> 16];
  return words.map((word) => String(word).padStart(6)).join('');
}
const scan = (value) => odLine(4, 4, value);
const key = (code, value) => odLine(1, code, value);
const sync = () => odLine(0, 0, 0);

test('guest serial output gives the key events in order', () => {
  const cases = [
    {
      name: 'a press and its release, each with its scan code',
      lines: [scan(0x1e), key(30, 1), sync(), scan(0x1e), key(30, 0), sync()],
      events: [{ scan: 0x1e, code: 30, down: true }, { scan: 0x1e, code: 30, down: false }],
    },
    {
      name: 'an E0 key, its scan code with 0x80',
      lines: [scan(0x9d), key(97, 1), sync()],
      events: [{ scan: 0x9d, code: 97, down: true }],
    },
    {
      name: 'autorepeats left out, and the scan code not carried to them',
      lines: [scan(0x2a), key(42, 1), sync(), key(42, 2), sync(), key(42, 2), sync(),
        scan(0x2a), key(42, 0), sync()],
      events: [{ scan: 0x2a, code: 42, down: true }, { scan: 0x2a, code: 42, down: false }],
    },
    {
      name: 'a key event with no scan code before it',
      lines: [key(30, 1)],
      events: [{ scan: null, code: 30, down: true }],
    },
    {
      name: 'the kernel\'s lines and carriage returns among the events',
      lines: ['[    2.072793] clocksource: Switched to clocksource tsc',
        `${scan(0x7d)}\r`, 'guest: ready /dev/input/event0', `${key(124, 1)}\r`, '  1  2  3'],
      events: [{ scan: 0x7d, code: 124, down: true }],
    },
  ];
  for (const { name, lines, events } of cases) {
    assert.deepEqual(parseGuestEvents(lines.join('\n')), events, name);
  }
});
