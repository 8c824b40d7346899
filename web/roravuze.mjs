// SPDX-License-Identifier: MIT
// roravuze in JavaScript: the keyboard filter compiled to WebAssembly, with
// the host answers (country, code-page list) given by the caller. Each
// library made by createRoravuze has a state of its own.

const U8 = 0xff;
const U16 = 0xffff;

// The record fields as the module takes and gives them, in record order,
// with their offset and width in the 12-byte record.
const RECORD_FIELDS = [
  ['rawScan', 1, 1],
  ['charCode', 2, 1],
  ['scanCode', 3, 1],
  ['status', 4, 1],
  ['nlsShift', 5, 1],
  ['shiftState', 6, 2],
  ['keyFlags', 8, 2],
];
const RECORD_SIZE = 12;
// What DBKBDINIT leaves in the type buffer when it writes no type.
const TYPE_UNWRITTEN = 0xffff;
// A handle value that marks a free entry; the library never opens it.
const FREE_HANDLE = 0xffff;

// Only this module makes a RoravuzeError: what it carries is the library's answer.
const MADE_HERE = Symbol('made by roravuze.mjs');

/** The error of a call the library refused; `result` is the result's name. */
export class RoravuzeError extends Error {
  constructor(madeHere, call, result, code) {
    if (madeHere !== MADE_HERE) throw new TypeError('RoravuzeError: only the library makes one');
    super(`${call} refused: ${result}`);
    this.name = 'RoravuzeError';
    this.result = result;
    this.code = code;
  }
}

// Reads the named integer fields of `value` into an object. `limits` maps each
// field name to [maximum, default]; a default of undefined makes the field
// required. Unknown names, missing or non-integer values are TypeErrors,
// values out of range RangeErrors, each naming the field.
function readFields(where, value, limits) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new TypeError(`${where}: expects an object with the fields ${Object.keys(limits).join(', ')}`);
  }
  for (const name of Object.keys(value)) {
    if (!Object.hasOwn(limits, name)) {
      throw new TypeError(`${where}: unknown field '${name}' (fields: ${Object.keys(limits).join(', ')})`);
    }
  }
  const out = {};
  for (const [name, [max, fallback]] of Object.entries(limits)) {
    const v = value[name] === undefined ? fallback : value[name];
    if (v === undefined) throw new TypeError(`${where}: ${name} is required`);
    out[name] = checkInteger(where, name, v, max);
  }
  return out;
}

// Reads the boolean options of `value`; `defaults` maps each name to its default.
function readOptions(where, value, defaults) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new TypeError(`${where}: expects an object with the options ${Object.keys(defaults).join(', ')}`);
  }
  const out = { ...defaults };
  for (const name of Object.keys(value)) {
    if (!Object.hasOwn(defaults, name)) {
      throw new TypeError(`${where}: unknown option '${name}' (options: ${Object.keys(defaults).join(', ')})`);
    }
    if (typeof value[name] !== 'boolean') throw new TypeError(`${where}: ${name} must be true or false, not ${describe(value[name])}`);
    out[name] = value[name];
  }
  return out;
}

function checkInteger(where, name, v, max) {
  if (typeof v !== 'number' || !Number.isInteger(v)) {
    throw new TypeError(`${where}: ${name} must be an integer, not ${describe(v)}`);
  }
  if (v < 0 || v > max) {
    throw new RangeError(`${where}: ${name} ${v} is outside 0-${max}`);
  }
  return v;
}

function describe(v) {
  if (typeof v === 'string') return JSON.stringify(v);
  if (typeof v === 'number') return String(v);
  return v === null ? 'null' : typeof v;
}

const RECORD_SPEC = Object.fromEntries(RECORD_FIELDS.map(([name, , width]) => [name, [width === 1 ? U8 : U16, 0]]));

