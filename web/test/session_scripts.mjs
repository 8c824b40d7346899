// SPDX-License-Identifier: MIT
// Runs a session script of the command-line tool through the JavaScript
// module: each call of the script goes to the module, and each expectation
// is checked against its answer.
import { existsSync } from 'node:fs';
import path from 'node:path';

import createRoravuze from '../roravuze.mjs';

// Record fields as the scripts name them, with the module's name and width.
const FIELDS = {
  r0: [null, 1],
  raw: ['rawScan', 1],
  char: ['charCode', 1],
  scan: ['scanCode', 1],
  status: ['status', 1],
  nls: ['nlsShift', 1],
  shift: ['shiftState', 2],
  flags: ['keyFlags', 2],
  r10: [null, 2],
};
const FIELD_ORDER = Object.keys(FIELDS);
const RESULTS = {
  DEZID_OK: 0x0000,
  DEZID_ERR_PARAMETER: 0x1001,
  DEZID_LAYOUTS_DIFFER: 0x1002,
  DEZID_ERR_NO_SLOT: 0x1004,
  DEZID_ERR_HANDLE: 0x1005,
  DEZID_DISCARD: 0x1050,
};
const CALL_ARGUMENTS = {
  init: ['class', 'subid', 'id'],
  open: ['dst', 'src', 'srccp', 'dstcp'],
  notify: ['passthrough', 'srccp'],
  close: [],
};

function tokensOf(line) {
  const tokens = [];
  for (const token of line.trim().split(/[ \t\r]+/)) {
    if (token === '' || token.startsWith('#')) break;
    if (token.includes('"')) throw new Error('quoted tokens are not read here');
    tokens.push(token);
  }
  return tokens;
}

function word(text) {
  const value = /^0x[0-9a-f]+$/i.test(text) ? parseInt(text.slice(2), 16) : /^\d+$/.test(text) ? Number(text) : NaN;
  if (!(value <= 0xffff)) throw new Error(`'${text}' is not a number 0-65535`);
  return value;
}

function hex(text, width) {
  const digits = text.replace(/^0x/i, '');
  const value = /^[0-9a-f]+$/i.test(digits) ? parseInt(digits, 16) : NaN;
  if (!(value < 2 ** (8 * width))) throw new Error(`'${text}' is not a ${8 * width}-bit hexadecimal value`);
  return value;
}

function resultCode(text) {
  if (Object.hasOwn(RESULTS, text)) return RESULTS[text];
  if (Object.hasOwn(RESULTS, `DEZID_${text}`)) return RESULTS[`DEZID_${text}`];
  return word(text);
}

// Named arguments (any order) or positional ones in the order of the C call.
function callArguments(call, tokens) {
  const names = CALL_ARGUMENTS[call];
  const values = {};
  const named = tokens.some((t) => t.includes('='));
  tokens.forEach((token, i) => {
    const [name, value] = named ? token.split('=') : [names[i], token];
    if (!names.includes(name)) throw new Error(`'${token}' is not an argument of ${call}`);
    values[name] = word(value);
  });
  return values;
}

// The fields of a record: "name=value" tokens, or its 12 bytes as 12
// tokens or one of 24 digits. Returns script field name -> value.
function recordFields(tokens, allowMark) {
  const fields = {};
  const bytes = tokens.length === 1 && /^[0-9a-f]{24}$/i.test(tokens[0]) ? tokens[0].match(/../g) : tokens;
  if (!bytes.some((t) => t.includes('=')) && bytes.length === 12) {
    const b = bytes.map((t) => hex(t, 1));
    let offset = 0;
    for (const name of FIELD_ORDER) {
      const width = FIELDS[name][1];
      fields[name] = width === 2 ? b[offset] | (b[offset + 1] << 8) : b[offset];
      offset += width;
    }
    return fields;
  }
  for (const token of tokens) {
    const [name, raw] = token.split('=');
    if (!Object.hasOwn(FIELDS, name) || raw === undefined) throw new Error(`'${token}' is not a record field`);
    fields[name] = hex(allowMark ? raw.replace(/\*$/, '') : raw, FIELDS[name][1]);
  }
  return fields;
}

function moduleRecord(fields) {
  const record = {};
  for (const [name, value] of Object.entries(fields)) {
    const [moduleName] = FIELDS[name];
    if (moduleName === null) {
      if (value !== 0) throw new Error(`the module's records carry no ${name}`);
    } else {
      record[moduleName] = value;
    }
  }
  return record;
}

function splitExpect(tokens) {
  const at = tokens.indexOf('expect');
  return at < 0 ? [tokens, null] : [tokens.slice(0, at), tokens.slice(at + 1)];
}

