// SPDX-License-Identifier: MIT
// The JavaScript module: the example session scripts through it, the calls
// of its interface, and the arguments it refuses.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import createRoravuze, { RoravuzeError } from '../roravuze.mjs';
import { runSessionScript } from './session_scripts.mjs';

const examples = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples');
const scripts = readdirSync(examples).filter((f) => f.endsWith('.session')).sort();

test('the example scripts are there', () => {
  assert.ok(scripts.length >= 5, `only ${scripts.length} scripts in ${examples}`);
});

for (const script of scripts) {
  test(`examples/${script} through the module`, async (t) => {
    const file = path.join(examples, script);
    const { failures, checked, skipped } = await runSessionScript(file, readFileSync(file, 'utf8'));
    for (const line of skipped) t.diagnostic(`not checked: ${line}`);
    assert.deepEqual(failures, []);
    assert.ok(checked > 0, 'no expectation was checked');
  });
}

test('a Japanese handle from type 0 to type 5', async () => {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  assert.equal(h.openResult, 'DEZID_LAYOUTS_DIFFER');
  const out = h.translate({ rawScan: 0x3a, scanCode: 0x3a, shiftState: 0x0002 });
  assert.deepEqual(
    { result: out.result, code: out.code, record: out.record },
    {
      result: 'DEZID_OK',
      code: 0,
      record: { rawScan: 0x3a, charCode: 0x80, scanCode: 0, status: 0, nlsShift: 0, shiftState: 0x0208, keyFlags: 0 },
    },
  );
  assert.equal(out.rule, 'step 6: special-key function 4 (Caps Lock) of key 3A in column Shift is key 3A in column Alt on keyboard type 5');
  // Ctrl with '@' has no counterpart: discarded, and its release with it.
  const press = h.translate({ rawScan: 0x1a, scanCode: 0x1a, shiftState: 0x0104 });
  const release = h.translate({ rawScan: 0x9a, scanCode: 0x1a, shiftState: 0x0104 });
  assert.deepEqual(
    [press.result, press.rule, release.result, release.rule],
    [
      'DEZID_DISCARD',
      'step 6: no counterpart on keyboard type 5 for key 1A in column Ctrl: discarded',
      'DEZID_DISCARD',
      'step 1: the release or repeat of key 1A, dropped just before: discarded',
    ],
  );
  assert.equal(h.notify({ passThrough: 0, srcCodePage: 932 }), 'DEZID_OK');
  assert.equal(h.close(), 'DEZID_OK');
  assert.equal(h.close(), 'DEZID_ERR_HANDLE');
  // A failed call has no rule.
  assert.deepEqual(((r) => [r.result, r.rule])(h.translate({ rawScan: 0x1e })), ['DEZID_ERR_HANDLE', '']);
});

test('identify: the Korean keyboard is type 10 with no drive to read', async () => {
  const korea = await createRoravuze({ country: 82, codePages: [949, 949] });
  assert.deepEqual(korea.identify({ kbdClass: 1, kbdSubId: 0x31, kbdId: 0x3031 }), { result: 'DEZID_OK', type: 10 });
  const japan = await createRoravuze({ country: 81, codePages: [932, 932] });
  assert.deepEqual(japan.identify({ kbdClass: 1, kbdSubId: 0x31, kbdId: 0x3031 }), { result: 'DEZID_OK', type: 0 });
  assert.deepEqual(japan.identify({ kbdClass: 2 }), { result: 'DEZID_ERR_PARAMETER', type: null });
});

test('each library has a state of its own', async () => {
  const a = await createRoravuze({ country: 81, codePages: [932, 932] });
  const b = await createRoravuze({ country: 81, codePages: [932, 932] });
  const ha = a.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  const hb = b.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  assert.equal(ha.handle, hb.handle);
  // The press discarded on one library swallows its release there only.
  assert.equal(ha.translate({ rawScan: 0x1a, scanCode: 0x1a, shiftState: 0x0104 }).result, 'DEZID_DISCARD');
  assert.equal(hb.translate({ rawScan: 0x9a, scanCode: 0x1a, shiftState: 0x0104 }).result, 'DEZID_DISCARD');
  assert.equal(ha.close(), 'DEZID_OK');
  assert.equal(hb.translate({ rawScan: 0x1e, scanCode: 0x1e }).result, 'DEZID_OK');
});