// The module's bytes from its address: under Node a file: address is read
// (with the built-in asked for at run time, so that a bundle for the browser
// holds none), anything else fetched.
async function moduleBytes(url) {
  if (url.protocol === 'file:' && typeof globalThis.process?.getBuiltinModule === 'function') {
    return globalThis.process.getBuiltinModule('node:fs/promises').readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`roravuze: cannot load ${url}: ${response.status} (roravuze.wasm goes beside the script that imports roravuze.mjs, or pass it as the module option)`);
  }
  return response.arrayBuffer();
}

// A page whose Content-Security-Policy has script-src without
// 'wasm-unsafe-eval' may not compile WebAssembly; its error says so.
async function compile(bytes) {
  try {
    return await WebAssembly.compile(bytes);
  } catch (error) {
    if (!/Content Security Policy|unsafe-eval/i.test(String(error?.message))) throw error;
    throw new Error(
      "roravuze: the page's Content-Security-Policy forbids compiling WebAssembly: add 'wasm-unsafe-eval' to its script-src",
      { cause: error },
    );
  }
}

// The module beside this file is compiled once for every library made.
let defaultModule;

// `source`: the module, its bytes, or nothing for the file beside this one.
function compileModule(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source !== undefined) return compile(source);
  defaultModule ??= moduleBytes(new URL('./roravuze.wasm', import.meta.url)).then(compile);
  return defaultModule;
}

const ENOSYS = 52;

// The system services the C library may ask for. The module has no
// environment and no files; what it would print is dropped, and any other
// service answers "not supported".
function systemImports(module, memoryOf) {
  const view = () => new DataView(memoryOf().buffer);
  const services = {
      environ_sizes_get(countOut, sizeOut) {
        view().setUint32(countOut, 0, true);
        view().setUint32(sizeOut, 0, true);
        return 0;
      },
      environ_get() {
        return 0;
      },
      fd_write(fd, iovs, iovsLength, writtenOut) {
        let total = 0;
        for (let i = 0; i < iovsLength; ++i) total += view().getUint32(iovs + 8 * i + 4, true);
        view().setUint32(writtenOut, total, true);
        return 0;
      },
      fd_seek() {
        return 70; // ESPIPE: not a seekable file
      },
      proc_exit(code) {
        throw new Error(`roravuze: the module stopped with status ${code}`);
      },
  };
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = services[name] ?? (() => ENOSYS);
  }
  return imports;
}

// One instance of the module, with the host answers set.
async function instantiate(module, country, codePages) {
  let memory;
  const instance = await WebAssembly.instantiate(module, systemImports(module, () => memory));
  const x = instance.exports;
  memory = x.memory;
  x._initialize();
  const capacity = x.code_page_capacity();
  if (codePages.length > capacity) {
    throw new RangeError(`createRoravuze: codePages has ${codePages.length} entries, at most ${capacity}`);
  }
  new Uint16Array(memory.buffer, x.code_page_buffer(), capacity).set(codePages);
  x.set_host(country, codePages.length);
  return x;
}

// One decoder for every text the module gives: its texts are ASCII.
const decoder = new TextDecoder();

// The text at `address`: `length` bytes, or up to its NUL.
function readText(x, address, length) {
  const bytes = new Uint8Array(x.memory.buffer, address);
  const end = length ?? bytes.indexOf(0);
  return decoder.decode(bytes.subarray(0, end));
}

// Writes `record` into the 12 bytes at `at`, checking each field as it
// goes: fields left out are 0; an unknown field is a TypeError.
function writeRecord(where, record, bytes, at) {
  if (record === null || typeof record !== 'object' || Array.isArray(record)) {
    throw new TypeError(`${where}: expects an object with the fields ${Object.keys(RECORD_SPEC).join(', ')}`);
  }
  bytes[at] = 0;
  bytes[at + 10] = 0;
  bytes[at + 11] = 0;
  let given = 0;
  for (let i = 0; i < RECORD_FIELDS.length; ++i) {
    const [name, offset, width] = RECORD_FIELDS[i];
    const v = record[name];
    if (v === undefined) {
      bytes[at + offset] = 0;
      if (width === 2) bytes[at + offset + 1] = 0;
      continue;
    }
    ++given;
    checkInteger(where, name, v, width === 1 ? U8 : U16);
    bytes[at + offset] = v & U8;
    if (width === 2) bytes[at + offset + 1] = v >> 8;
  }
  let fields = 0;
  for (const name in record) if (Object.hasOwn(record, name)) ++fields;
  if (fields !== given) readFields(where, record, RECORD_SPEC);
}

