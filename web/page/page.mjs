// SPDX-License-Identifier: MIT
// The page: the settings (also from the query string), the keys pressed on
// the pad as records, the log of their translations, and the handle's
// keyboard picture, with the last key pressed outlined and told in words,
// and as a table of text a key a row.
import createRoravuze from '../roravuze.mjs';
import wasmBytes from '../roravuze.wasm';
import { RELEASE_BIT, SECONDARY_FLAG, scanCodeOf, shiftStateOf, MODIFIER_BITS } from './scan_codes.mjs';

const COLUMN_NAMES = ['Normal', 'Shift', 'Alt', 'Ctrl'];
// The usual code page of a country, which the page's system reports.
const SYSTEM_CODE_PAGE = { 81: 932, 82: 949, 86: 1381, 88: 950 };

const hexByte = (v) => v.toString(16).toUpperCase().padStart(2, '0');
const hexWord = (v) => v.toString(16).toUpperCase().padStart(4, '0');

const $ = (id) => document.getElementById(id);
const controls = ['country', 'src', 'dst', 'srcCp', 'dstCp'].map($);
const [countryBox, srcBox, dstBox, srcCpBox, dstCpBox] = controls;
const statusLine = $('status');
const pad = $('pad');
const logBody = $('log').tBodies[0];
const unmappedList = $('unmapped');
const picture = $('picture').attachShadow({ mode: 'open' });
const pictureKeys = $('picture-keys').tBodies[0];
const lastKey = $('last-key');

const module = await WebAssembly.compile(wasmBytes);
let lib = null;
let handle = null;
// The modifier keys held down on the pad, by KeyboardEvent.code.
const down = new Set();
// The keys pressed on the pad and not yet released: a release comes only
// after its press (a Tab that brings the focus here releases elsewhere).
const pressedHere = new Set();
const unmapped = new Set();

// The query's settings: each one given must name a choice of its box.
// Returns those that name none: { name, value, choices }.
function readQuery() {
  const q = new URLSearchParams(location.search);
  const wrong = [];
  for (const box of controls) {
    const value = q.get(box.id);
    if (value === null) continue;
    if ([...box.options].some((o) => o.value === value)) box.value = value;
    else wrong.push({ name: box.id, value, choices: [...box.options].map((o) => o.value) });
  }
  return wrong;
}

function writeQuery() {
  const q = new URLSearchParams({
    country: countryBox.value,
    src: srcBox.value,
    dst: dstBox.value,
    srcCp: srcCpBox.value,
    dstCp: dstCpBox.value,
  });
  try {
    history.replaceState(null, '', `?${q}`);
  } catch {
    // Some file:// pages may not change their address; the settings still apply.
  }
}

// The address names settings the page does not have: no handle, and the
// user told which, until a setting is chosen.
function refuseQuery(wrong) {
  lib = null;
  handle = null;
  statusLine.textContent =
    'The address names no choice for ' +
    wrong.map((w) => `${w.name}=${JSON.stringify(w.value)} (choices: ${w.choices.join(', ')})`).join('; ') +
    '. No handle is open and keys are not sent: choose the settings above.';
  statusLine.className = 'refused';
  statusLine.dataset.openResult = '';
  statusLine.dataset.queryError = wrong.map((w) => w.name).join(' ');
  picture.replaceChildren();
  pictureKeys.replaceChildren();
}

// A new library for every change of the settings: the host answers are
// given before its first call, and a fresh state forgets swallowed keys.
async function applySettings() {
  writeQuery();
  const country = Number(countryBox.value);
  const systemCp = SYSTEM_CODE_PAGE[country] ?? 437;
  lib = await createRoravuze({ country, codePages: [systemCp, systemCp], module });
  handle = null;
  down.clear();
  const settings = {
    dstType: Number(dstBox.value),
    srcType: Number(srcBox.value),
    srcCodePage: Number(srcCpBox.value),
    dstCodePage: Number(dstCpBox.value),
  };
  try {
    handle = lib.open(settings);
  } catch (error) {
    statusLine.textContent = `The handle is refused: ${error.result ?? error.message}. Keys are not sent.`;
    statusLine.className = 'refused';
    statusLine.dataset.openResult = error.result ?? '';
    delete statusLine.dataset.queryError;
    picture.replaceChildren();
    pictureKeys.replaceChildren();
    return;
  }
  statusLine.textContent =
    `Country ${country}, system code pages ${systemCp}, ${systemCp}: type ${settings.srcType} to ` +
    `type ${settings.dstType}, code page ${settings.srcCodePage} to ${settings.dstCodePage} ` +
    `opens with ${handle.openResult}.`;
  statusLine.className = '';
  statusLine.dataset.openResult = handle.openResult;
  delete statusLine.dataset.queryError;
  const svg = await handle.matrixSvg();
  // The picture lives in a shadow root, so that its style stays its own.
  picture.innerHTML =
    '<style>:host{display:block} svg{width:100%;height:auto}' +
    '.pressed .cap{stroke:#000;stroke-width:5}</style>' +
    svg.replace(/^<\?xml[^>]*>\s*/, '');
  describePicture();
}

