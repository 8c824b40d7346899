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

/** The error of a call the library refused; `result` is the result's name. */
export class RoravuzeError extends Error {
  constructor(call, result, code) {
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

// The module's bytes, when the caller gave none: beside this file.
async function defaultModuleBytes() {
  const url = new URL('./roravuze.wasm', import.meta.url);
  if (url.protocol === 'file:' && typeof process !== 'undefined' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`roravuze: cannot load ${url}: ${response.status}`);
  return response.arrayBuffer();
}

// The module beside this file is compiled once for every library made.
let defaultModule;

// `source`: the module, its bytes, or nothing for the file beside this one.
function compileModule(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source !== undefined) return WebAssembly.compile(source);
  defaultModule ??= defaultModuleBytes().then((bytes) => WebAssembly.compile(bytes));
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

// The text at `address`: `length` bytes, or up to its NUL.
function readText(x, address, length) {
  const bytes = new Uint8Array(x.memory.buffer, address);
  const end = length ?? bytes.indexOf(0);
  return new TextDecoder().decode(bytes.subarray(0, end));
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
  const resultName = (code) => readText(x, x.result_name(code));
  // The picture's presses reopen a handle again and again, so they run on
  // an instance of their own, made at the first picture.
  let drawing;
  // The handle values this library has open, for open's choice of a free one.
  const inUse = new Set();

  class Handle {
    #settings;
    constructor(handle, openResult, settings) {
      this.handle = handle;
      this.openResult = openResult;
      this.#settings = settings;
    }

    /** Translates one keystroke; fields left out are 0. */
    translate(record = {}) {
      const fields = readFields('translate', record, RECORD_SPEC);
      const address = x.record_buffer();
      const bytes = new Uint8Array(x.memory.buffer, address, RECORD_SIZE);
      bytes.fill(0);
      for (const [name, offset, width] of RECORD_FIELDS) {
        bytes[offset] = fields[name] & U8;
        if (width === 2) bytes[offset + 1] = fields[name] >> 8;
      }
      const code = x.translate(this.handle);
      const after = new Uint8Array(x.memory.buffer, address, RECORD_SIZE);
      const out = {};
      for (const [name, offset, width] of RECORD_FIELDS) {
        out[name] = width === 2 ? after[offset] | (after[offset + 1] << 8) : after[offset];
      }
      return { result: resultName(code), code, record: out, rule: readText(x, x.rule_buffer()) };
    }

    /** Sets pass-through (0 or 1) and the source code page; returns the result's name. */
    notify(settings) {
      const { passThrough, srcCodePage } = readFields('notify', settings, {
        passThrough: [U16, undefined],
        srcCodePage: [U16, undefined],
      });
      const result = resultName(x.notify(this.handle, passThrough, srcCodePage));
      if (result === 'DEZID_OK') this.#settings = { ...this.#settings, srcCodePage };
      return result;
    }

    /** Closes the handle; returns the result's name. */
    close() {
      const result = resultName(x.close(this.handle));
      if (result === 'DEZID_OK') inUse.delete(this.handle);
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
      if (result !== 'DEZID_OK' && result !== 'DEZID_LAYOUTS_DIFFER') throw new RoravuzeError('open', result, code);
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
