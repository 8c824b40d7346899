// SPDX-License-Identifier: MIT
// Types of roravuze.mjs: the keyboard filter as a WebAssembly module.

/** The name of a result code: 'DEZID_OK', 'DEZID_DISCARD', ..., or '0x1234' for one without a name. */
export type ResultName =
  | 'DEZID_OK'
  | 'DEZID_ERR_PARAMETER'
  | 'DEZID_LAYOUTS_DIFFER'
  | 'DEZID_ERR_NO_SLOT'
  | 'DEZID_ERR_HANDLE'
  | 'DEZID_DISCARD'
  | `0x${string}`;

/** The host the library runs on: its country code and code-page list (at most 10 entries). It has no drives. */
export interface HostOptions {
  /** 81 Japan, 82 Korea, 86 PRC, 88 Taiwan; 0 when unknown. */
  country: number;
  /** Entry 0 the process's code page, entry 1 the first prepared for the system, ... */
  codePages: number[];
  /** The module, or its bytes, when not the roravuze.wasm beside roravuze.mjs. */
  module?: WebAssembly.Module | BufferSource;
}

/** A keystroke record; 8-bit fields but shiftState and keyFlags (16 bits). */
export interface KeyRecord {
  rawScan: number;
  charCode: number;
  scanCode: number;
  status: number;
  nlsShift: number;
  shiftState: number;
  keyFlags: number;
}

export interface HandleSettings {
  /** The handle value, 0-0xFFFE; by default the lowest from 1 that this library has not opened. */
  handle?: number;
  dstType: number;
  srcType: number;
  /** 0: the system's code page, taken at the next translation. */
  srcCodePage: number;
  dstCodePage: number;
}

export interface Translation {
  result: ResultName;
  code: number;
  /** The record after the call: deliver it when result is 'DEZID_OK'. */
  record: KeyRecord;
  /** The rule that decided the keystroke, in the words of `roravuze translate --explain`. */
  rule: string;
}

export interface Handle {
  readonly handle: number;
  /** 'DEZID_OK' (keyboard types equal) or 'DEZID_LAYOUTS_DIFFER'. */
  readonly openResult: ResultName;
  /** Translates one keystroke; fields left out are 0. */
  translate(record: Partial<KeyRecord>): Translation;
  /** Sets pass-through (0 or 1) and the source code page. */
  notify(settings: { passThrough: number; srcCodePage: number }): ResultName;
  close(): ResultName;
  /** The picture of `roravuze matrix --format svg` for this handle's types and code pages. */
  matrixSvg(): Promise<string>;
}

export interface Roravuze {
  readonly country: number;
  readonly codePages: number[];
  /** Opens a handle; throws a RoravuzeError when the library refuses. */
  open(settings: HandleSettings): Handle;
  /** The shift column (0 Normal, 1 Shift, 2 Alt, 3 Ctrl) that a shift state selects: Alt before Ctrl before Shift. */
  columnOf(shiftState: number): number;
  /** DBKBDINIT: the keyboard type of a keyboard description; type is null when none is written. */
  identify(keyboard: { kbdClass: number; kbdSubId?: number; kbdId?: number }): {
    result: ResultName;
    type: number | null;
  };
}

/** A call the library refused. */
export class RoravuzeError extends Error {
  readonly result: ResultName;
  readonly code: number;
}

/**
 * A library with a state of its own. A field out of range throws a
 * RangeError, a missing, unknown or non-integer one a TypeError, each
 * naming the field.
 */
export default function createRoravuze(options: HostOptions): Promise<Roravuze>;