test('open picks free handle values and refuses what the library refuses', async () => {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const settings = { dstType: 0, srcType: 0, srcCodePage: 932, dstCodePage: 932 };
  const first = lib.open(settings);
  const second = lib.open(settings);
  assert.deepEqual([first.handle, second.handle, first.openResult], [1, 2, 'DEZID_OK']);
  first.close();
  assert.equal(lib.open(settings).handle, 1);
  assert.equal(lib.open({ ...settings, handle: 0x1234 }).handle, 0x1234);
  assert.throws(
    () => lib.open({ ...settings, dstType: 7 }),
    (e) => e instanceof RoravuzeError && e.result === 'DEZID_ERR_PARAMETER' && /DEZID_ERR_PARAMETER/.test(e.message),
  );
});

test('the keyboard picture is the one of roravuze matrix --format svg', async () => {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  const svg = await h.matrixSvg();
  const committed = readFileSync(path.join(examples, '..', 'docs', 'matrix-japan-0-to-5.svg'), 'utf8');
  assert.equal(svg, committed);
  // Drawing leaves the caller's handles alone.
  assert.equal(h.translate({ rawScan: 0x3a, scanCode: 0x3a, shiftState: 0x0002 }).record.charCode, 0x80);
});

test('columnOf ranks Alt before Ctrl before Shift, as the library does', async () => {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const cases = [
    [0x0000, 0, 'none'],
    [0xf0f0, 0, 'lock bits only'],
    [0x0001, 1, 'right Shift'],
    [0x0002, 1, 'left Shift'],
    [0x0004, 3, 'Ctrl'],
    [0x0400, 3, 'right Ctrl'],
    [0x0003 | 0x0100, 3, 'Ctrl over Shift'],
    [0x0008, 2, 'Alt'],
    [0x0800, 2, 'right Alt'],
    [0x0a08 | 0x0504 | 0x0003, 2, 'Alt over both'],
  ];
  for (const [shiftState, column, what] of cases) assert.equal(lib.columnOf(shiftState), column, what);
  // A key the library rewrites lands in the column its new modifiers show:
  // 0x3A with Shift becomes Alt on type 5.
  const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  assert.equal(lib.columnOf(h.translate({ rawScan: 0x3a, scanCode: 0x3a, shiftState: 0x0002 }).record.shiftState), 2);
  assert.throws(() => lib.columnOf(0x10000), RangeError);
  assert.throws(() => lib.columnOf('2'), TypeError);
});

test('bad arguments throw, naming the field', async () => {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  const open = { dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 };
  const cases = [
    [() => createRoravuze({ codePages: [932] }), TypeError, /country is required/],
    [() => createRoravuze({ country: 81 }), TypeError, /codePages/],
    [() => createRoravuze({ country: 70000, codePages: [] }), RangeError, /country 70000/],
    [() => createRoravuze({ country: 81, codePages: [932, -1] }), RangeError, /codePages\[1\]/],
    [() => createRoravuze({ country: 81, codePages: new Array(11).fill(932) }), RangeError, /codePages has 11/],
    [() => createRoravuze({ country: '81', codePages: [] }), TypeError, /country must be an integer/],
    [() => createRoravuze({ country: 81, codePages: [], region: 1 }), TypeError, /unknown field 'region'/],
    [() => lib.open({ ...open, dstType: 1.5 }), TypeError, /dstType must be an integer/],
    [() => lib.open({ ...open, srcCodePage: 65536 }), RangeError, /srcCodePage 65536/],
    [() => lib.open({ ...open, handle: 0xffff }), RangeError, /handle 65535/],
    [() => lib.open({ dstType: 5, srcType: 0, srcCodePage: 932 }), TypeError, /dstCodePage is required/],
    [() => lib.open({ ...open, dst: 5 }), TypeError, /unknown field 'dst'/],
    [() => lib.open(null), TypeError, /open: expects an object/],
    [() => h.translate({ rawScan: 0x100 }), RangeError, /rawScan 256/],
    [() => h.translate({ shiftState: 0x10000 }), RangeError, /shiftState 65536/],
    [() => h.translate({ keyFlags: null }), TypeError, /keyFlags must be an integer/],
    [() => h.translate({ raw: 0x3a }), TypeError, /unknown field 'raw'/],
    [() => h.notify({ passThrough: 0 }), TypeError, /srcCodePage is required/],
    [() => h.notify({ passThrough: 0x10000, srcCodePage: 0 }), RangeError, /passThrough/],
    [() => lib.identify({}), TypeError, /kbdClass is required/],
    [() => lib.identify({ kbdClass: 1, kbdId: -1 }), RangeError, /kbdId -1/],
  ];
  for (const [call, kind, message] of cases) {
    await assert.rejects(async () => call(), (e) => e instanceof kind && message.test(e.message), String(message));
  }
});
