// SPDX-License-Identifier: MIT
// The page: the settings (also from the query string), the keys pressed on
// the pad as records, the log of their translations, and the handle's
// keyboard picture with the pressed and the delivered key marked.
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

const module = await WebAssembly.compile(wasmBytes);
let lib = null;
let handle = null;
// The modifier keys held down on the pad, by KeyboardEvent.code.
const down = new Set();
const unmapped = new Set();

function selectValue(box, value) {
  if (value !== null && [...box.options].some((o) => o.value === value)) box.value = value;
}

function readQuery() {
  const q = new URLSearchParams(location.search);
  selectValue(countryBox, q.get('country'));
  selectValue(srcBox, q.get('src'));
  selectValue(dstBox, q.get('dst'));
  selectValue(srcCpBox, q.get('srcCp'));
  selectValue(dstCpBox, q.get('dstCp'));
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
    picture.replaceChildren();
    return;
  }
  statusLine.textContent =
    `Country ${country}, system code pages ${systemCp}, ${systemCp}: type ${settings.srcType} to ` +
    `type ${settings.dstType}, code page ${settings.srcCodePage} to ${settings.dstCodePage} ` +
    `opens with ${handle.openResult}.`;
  statusLine.className = '';
  statusLine.dataset.openResult = handle.openResult;
  const svg = await handle.matrixSvg();
  // The picture lives in a shadow root, so that its style stays its own.
  picture.innerHTML =
    '<style>:host{display:block} svg{width:100%;height:auto}' +
    '.pressed .cap{stroke:#000;stroke-width:4}' +
    '.delivered .cap{stroke:#009e73;stroke-width:4;stroke-dasharray:6 3}' +
    '.pressed.delivered .cap{stroke:#000;stroke-dasharray:none;outline:3px dashed #009e73}</style>' +
    svg.replace(/^<\?xml[^>]*>\s*/, '');
}

// Marks one key of the picture as `kind`, and returns it.
function mark(kind, key, column) {
  for (const old of picture.querySelectorAll(`.${kind}`)) old.classList.remove(kind);
  if (key === null) return null;
  const g = picture.querySelector(`g.key[data-key="${hexByte(key)}"][data-column="${COLUMN_NAMES[column]}"]`);
  g?.classList.add(kind);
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

function logTranslation(code, record, out) {
  const r = out.record;
  const tr = document.createElement('tr');
  Object.assign(tr.dataset, {
    code,
    result: out.result,
    raw: hexByte(r.rawScan),
    char: hexByte(r.charCode),
    scan: hexByte(r.scanCode),
    nls: hexByte(r.nlsShift),
    shift: hexWord(r.shiftState),
    flags: hexWord(r.keyFlags),
    rule: out.rule,
  });
  const release = (record.rawScan & RELEASE_BIT) !== 0 && record.rawScan < 0xf0;
  tr.append(
    cell(`${code} ${release ? '\u2191' : '\u2193'}`, 'code'),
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
  logBody.append(tr);
  tr.scrollIntoView({ block: 'nearest' });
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
  const scan = scanCodeOf(event.code);
  event.preventDefault();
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
  logTranslation(event.code, record, out);
  reveal(mark('pressed', scan.wholeByte ? scan.key : scan.key & 0x7f, lib.columnOf(record.shiftState)));
  const r = out.record;
  if (out.result === 'DEZID_OK') {
    mark('delivered', scan.wholeByte ? r.rawScan : r.rawScan & 0x7f, lib.columnOf(r.shiftState));
  } else {
    mark('delivered', null);
  }
}

pad.addEventListener('keydown', onKey);
pad.addEventListener('keyup', onKey);
// Keys held while the pad loses the focus are released by the browser
// elsewhere; the page starts again with none held.
pad.addEventListener('blur', () => down.clear());
for (const box of controls) box.addEventListener('change', () => void applySettings());
$('clear').addEventListener('click', () => {
  logBody.replaceChildren();
  unmappedList.replaceChildren();
  unmapped.clear();
});

readQuery();
await applySettings();
document.body.dataset.ready = 'true';
pad.focus();