// The picture's text: its own name is its headline, and every key's title
// goes to the table of the picture as text, a row a key.
function describePicture() {
  const svg = picture.querySelector('svg');
  const title = svg.querySelector(':scope > title');
  svg.removeAttribute('aria-labelledby');
  svg.setAttribute('aria-label', `${title.textContent}; the keyboard picture as text, above the pad, tells it key by key`);
  const rows = new Map();
  for (const g of picture.querySelectorAll('g.key')) {
    let row = rows.get(g.dataset.key);
    if (!row) {
      row = document.createElement('tr');
      row.dataset.key = g.dataset.key;
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = g.dataset.key;
      row.append(th, ...COLUMN_NAMES.map(() => document.createElement('td')));
      rows.set(g.dataset.key, row);
    }
    // A title reads "Key 3A (Caps Lock), Shift: what becomes of it".
    const [, name, what] = /^Key [0-9A-F]{2}(?: \(([^)]*)\))?, \w+: (.*)$/s.exec(g.querySelector('title').textContent);
    const td = row.cells[1 + COLUMN_NAMES.indexOf(g.dataset.column)];
    td.textContent = what;
    td.dataset.fate = g.classList[1];
    if (name) row.cells[0].textContent = `${g.dataset.key} ${name}`;
  }
  pictureKeys.replaceChildren(...[...rows.values()].sort((a, b) => a.dataset.key.localeCompare(b.dataset.key)));
}

// Outlines the key pressed in the picture: `key` in `column`, or none.
function markPressed(key, column) {
  for (const old of picture.querySelectorAll('.pressed')) old.classList.remove('pressed');
  if (key === null) return null;
  const g = picture.querySelector(`g.key[data-key="${hexByte(key)}"][data-column="${COLUMN_NAMES[column]}"]`);
  g?.classList.add('pressed');
  return g;
}

// Scrolls the picture so that its keyboard with `g` shows.
function reveal(g) {
  const box = $('picture-box');
  const board = g?.closest('g[id^="column-"]');
  if (!board) return;
  const top = board.getBoundingClientRect().top - box.getBoundingClientRect().top;
  box.scrollTop += top - 40;
}