/**
 * Runs the script at `file`. Returns { failures, checked, skipped }: the
 * lines whose answer differs from the expectation ("file:line: what"), the
 * number of expectations checked, and the lines left out with the reason.
 */
export async function runSessionScript(file, text) {
  const name = path.basename(file);
  const baseDir = path.dirname(file);
  const failures = [];
  const skipped = [];
  let checked = 0;
  const system = { country: 0, codePages: [], boot: 'C', drives: {} };
  let lib = null;
  const handles = new Map();
  const openHandles = new Set();

  // The native host finds a CONFIG.SYS on the boot drive; the web host has
  // no drives, so what the script expects from that file is not the module's.
  const bootDriveHasConfig = () => {
    const dir = system.drives[system.boot];
    return Boolean(dir) && existsSync(path.join(path.resolve(baseDir, dir), 'CONFIG.SYS'));
  };

  const lines = text.split('\n');
  for (let n = 0; n < lines.length; ++n) {
    const where = `${name}:${n + 1}`;
    const tokens = tokensOf(lines[n]);
    if (tokens.length === 0) continue;
    const [call, ...rest] = tokens;
    const [args, expect] = splitExpect(rest);
    const fail = (what) => failures.push(`${where}: ${what}`);

    if (call === 'system') {
      for (const setting of args) {
        const [key, value = ''] = setting.split('=');
        if (key === 'country') system.country = word(value);
        else if (key === 'codepages') system.codePages = value.split(',').map(word);
        else if (key === 'boot') system.boot = value.toUpperCase();
        else if (key === 'drive') system.drives[value[0].toUpperCase()] = value.slice(2);
        else if (key !== 'instance') throw new Error(`${where}: unknown setting '${setting}'`);
      }
      // The host answers are set before a library's first call: a new
      // system is a new library, which only a script between handles allows.
      if (openHandles.size !== 0) throw new Error(`${where}: the system changes while handles are open`);
      lib = await createRoravuze({ country: system.country, codePages: system.codePages });
      continue;
    }
    lib ??= await createRoravuze({ country: system.country, codePages: system.codePages });

    const handleNumber = call === 'init' ? null : word(args.shift());
    const expected = expect ? resultCode(expect[0]) : null;
    let got;
    if (call === 'init') {
      if (bootDriveHasConfig()) {
        skipped.push(`${where}: reads CONFIG.SYS from a drive, which the web host does not have`);
        continue;
      }
      const a = callArguments(call, args);
      const answer = lib.identify({ kbdClass: a.class, kbdSubId: a.subid ?? 0, kbdId: a.id ?? 0 });
      got = resultCode(answer.result);
      for (const token of expect?.slice(1) ?? []) {
        const want = token.slice('type='.length);
        const wantType = want === 'none' ? null : word(want);
        if (answer.type !== wantType) fail(`type: expected ${want}, got ${answer.type ?? 'none'}`);
      }
    } else if (call === 'open') {
      const a = callArguments(call, args);
      try {
        const h = lib.open({ handle: handleNumber, dstType: a.dst, srcType: a.src, srcCodePage: a.srccp, dstCodePage: a.dstcp });
        handles.set(handleNumber, h);
        openHandles.add(handleNumber);
        got = resultCode(h.openResult);
      } catch (error) {
        if (error.result === undefined) throw error;
        got = resultCode(error.result);
      }
    } else if (call === 'notify' || call === 'close' || call === 'key') {
      const h = handles.get(handleNumber);
      if (h === undefined) throw new Error(`${where}: the module reaches a handle only after its open`);
      if (call === 'notify') {
        const a = callArguments(call, args);
        got = resultCode(h.notify({ passThrough: a.passthrough, srcCodePage: a.srccp }));
      } else if (call === 'close') {
        callArguments(call, args);
        got = resultCode(h.close());
        if (got === RESULTS.DEZID_OK) openHandles.delete(handleNumber);
      } else {
        const out = h.translate(moduleRecord(recordFields(args, false)));
        got = out.code;
        const want = recordFields(expect?.slice(1) ?? [], true);
        for (const [field, value] of Object.entries(want)) {
          const [moduleName, width] = FIELDS[field];
          const actual = moduleName === null ? 0 : out.record[moduleName];
          if (actual !== value) {
            const digits = 2 * width;
            const show = (v) => v.toString(16).toUpperCase().padStart(digits, '0');
            fail(`${field}: expected ${show(value)}, got ${show(actual)}`);
          }
        }
      }
    } else {
      throw new Error(`${where}: unknown call '${call}'`);
    }
    if (expected !== null) {
      ++checked;
      if (got !== expected) fail(`result: expected 0x${expected.toString(16)}, got 0x${got.toString(16)}`);
    }
  }
  return { failures, checked, skipped };
}
