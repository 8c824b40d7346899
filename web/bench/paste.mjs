// SPDX-License-Identifier: MIT
// The figures of the benchmarks, in Node and in a browser alike: a typed
// paste of 10,000 keystrokes on a Japanese handle from type 0 to type 5,
// one call of translate a keystroke and many records in one call of
// translateMany, with and without the rules; the best of 20 rounds, in
// nanoseconds a keystroke.
const KEYSTROKES = 10_000;
const ROUNDS = 20;

// Presses and releases of letters, digits and '@', some with Shift: the
// keys of a paste, as records.
function paste() {
  const keys = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x02, 0x03, 0x1a, 0x39];
  const records = [];
  for (let i = 0; records.length < KEYSTROKES; ++i) {
    const key = keys[i % keys.length];
    const shiftState = i % 3 === 0 ? 0x0002 : 0;
    records.push({ rawScan: key, scanCode: key, charCode: 0x61, shiftState });
    records.push({ rawScan: key | 0x80, scanCode: key, shiftState });
  }
  return records;
}

function packed(records) {
  const bytes = new Uint8Array(12 * records.length);
  records.forEach((r, i) => {
    const at = 12 * i;
    bytes[at + 1] = r.rawScan;
    bytes[at + 2] = r.charCode ?? 0;
    bytes[at + 3] = r.scanCode;
    bytes[at + 6] = r.shiftState & 0xff;
    bytes[at + 7] = r.shiftState >> 8;
  });
  return bytes;
}

// The best of ROUNDS runs of `run`, in nanoseconds a keystroke.
function best(run) {
  let sink = 0;
  let fastest = Infinity;
  for (let round = 0; round < ROUNDS; ++round) {
    const start = performance.now();
    sink ^= run();
    fastest = Math.min(fastest, ((performance.now() - start) * 1e6) / KEYSTROKES);
  }
  globalThis.benchSink = sink;
  return fastest;
}

/** The figures, by what was measured, from a createRoravuze. */
export async function measure(createRoravuze) {
  const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
  const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
  const records = paste();
  const bytes = packed(records);
  const work = new Uint8Array(bytes.length);
  return {
    'translate, one call a keystroke': best(() => {
      let n = 0;
      for (const r of records) n += h.translate(r).code;
      return n;
    }),
    'translateMany, no rules': best(() => {
      work.set(bytes);
      return h.translateMany(work).codes[0];
    }),
    'translateMany, with the rules': best(() => {
      work.set(bytes);
      return h.translateMany(work, { rules: true }).rules.length;
    }),
  };
}

export function report(where, figures) {
  return Object.entries(figures)
    .map(([what, ns]) => `${where.padEnd(9)} ${what.padEnd(34)} ${ns.toFixed(0).padStart(6)} ns a keystroke`)
    .join('\n');
}