function cell(text, className) {
  const td = document.createElement('td');
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

// One row of the log: the key, which way it went (`down`), the record sent
// and what the filter made of it.
function logTranslation(code, down, record, out) {
  const r = out.record;
  const tr = document.createElement('tr');
  Object.assign(tr.dataset, {
    code,
    down: String(down),
    result: out.result,
    raw: hexByte(r.rawScan),
    char: hexByte(r.charCode),
    scan: hexByte(r.scanCode),
    nls: hexByte(r.nlsShift),
    shift: hexWord(r.shiftState),
    flags: hexWord(r.keyFlags),
    rule: out.rule,
  });
  tr.append(
    cell(`${code} ${down ? '\u2193' : '\u2191'}`, 'code'),
    cell(`${hexByte(record.rawScan)} ${hexByte(record.charCode)} ${hexWord(record.shiftState)}` +
      (record.keyFlags ? ` flags ${hexWord(record.keyFlags)}` : ''), 'hex sent'),
    cell(out.result, 'result'),
    cell(tr.dataset.raw, 'hex'),
    cell(tr.dataset.char, 'hex'),
    cell(tr.dataset.scan, 'hex'),
    cell(tr.dataset.nls, 'hex'),
    cell(tr.dataset.shift, 'hex'),
    cell(tr.dataset.flags, 'hex'),
    cell(out.rule, 'rule'),
  );
  tr.querySelector('.code').setAttribute('aria-label', `${code} ${down ? 'pressed' : 'released'}`);
  logBody.append(tr);
  tr.scrollIntoView({ block: 'nearest' });
}

// The picture shows a press of the key on a fresh handle: outline it, and
// say in words what the pad's press became.
function showPress(code, record, out) {
  const column = lib.columnOf(record.shiftState);
  const secondary = (record.keyFlags & SECONDARY_FLAG) !== 0;
  const key = record.rawScan >= 0xf0 && record.scanCode === 0 ? record.rawScan : record.rawScan & 0x7f;
  const where = `key ${hexByte(key)}${secondary ? ' with the E0 prefix' : ''} under ${COLUMN_NAMES[column]}`;
  let fate;
  if (out.result === 'DEZID_DISCARD') fate = 'discarded';
  else if (out.result !== 'DEZID_OK') fate = out.result;
  else {
    const r = out.record;
    const toKey = r.rawScan >= 0xf0 && r.scanCode === 0 ? r.rawScan : r.rawScan & 0x7f;
    fate = `delivered as key ${hexByte(toKey)} under ${COLUMN_NAMES[lib.columnOf(r.shiftState)]}`;
  }
  // The picture draws the keys without the E0 prefix only: an E0 key has
  // no cap of its own there, and the one of its code is another key.
  const g = secondary ? markPressed(null) : markPressed(key, column);
  lastKey.textContent = `Last key: ${code}, ${where}: ${fate}.` + (secondary ? ' The picture does not draw keys with the E0 prefix.' : g ? '' : ' The picture has no cap for it.');
  reveal(g);
}

// The character a key gives, when the browser reports one printable ASCII
// character with neither Ctrl nor Alt down; else 00.
function charCodeOf(event) {
  if (event.ctrlKey || event.altKey || event.key.length !== 1) return 0;
  const c = event.key.charCodeAt(0);
  return c >= 0x20 && c < 0x7f ? c : 0;
}

function onKey(event) {
  const press = event.type === 'keydown';
  // The documented way out of the pad: not a keystroke.
  if (press && event.code === 'Escape' && event.shiftKey && !event.ctrlKey && !event.altKey) {
    event.preventDefault();
    countryBox.focus();
    return;
  }
  const scan = scanCodeOf(event.code);
  event.preventDefault();
  if (press) pressedHere.add(event.code);
  else if (!pressedHere.delete(event.code)) return;
  if (scan === null) {
    if (press && !unmapped.has(event.code)) {
      unmapped.add(event.code);
      const li = document.createElement('li');
      li.textContent = event.code || `(no code; key "${event.key}")`;
      unmappedList.append(li);
    }
    return;
  }
  if (MODIFIER_BITS[event.code] !== undefined) {
    if (press) down.add(event.code);
    else down.delete(event.code);
  }
  // A whole-byte key sends no release.
  if (!press && scan.wholeByte) return;
  if (handle === null) return;
  const record = {
    rawScan: scan.wholeByte || press ? scan.key : scan.key | RELEASE_BIT,
    charCode: press ? charCodeOf(event) : 0,
    scanCode: scan.wholeByte ? 0 : scan.key,
    shiftState: shiftStateOf(down),
    keyFlags: scan.secondary ? SECONDARY_FLAG : 0,
  };
  const out = handle.translate(record);
  logTranslation(event.code, press, record, out);
  if (press) showPress(event.code, record, out);
}

pad.addEventListener('keydown', onKey);
pad.addEventListener('keyup', onKey);
// Keys held while the pad loses the focus are released by the browser
// elsewhere; the page starts again with none held.
pad.addEventListener('blur', () => {
  down.clear();
  pressedHere.clear();
});
for (const box of controls) box.addEventListener('change', () => void applySettings());
$('clear').addEventListener('click', () => {
  logBody.replaceChildren();
  unmappedList.replaceChildren();
  unmapped.clear();
});

const wrongQuery = readQuery();
if (wrongQuery.length === 0) await applySettings();
else refuseQuery(wrongQuery);
document.body.dataset.ready = 'true';
pad.focus();