// The record in the 12 bytes at `at`.
function readRecord(bytes, at) {
  return {
    rawScan: bytes[at + 1],
    charCode: bytes[at + 2],
    scanCode: bytes[at + 3],
    status: bytes[at + 4],
    nlsShift: bytes[at + 5],
    shiftState: bytes[at + 6] | (bytes[at + 7] << 8),
    keyFlags: bytes[at + 8] | (bytes[at + 9] << 8),
  };
}

/**
 * Makes a library: the module with a state of its own, on a host whose
 * country and code-page list (at most 10 entries) are given here. The host
 * has no drives.
 */
export default async function createRoravuze(options = {}) {
  if (options === null || typeof options !== 'object') throw new TypeError('createRoravuze: expects an object');
  const { module: source, ...host } = options;
  const extra = Object.keys(host).find((k) => k !== 'country' && k !== 'codePages');
  if (extra !== undefined) throw new TypeError(`createRoravuze: unknown field '${extra}' (fields: country, codePages, module)`);
  if (host.country === undefined) throw new TypeError('createRoravuze: country is required');
  const country = checkInteger('createRoravuze', 'country', host.country, U16);
  if (!Array.isArray(host.codePages)) throw new TypeError('createRoravuze: codePages must be an array of code pages');
  const codePages = host.codePages.map((cp, i) => checkInteger('createRoravuze', `codePages[${i}]`, cp, U16));

  const module = await compileModule(source);
  const x = await instantiate(module, country, codePages);
  // The names of result codes, asked once each.
  const resultNames = new Map();
  const resultName = (code) => {
    let name = resultNames.get(code);
    if (name === undefined) resultNames.set(code, (name = readText(x, x.result_name(code))));
    return name;
  };
  // The module's memory as bytes, anew when it has grown.
  let heap = new Uint8Array(x.memory.buffer);
  const memoryBytes = () => (heap.buffer === x.memory.buffer ? heap : (heap = new Uint8Array(x.memory.buffer)));
  const recordAt = x.record_buffer();
  const ruleAt = x.rule_buffer();
  const batchAt = x.batch_buffer();
  const batchResultsAt = x.batch_result_buffer();
  const batchCapacity = x.batch_capacity();
  // The picture's presses reopen a handle again and again, so they run on
  // an instance of their own, made at the first picture.
  let drawing;
  // The handle values this library has open, for open's choice of a free one.
  const inUse = new Set();

  class Handle {
    #handle;
    #openResult;
    #settings;
    constructor(handle, openResult, settings) {
      this.#handle = handle;
      this.#openResult = openResult;
      this.#settings = settings;
    }

    /** The handle value the library opened; it cannot be changed. */
    get handle() {
      return this.#handle;
    }

    get openResult() {
      return this.#openResult;
    }

    /** Translates one keystroke; fields left out are 0. */
    translate(record = {}) {
      const bytes = memoryBytes();
      writeRecord('translate', record, bytes, recordAt);
      const code = x.translate(this.#handle);
      return { result: resultName(code), code, record: readRecord(memoryBytes(), recordAt), rule: readText(x, ruleAt) };
    }

    /**
     * Translates the records packed in `records` (12 bytes each, in the
     * layout of the C interface), in order, rewriting each in place.
     * Returns the result codes, and with `rules: true` the rules too.
     */
    translateMany(records, options = {}) {
      if (!(records instanceof Uint8Array) || records.length % RECORD_SIZE !== 0) {
        throw new TypeError(`translateMany: expects a Uint8Array of 12-byte records, not ${describe(records)}`);
      }
      const { rules: explain } = readOptions('translateMany', options, { rules: false });
      const count = records.length / RECORD_SIZE;
      const codes = new Uint16Array(count);
      const rules = explain ? new Array(count) : undefined;
      for (let first = 0; first < count; first += batchCapacity) {
        const n = Math.min(batchCapacity, count - first);
        const from = first * RECORD_SIZE;
        const chunk = records.subarray(from, from + n * RECORD_SIZE);
        if (explain) {
          for (let i = 0; i < n; ++i) {
            memoryBytes().set(chunk.subarray(i * RECORD_SIZE, (i + 1) * RECORD_SIZE), recordAt);
            codes[first + i] = x.translate(this.#handle);
            chunk.set(memoryBytes().subarray(recordAt, recordAt + RECORD_SIZE), i * RECORD_SIZE);
            rules[first + i] = readText(x, ruleAt);
          }
          continue;
        }
        memoryBytes().set(chunk, batchAt);
        x.translate_batch(this.#handle, n);
        const bytes = memoryBytes();
        chunk.set(bytes.subarray(batchAt, batchAt + n * RECORD_SIZE));
        codes.set(new Uint16Array(bytes.buffer, batchResultsAt, n), first);
      }
      return explain ? { codes, rules } : { codes };
    }

    /** Sets pass-through (0 or 1) and the source code page; returns the result's name. */
    notify(settings) {
      const { passThrough, srcCodePage } = readFields('notify', settings, {
        passThrough: [U16, undefined],
        srcCodePage: [U16, undefined],
      });
      const result = resultName(x.notify(this.#handle, passThrough, srcCodePage));
      if (result === 'DEZID_OK') this.#settings = { ...this.#settings, srcCodePage };
      return result;
    }

    /** Closes the handle; returns the result's name. */
    close() {
      const result = resultName(x.close(this.#handle));
      if (result === 'DEZID_OK') inUse.delete(this.#handle);
      return result;
    }

    /**
     * The picture of `roravuze matrix --format svg` for this handle's
     * keyboard types and code pages: what becomes of a press of every key,
     * alone and with Shift, Alt or Ctrl.
     */
    async matrixSvg() {
      drawing ??= instantiate(module, country, codePages);
      const d = await drawing;
      const s = this.#settings;
      const length = d.matrix_svg(s.dstType, s.srcType, s.srcCodePage, s.dstCodePage);
      if (length === 0) throw new Error('matrixSvg: the handle cannot be opened');
      return readText(d, d.svg_data(), length);
    }
  }

  return {
    country,
    codePages: [...codePages],

    /**
     * Opens a handle (the lowest value from 1 not opened by this library,
     * unless `handle` is given). Throws a RoravuzeError, with the result's
     * name, when the library refuses.
     */
    open(settings) {
      const s = readFields('open', settings, {
        handle: [FREE_HANDLE - 1, 0],
        dstType: [U16, undefined],
        srcType: [U16, undefined],
        srcCodePage: [U16, undefined],
        dstCodePage: [U16, undefined],
      });
      let handle = settings.handle;
      if (handle === undefined) for (handle = 1; inUse.has(handle); ++handle);
      const code = x.open(handle, s.dstType, s.srcType, s.srcCodePage, s.dstCodePage);
      const result = resultName(code);
      if (result !== 'DEZID_OK' && result !== 'DEZID_LAYOUTS_DIFFER') throw new RoravuzeError(MADE_HERE, 'open', result, code);
      inUse.add(handle);
      return new Handle(handle, result, s);
    },

    /** The shift column (0 Normal, 1 Shift, 2 Alt, 3 Ctrl) that a shift state selects. */
    columnOf(shiftState) {
      return x.column_of(checkInteger('columnOf', 'shiftState', shiftState, U16));
    },

    /** The keyboard type of a keyboard description; type is null when none is written. */
    identify(keyboard) {
      const k = readFields('identify', keyboard, {
        kbdClass: [U16, undefined],
        kbdSubId: [U16, 0],
        kbdId: [U16, 0],
      });
      const code = x.init(k.kbdClass, k.kbdSubId, k.kbdId);
      const type = x.kbd_type();
      return { result: resultName(code), type: type === TYPE_UNWRITTEN ? null : type };
    },
  };
}
