// SPDX-License-Identifier: MIT
// The page in Chromium, driven by real key events: from file:// and from a
// local server, on a Japanese and on a Korean handle. Set
// RORAVUZE_SCREENSHOT=FILE to keep a picture of the page after the Japanese
// keys; RORAVUZE_TOOL names the command-line tool to compare with (default
// build/tools/roravuze).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { launchChromium, serveDirectory, skip } from './chromium.mjs';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const page = path.join(web, 'index.html');
const tool = process.env.RORAVUZE_TOOL ?? path.join(web, '..', 'build', 'tools', 'roravuze');

let browser;
let server;
let serverUrl;

before(async () => {
  if (skip) return;
  assert.ok(existsSync(page), `${page} is missing: run web/build.sh`);
  browser = await launchChromium();
  // A static server of the web directory, as a user would run one.
  server = await serveDirectory(web);
  serverUrl = server.url;
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the page with the given settings and waits until it is ready for keys.
async function openPage(address) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const tab = await context.newPage();
  const errors = [];
  tab.on('pageerror', (error) => errors.push(error.message));
  tab.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  await tab.goto(address);
  await tab.waitForSelector('body[data-ready="true"]');
  await tab.click('#pad');
  return { tab, errors };
}

async function lastRow(tab) {
  return tab.$eval('#log tbody tr:last-child', (tr) => ({ ...tr.dataset }));
}

async function rowCount(tab) {
  return tab.$$eval('#log tbody tr', (rows) => rows.length);
}

// A key event the way the browser gets one from the keyboard, for keys
// the automation library has no name for.
async function dispatchKey(tab, code, key, keyCode) {
  const session = await tab.context().newCDPSession(tab);
  for (const type of ['rawKeyDown', 'keyUp']) {
    await session.send('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode: keyCode });
  }
}

// What the tool makes of one record on the same handle.
function toolTranslate(options, record) {
  const out = execFileSync(tool, ['translate', ...options, '-j', record], { encoding: 'utf8' });
  return JSON.parse(out);
}

test('from file://, a Japanese handle from type 0 to type 5', { skip }, async () => {
  const url = pathToFileURL(page);
  url.search = '?country=81&src=0&dst=5&srcCp=932&dstCp=932';
  const { tab, errors } = await openPage(url.href);
  assert.equal(await tab.$eval('#status', (p) => p.dataset.openResult), 'DEZID_LAYOUTS_DIFFER');

  // Shift with Caps Lock becomes Alt with Caps Lock on type 5.
  await tab.keyboard.down('Shift');
  assert.deepEqual(
    (({ code, result, raw, shift }) => ({ code, result, raw, shift }))(await lastRow(tab)),
    { code: 'ShiftLeft', result: 'DEZID_OK', raw: '2A', shift: '0002' },
  );
  await tab.keyboard.down('CapsLock');
  const caps = await lastRow(tab);
  assert.deepEqual(
    { result: caps.result, raw: caps.raw, char: caps.char, scan: caps.scan, shift: caps.shift },
    { result: 'DEZID_OK', raw: '3A', char: '80', scan: '00', shift: '0208' },
  );
  await tab.keyboard.up('CapsLock');
  assert.deepEqual(((r) => [r.result, r.raw, r.shift])(await lastRow(tab)), ['DEZID_OK', 'BA', '0208']);
  await tab.keyboard.up('Shift');
  // The picture marks the key pressed (Caps Lock under Shift) and the key
  // delivered (Caps Lock under Alt) of the last keystroke.
  await tab.keyboard.down('Shift');
  await tab.keyboard.down('CapsLock');
  const marks = await tab.$eval('#picture', (host) =>
    ['pressed', 'delivered'].map((kind) => {
      const g = host.shadowRoot.querySelector(`g.key.${kind}`);
      return g && `${g.dataset.key} ${g.dataset.column}`;
    }),
  );
  assert.deepEqual(marks, ['3A Shift', '3A Alt']);
  await tab.keyboard.up('CapsLock');
  await tab.keyboard.up('Shift');

  // Ctrl with '@' (the key right of P) has no counterpart on type 5.
  await tab.keyboard.down('Control');
  await tab.keyboard.press('BracketLeft');
  await tab.keyboard.up('Control');
  const rows = await tab.$$eval('#log tbody tr', (trs) => trs.map((tr) => ({ ...tr.dataset })));
  const press = rows.at(-3);
  const release = rows.at(-2);
  assert.deepEqual([press.code, press.result, press.raw, press.shift], ['BracketLeft', 'DEZID_DISCARD', '1A', '0104']);
  assert.deepEqual([release.result, release.raw], ['DEZID_DISCARD', '9A']);
  const tool = toolTranslate(['-c', '81', '-s', '0', '-t', '5', '--src-cp', '932', '--dst-cp', '932'], 'raw=1A scan=1A shift=0104');
  assert.equal(press.result, tool.result);
  assert.equal(press.rule, 'step 6: no counterpart on keyboard type 5 for key 1A in column Ctrl: discarded');
  assert.match(release.rule, /^step 1: the release or repeat of key 1A/);
  assert.match(caps.rule, /^step 6: special-key function 4 \(Caps Lock\) of key 3A in column Shift/);

  // A key the table does not know is listed and never sent.
  const before = await rowCount(tab);
  await dispatchKey(tab, 'Pause', 'Pause', 0x13);
  assert.equal(await rowCount(tab), before);
  assert.deepEqual(await tab.$$eval('#unmapped li', (lis) => lis.map((li) => li.textContent)), ['Pause']);

  if (process.env.RORAVUZE_SCREENSHOT) {
    // A short log: Ctrl with '@', then Shift with Caps Lock held down,
    // which the picture marks under Shift and under Alt.
    await tab.click('#clear');
    await tab.click('#pad');
    await tab.keyboard.down('Control');
    await tab.keyboard.press('BracketLeft');
    await tab.keyboard.up('Control');
    await tab.keyboard.down('Shift');
    await tab.keyboard.down('CapsLock');
    await tab.evaluate(() => window.scrollTo(0, 0));
    await tab.screenshot({ path: process.env.RORAVUZE_SCREENSHOT });
    await tab.keyboard.up('CapsLock');
    await tab.keyboard.up('Shift');
  }
  assert.deepEqual(errors, []);
});

test('from a local server, the Hangul key on a Korean handle', { skip }, async () => {
  const { tab, errors } = await openPage(`${serverUrl}/index.html?country=82&src=11&dst=11&srcCp=949&dstCp=949`);
  assert.equal(await tab.$eval('#status', (p) => p.dataset.openResult), 'DEZID_OK');
  await dispatchKey(tab, 'Lang1', 'HangulMode', 0x15);
  const rows = await tab.$$eval('#log tbody tr', (trs) => trs.map((tr) => ({ ...tr.dataset })));
  // A whole-byte key has no release: one row.
  assert.equal(rows.length, 1);
  const [row] = rows;
  const tool = toolTranslate(['-c', '82', '-s', '11', '-t', '11', '--src-cp', '949', '--dst-cp', '949'], 'raw=F2');
  const hex = (v, digits) => v.toString(16).toUpperCase().padStart(digits, '0');
  assert.deepEqual(
    { result: row.result, raw: row.raw, char: row.char, scan: row.scan, nls: row.nls, shift: row.shift, flags: row.flags },
    {
      result: tool.result,
      raw: hex(tool.out.raw, 2),
      char: hex(tool.out.char, 2),
      scan: hex(tool.out.scan, 2),
      nls: hex(tool.out.nls, 2),
      shift: hex(tool.out.shift, 4),
      flags: hex(tool.out.flags, 4),
    },
  );
  assert.equal(row.nls, '0C');
  assert.deepEqual(errors, []);
});
