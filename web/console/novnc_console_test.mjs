// SPDX-License-Identifier: MIT
// Keystrokes typed in Debian's noVNC in Chromium reach a Linux guest through
// websockify, roravuze-vncproxy and QEMU's VNC server; the guest's keyboard
// driver must receive what the filter says. The filter's word is the tool's:
// `roravuze translate` on the records the keystrokes make, on the proxy's
// settings, gives the records to expect; each delivered record is one key
// event in the guest (a whole-byte key's, a press and a release), pressed
// with exactly the record's modifier keys held. The keystrokes are the
// console's rows of tests/keystroke_rows.json; the proxy explains each, and
// its lines must show the row's key events and records, the tool's results
// and rules (on a session's own setting the row's too) and the row's host
// events.
//
//   node novnc_console_test.mjs GROUP [--direct | --gateway]
//   node novnc_console_test.mjs GROUP GROUP... --gateway
//
// GROUP names a row of `groups` below: one handle setting, typed in one
// session. --direct leaves the proxy out (websockify straight to QEMU): the
// rows whose records the filter changes then fail, which shows what the
// proxy does. --gateway leaves websockify out: the proxy serves noVNC's
// page over HTTPS with a certificate made for the test, and the guest over
// WSS by a token whose targets line gives the destination settings, the
// source keyboard coming from the page's URL. Several groups (of one
// country: the proxy has one) are as many guests behind one proxy, every
// other one on a Unix socket, each typed into from a page of its own by a
// token of its own, row by row in turn; the groups' settings must give
// some row different guest events, so that a session on another's guest
// or setting fails. The gateway also asks for a token the file does not
// hold, which must be refused. The environment gives the parts:
// RORAVUZE_GUEST_IMAGE (the directory of tests/guest/make-guest-image.sh),
// RORAVUZE_TOOL and RORAVUZE_VNCPROXY (the programs); by default those of
// build/. Exits 0 when every row holds, 1 when one does not, 77 (skipped,
// with the reason) when this machine lacks a part; on CI a missing part
// fails.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { keycodeOf } from '../scan_codes.mjs';
import { sessionsOf, toolOptions } from '../test/keystroke_rows.mjs';

const SKIP = 77;
const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

// The rows: tests/keystroke_rows.json's sessions that this test types, each
// keystroke with the key event sent to the page, the keycode and keysym
// noVNC gives the proxy for it, and the record the key path builds (null
// for the release of a whole-byte key, which makes none).
const sessions = new Map(sessionsOf('console').map((s) => [s.settingName, s]));

// Each group: a session's rows on one setting, typed in one session of the
// console. On its own setting a session's rows say the filter's results,
// rules and host events; on another (japanese-equal) the tool's answers
// alone are the filter's word.
const groupOf = (sessionName, other) => {
  const session = sessions.get(sessionName);
  const setting = other ? session.alsoOn.find((s) => s.settingName === other).setting : session.setting;
  return { session, own: !other, options: toolOptions(setting), keyboard: session.keyboard };
};
const groups = {
  // Japanese keyboard type 0 to type 5.
  japanese: groupOf('japan-0-5'),
  // The same keystrokes between equal types.
  'japanese-equal': groupOf('japan-0-5', 'japan-0-0'),
  // Korean keyboard type 10 to type 11, read on the guest's virtio keyboard.
  korean: groupOf('korea-10-11'),
  // Taiwanese keyboard type 0 to type 1.
  taiwanese: groupOf('taiwan-0-1'),
};

// Ends every row: a key every setting delivers, so that once the guest has
// its release, everything typed before it has arrived. A row that ends the
// connection has none: its keys stay down, the client goes (websockify
// stops), and the guest must then hold no key. It comes last.
// Its records carry the locks the row leaves on: those of the row's last
// record (LOCK_BITS, the shift state's lock bits).
const space = { code: 'Space', key: ' ', keycode: 0x39, keysym: 0x20 };
function sentinelOf(row, lockBits) {
  const last = row.strokes.filter((s) => s.record !== null).at(-1);
  const locks = parseInt(/shift=([0-9A-F]+)/i.exec(last.record)?.[1] ?? '0', 16) & lockBits;
  const shift = locks === 0 ? '' : ` shift=${H4(locks)}`;
  return [
    { ...space, down: true, record: `raw=39 char=20 scan=39${shift}` },
    { ...space, down: false, record: `raw=B9 char=20 scan=39${shift}` },
  ];
}

// The rows of a group as this test types them: the key strokes, whether
// the connection ends after them, the host events the row states.
function rowsOf(group) {
  return group.session.rows.map((row) => ({
    name: row.name,
    strokes: row.steps.filter((s) => s.act === undefined),
    leave: row.steps.some((s) => s.act === 'connection ends'),
    host: group.own ? row.host : null,
  }));
}

// The Korean Hangul and Hanja keys are whole bytes of their own, pressed
// with no release (their release makes no record): a map from each such
// record's byte to the keycode of the key that makes it. QEMU 7.2's PS/2
// keyboard has no code for them (Lang1 and Lang2: neither a VNC key event
// nor its monitor's `sendkey lang1` gives the guest anything); its virtio
// keyboard has, so the Korean rows are read there.
function wholeByteKeys(rows) {
  return new Map(rows.flatMap((row) => row.strokes.filter((s, i, all) =>
    s.down && all[i + 1]?.code === s.code && all[i + 1].record === null)
    .map((s) => [recordRaw(s.record), s.keycode])));
}
const recordRaw = (record) => parseInt(/raw=([0-9A-F]+)/i.exec(record)[1], 16);

// A scan code's release (break) bit, in a record's raw byte.
const BREAK_BIT = 0x80;
// The keycode QEMU and the guest give a key: the XT code with 0x80 for the
// E0 prefix, the same on press and release.
const E0_BIT = 0x80;

// The modifier keys, each with its guest scan code and the shift-state bits
// the tool gives its name (Ctrl and Alt with the common bit and the side's).
const MODIFIER_NAMES = {
  ShiftLeft: 'lshift', ShiftRight: 'rshift', ControlLeft: 'ctrl+lctrl',
  ControlRight: 'ctrl+rctrl', AltLeft: 'alt+lalt', AltRight: 'alt+ralt',
};
function modifierKeysOf(tool) {
  const keys = Object.entries(MODIFIER_NAMES).map(([code, name]) => ({ code, name }));
  const answers = translate(tool, [],
    keys.map((k) => `raw=${hex(keycodeOf(k.code) & ~E0_BIT)} shift=${k.name}`));
  return keys.map((k, i) => ({ code: k.code, scan: keycodeOf(k.code), bits: answers[i].in.shift }));
}
let modifierKeys = [];
let modifierScans = new Set();
// The record's flag of a key with the E0 prefix, as the tool names it.
let secondaryFlag = 0;
let wholeBytes = new Map();

// The modifier keys that a record's shift state says are held, as guest
// scan codes.
function heldModifiers(shift) {
  return modifierKeys.filter((m) => (shift & m.bits) === m.bits).map((m) => m.scan);
}

// The guest key events a delivered record stands for: a whole-byte key is
// pressed and released at once.
function expectedEvents(out) {
  const whole = wholeBytes.get(out.raw);
  const scan = whole ?? ((out.raw & ~BREAK_BIT) | ((out.flags & secondaryFlag) ? E0_BIT : 0));
  const event = { scan, down: whole !== undefined || (out.raw & BREAK_BIT) === 0 };
  // A modifier key is itself part of the state; for the others the guest
  // must hold exactly the record's modifiers at the press.
  if (event.down && !modifierScans.has(scan)) event.modifiers = heldModifiers(out.shift);
  return whole === undefined ? [event] : [event, { scan, down: false }];
}

const hex = (n) => n.toString(16).padStart(2, '0');
const show = (e) => `${e.scan === null ? '??' : hex(e.scan)} ${e.down ? 'down' : 'up'}` +
  (e.modifiers ? ` [${e.modifiers.map(hex).join(' ')}]` : '') +
  (e.code !== undefined ? ` (key ${e.code})` : '');

/**
 * Compares a row's guest events with the events its delivered records stand
 * for. The guest may see modifier keys pressed and released around a key
 * (the proxy gives the key the record's modifiers); any other event, a
 * missing one, a key pressed with other modifiers held, or (`atRest`) a
 * modifier still held at the end is a fault. `held` is the set of modifier
 * scan codes the guest holds, carried from row to row. Returns the faults.
 */
function compareRow(expected, guestEvents, held, atRest) {
  const faults = [];
  let next = 0;
  for (const event of guestEvents) {
    const want = expected[next];
    if (want && event.scan === want.scan && event.down === want.down) {
      if (want.modifiers) {
        const have = [...held].sort((a, b) => a - b);
        const need = [...want.modifiers].sort((a, b) => a - b);
        if (have.join() !== need.join()) {
          faults.push(`${show(event)} pressed with [${have.map(hex).join(' ')}] held, ` +
            `the record says [${need.map(hex).join(' ')}]`);
        }
      }
      next += 1;
    } else if (!modifierScans.has(event.scan)) {
      faults.push(`unexpected ${show(event)}; next expected: ${want ? show(want) : 'none'}`);
    }
    if (modifierScans.has(event.scan)) {
      if (event.down) held.add(event.scan);
      else held.delete(event.scan);
    }
  }
  for (const want of expected.slice(next)) faults.push(`missing ${show(want)}`);
  if (atRest && held.size > 0) faults.push(`modifiers still held: ${[...held].map(hex).join(' ')}`);
  return faults;
}

// The keys the guest holds after `events`, as scan codes.
function heldKeys(events) {
  const down = new Map();
  for (const event of events) down.set(event.scan, event.down);
  return [...down].filter(([, isDown]) => isDown).map(([scan]) => scan);
}

// Stops a console's connection and waits until its guest holds no key;
// returns the faults.
async function leave({ dropClient, guest }) {
  await dropClient();
  try {
    await guest.waitForEvents((all) => heldKeys(all).length === 0, { timeoutMs: 10000 });
    return [];
  } catch {
    const held = heldKeys(guest.events());
    return [`after the client went, the guest still holds ${held.map(hex).join(' ')}`];
  }
}

// A key event as the proxy's --explain line writes it.
const H2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');
const H4 = (n) => n.toString(16).toUpperCase().padStart(4, '0');
const explainedEvent = (e) => `${e.down ? 'down' : 'up'} ${H2(e.keycode)} keysym ${H4(e.keysym)}`;

// The proxy's --explain line of each client key event, in order: the key
// event noVNC sent must be the row's, read as the row's record, with the
// tool's result, delivered record and rule; and the server must get the
// row's host events. Reads the lines of `log` past `cursor.read` (of the
// proxy's session `session` alone, when given) and moves it past them.
async function compareExplained(row, log, cursor, session = null) {
  const ours = session === null ? () => true : (l) => l.includes(`: session ${session} `);
  const explained = () => log.text.slice(cursor.read ?? 0).split('\n')
    .filter((l) => /: key (down|up) .*; server gets/.test(l) && ours(l));
  // The log comes through a pipe of its own: give it a moment to catch up.
  for (let i = 0; i < 100 && explained().length < row.strokes.length; i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const lines = explained();
  cursor.read = log.text.lastIndexOf('\n') + 1;
  const faults = [];
  if (lines.length !== row.strokes.length) {
    return [`the proxy explained ${lines.length} key events, the row has ${row.strokes.length}`];
  }
  let next = 0;
  const serverGot = [];
  row.strokes.forEach((stroke, i) => {
    const line = lines[i];
    const the = `the proxy: ${line.slice(line.indexOf(': key') + 2)}`;
    if (!line.includes(`: key ${explainedEvent(stroke)}: `)) {
      faults.push(`${stroke.code} ${stroke.down ? 'down' : 'up'} should reach the proxy as ` +
        `${explainedEvent(stroke)}; ${the}`);
    }
    const gets = line.slice(line.indexOf('; server gets') + '; server gets'.length);
    if (i < row.own && gets !== ' nothing') serverGot.push(...gets.split(', ').slice(1));
    if (stroke.record === null) {
      if (!line.includes('no keystroke of its own')) faults.push(`the proxy made a record of ${line}`);
      return;
    }
    const answer = row.answers[next++];
    const says = `record ${stroke.record} -> ${answer.result}` +
      (answer.result === 'DEZID_OK' ? ` ${answer.delivered}` : '') + (answer.rule ? ` (${answer.rule})` : '');
    if (!line.includes(`: ${says};`)) faults.push(`for ${stroke.record} the tool says ${says}; ${the}`);
  });
  // A row that ends the connection leaves the rest to the proxy's release
  // of everything, which it does not explain.
  if (row.host) {
    const want = row.host.map(explainedEvent);
    const mine = row.leave ? want.slice(0, serverGot.length) : want;
    if (serverGot.join() !== mine.join()) {
      faults.push(`the server got ${serverGot.join(', ')}; the row says ${want.join(', ')}`);
    }
  }
  return faults;
}

// The tool says of each record what the row says: its result and rule.
function compareWithRow(row) {
  let next = 0;
  const faults = [];
  for (const stroke of row.strokes) {
    if (stroke.record === null) continue;
    const answer = row.answers[next++];
    if (stroke.result !== undefined && (answer.result !== stroke.result || answer.rule !== stroke.rule)) {
      faults.push(`for ${stroke.record} the tool says ${answer.result} (${answer.rule}); ` +
        `the row says ${stroke.result} (${stroke.rule})`);
    }
  }
  return faults;
}

// A group's options as the proxy takes them in websockify's place: the
// system's (and --explain) on its command line, the destination's in the
// console's targets line, the source's in the URL, as the person's browser
// would ask for its own keyboard.
function gatewaySettings(group) {
  const value = (name) => group.options[group.options.indexOf(name) + 1];
  return {
    options: ['--explain', '--country', value('--country'), '--codepages', value('--codepages')],
    settings: `dst-type=${value('--dst-type')} dst-cp=${value('--dst-cp')}`,
    source: `src-type=${value('--src-type')}&src-cp=${value('--src-cp')}`,
  };
}

// The tool's answer for each record, in order, on one handle.
function translate(tool, options, records) {
  // Its notes on the handle (standard error) are for a person at the tool.
  const output = execFileSync(tool, ['translate', '--json', ...options, ...records], {
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
  });
  return output.trim().split('\n').map((line) => JSON.parse(line));
}

// The same, each answer with the delivered record as the tool writes it
// (its changed fields marked), as the proxy's line does.
function translateWithText(tool, options, records) {
  const answers = translate(tool, options, records);
  const text = execFileSync(tool, ['translate', ...options, ...records], {
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
  }).split('\n').filter((line) => line.startsWith('key '));
  return answers.map((answer, i) => {
    const expect = ` expect ${answer.result} `;
    return { ...answer, delivered: text[i].slice(text[i].indexOf(expect) + expect.length) };
  });
}

// The rows of a group, each with the tool's answers for its records (one
// handle for the whole session, as the proxy's session has one) and the
// guest events they stand for.
function plannedRows(tool, group, lockBits) {
  const rows = rowsOf(group).map((row) => ({
    ...row,
    own: row.strokes.length,
    strokes: row.leave ? row.strokes : [...row.strokes, ...sentinelOf(row, lockBits)],
  }));
  const records = (row) => row.strokes.map((s) => s.record).filter((r) => r !== null);
  const answers = translateWithText(tool, group.options, rows.flatMap(records));
  let at = 0;
  for (const row of rows) {
    row.answers = answers.slice(at, at + records(row).length);
    at += records(row).length;
    row.expected = row.answers.filter((a) => a.result === 'DEZID_OK')
      .flatMap((a) => expectedEvents(a.out));
  }
  return rows;
}

// Consoles side by side can only show that each gets its own setting if
// the settings part ways: each pair of groups must have a row of the same
// name whose guest events differ. Returns the faults.
function settingsPartWays(lanes) {
  const faults = [];
  lanes.forEach((a, i) => lanes.slice(i + 1).forEach((b) => {
    const differs = a.rows.some((row) => {
      const other = b.rows.find((r) => r.name === row.name);
      return other && JSON.stringify(other.expected) !== JSON.stringify(row.expected);
    });
    if (!differs) faults.push(`${a.name} and ${b.name} give the guest the same events on every row`);
  }));
  return faults;
}

// The proxy's session of each console, from its log: the one line that
// says it connected to that console's guest must give the group's
// keyboard types and code pages. Returns the faults; sets each lane's
// `session`.
function checkSessions(lanes, log) {
  const faults = [];
  const line = new RegExp(': session (\\d+) [^\\n]*: connected over [^\\n]*?, VNC server (\\S+), ' +
    'keyboard type (\\d+) to (\\d+), code page (\\d+) to (\\d+)', 'g');
  const connected = [...log.text.matchAll(line)];
  for (const lane of lanes) {
    const value = (name) => lane.group.options[lane.group.options.indexOf(name) + 1];
    const want = ['--src-type', '--dst-type', '--src-cp', '--dst-cp'].map(value).join(' ');
    const mine = connected.filter((m) => m[2] === lane.guest.vncTarget);
    if (mine.length !== 1) {
      faults.push(`${mine.length} sessions connected to ${lane.name}'s guest ` +
        `(${lane.guest.vncTarget}), not 1`);
      continue;
    }
    const [, session, , ...settings] = mine[0];
    if (settings.join(' ') !== want) {
      faults.push(`${lane.name}'s session has types and code pages ${settings.join(' ')}; ` +
        `its token's are ${want}`);
    }
    lane.session = Number(session);
  }
  return faults;
}

// A token the targets file does not hold, asked for from the page: the
// WebSocket must not open, the proxy must log the refusal and open no
// session. Returns the faults.
async function checkUnknownToken(page, port, log) {
  const sessions = () => (log.text.match(/: connected over /g) ?? []).length;
  const refusals = () => (log.text.match(/: refused \(unknown, HTTP 4\d\d\)/g) ?? []).length;
  const [sessionsBefore, refusalsBefore] = [sessions(), refusals()];
  const url = `wss://127.0.0.1:${port}/websockify?token=not-in-the-file-${process.pid}`;
  const outcome = await page.evaluate((address) => new Promise((resolve) => {
    const socket = new WebSocket(address, ['binary']);
    const timer = setTimeout(() => resolve('no answer'), 10000);
    socket.onopen = () => {
      clearTimeout(timer);
      socket.close();
      resolve('open');
    };
    socket.onclose = () => {
      clearTimeout(timer);
      resolve('closed');
    };
  }), url);
  const faults = [];
  if (outcome !== 'closed') faults.push(`a WebSocket with an unknown token: ${outcome}`);
  for (let i = 0; i < 100 && refusals() === refusalsBefore; i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  if (refusals() !== refusalsBefore + 1) faults.push('the proxy logged no refusal of the unknown token');
  if (sessions() !== sessionsBefore) faults.push('the proxy opened a session for the unknown token');
  return faults;
}

async function main() {
  const args = process.argv.slice(2);
  const flags = args.filter((a) => a.startsWith('--'));
  const names = args.filter((a) => !a.startsWith('--'));
  const direct = flags.includes('--direct');
  const gateway = flags.includes('--gateway');
  const known = ['--direct', '--gateway'];
  const chosen = names.map((name) => ({ name, group: groups[name] }));
  // Several groups are several consoles behind one proxy: one system
  // setting (country and code pages) for all.
  const system = (group) => gatewaySettings(group).options.join(' ');
  if (chosen.length === 0 || chosen.some((c) => !c.group) || flags.length > 1 ||
      flags.some((flag) => !known.includes(flag)) ||
      (chosen.length > 1 && (!gateway || chosen.some((c) => system(c.group) !== system(chosen[0].group))))) {
    const all = Object.keys(groups).join(', ');
    console.error(`usage: novnc_console_test.mjs GROUP [--direct | --gateway] (${all})\n` +
      '       novnc_console_test.mjs GROUP GROUP... --gateway (groups of one country)');
    return 2;
  }
  const image = process.env.RORAVUZE_GUEST_IMAGE ?? path.join(web, '..', 'build', 'guest-image');
  const tool = process.env.RORAVUZE_TOOL ?? path.join(web, '..', 'build', 'tools', 'roravuze');
  const proxy = process.env.RORAVUZE_VNCPROXY ??
    path.join(web, '..', 'build', 'vncproxy', 'roravuze-vncproxy');

  const missing = [];
  if (!existsSync(path.join(web, 'node_modules', 'playwright-core'))) {
    missing.push('playwright-core is not installed (npm ci in web/)');
  }
  if (!existsSync(path.join(image, 'vmlinuz'))) {
    missing.push('no guest image (RORAVUZE_GUEST_IMAGE, made by tests/guest/make-guest-image.sh)');
  }
  for (const program of direct ? [tool] : [tool, proxy]) {
    if (!existsSync(program)) missing.push(`${program} is not built`);
  }
  const harness = await import('./harness.mjs');
  missing.push(...harness.missingParts({ gateway }));
  if (missing.length > 0) {
    console.log(`cannot run: ${missing.join('; ')}`);
    return process.env.CI ? 1 : SKIP;
  }

  // What the filter says, for every row of each group's session.
  const lockBits = translate(tool, [], ['raw=00 shift=scrolllock+numlock+capslock+insert'])[0].in.shift;
  modifierKeys = modifierKeysOf(tool);
  modifierScans = new Set(modifierKeys.map((m) => m.scan));
  secondaryFlag = translate(tool, [], ['raw=1D flags=secondary'])[0].in.flags;
  wholeBytes = wholeByteKeys(chosen.flatMap(({ group }) => rowsOf(group)));
  const lanes = chosen.map(({ name, group }) => ({
    name, group, rows: plannedRows(tool, group, lockBits), held: new Set(), cursor: {},
  }));
  const apart = settingsPartWays(lanes);
  if (apart.length > 0) {
    console.log(`FAIL: the consoles could not tell their settings apart: ${apart.join('; ')}`);
    return 1;
  }

  let failed = false;
  let chain = null;
  const report = (lane, row, events, faults) => {
    const who = lanes.length > 1 ? `${lane.name}: ` : '';
    if (faults.length === 0) {
      console.log(`ok   ${who}${row.name}: ${row.expected.map(show).join(', ')}`);
    } else {
      failed = true;
      console.log(`FAIL ${who}${row.name}\n  expected: ${row.expected.map(show).join(', ')}\n` +
        `  guest:    ${events.map(show).join(', ')}\n  ${faults.join('\n  ')}`);
    }
  };
  try {
    if (gateway) {
      // One guest on TCP, the next on a Unix socket, and so on.
      chain = await harness.startGatewayChain({
        image,
        binary: proxy,
        options: gatewaySettings(lanes[0].group).options,
        consoles: lanes.map((lane, i) => ({
          keyboard: lane.group.keyboard,
          socket: i % 2 === 0 ? 'tcp' : 'unix',
          settings: gatewaySettings(lane.group).settings,
          source: gatewaySettings(lane.group).source,
        })),
      });
      lanes.forEach((lane, i) => Object.assign(lane, chain.consoles[i]));
      const faults = checkSessions(lanes, chain.proxy.output);
      faults.push(...await checkUnknownToken(lanes[0].console.page, chain.proxy.port, chain.proxy.output));
      if (faults.length > 0) {
        failed = true;
        console.log(`FAIL sessions by token\n  ${faults.join('\n  ')}`);
      } else {
        const where = lanes.map((l) => `${l.name} on ${l.guest.vncTarget}`).join(', ');
        console.log(`ok   sessions by token: ${where}; an unknown token refused`);
      }
    } else {
      const group = lanes[0].group;
      chain = await harness.startChain({
        image,
        keyboard: group.keyboard,
        proxy: direct ? null : { binary: proxy, options: ['--explain', ...group.options] },
      });
      Object.assign(lanes[0], { guest: chain.guest, console: chain.console, dropClient: chain.dropClient });
    }
    // Row by row, each console in turn: every session stays open while the
    // others type, and the last row may end one while the next still types.
    const rowCount = Math.max(...lanes.map((lane) => lane.rows.length));
    for (let at = 0; at < rowCount; at++) {
      for (const lane of lanes) {
        const row = lane.rows[at];
        if (!row) continue;
        const { guest, console: page } = lane;
        const start = guest.events().length;
        for (const stroke of row.strokes) await page.key(stroke.code, stroke.down, stroke.key);
        const last = row.expected.at(-1);
        const events = (await guest.waitForEvents((all) => all.slice(start).some(
          (e) => e.scan === last.scan && e.down === last.down))).slice(start);
        const faults = compareRow(row.expected, events, lane.held, !row.leave);
        if (lane.group.own) faults.push(...compareWithRow(row));
        if (chain.proxy) {
          faults.push(...await compareExplained(row, chain.proxy.output, lane.cursor, lane.session ?? null));
        }
        if (row.leave) faults.push(...await leave(lane));
        report(lane, row, events, faults);
      }
    }
    for (const lane of lanes) {
      if (lane.console.errors.length > 0) {
        failed = true;
        console.log(`errors on ${lane.name}'s page: ${lane.console.errors.join('; ')}`);
      }
    }
    if (failed) console.log(chain.logs());
  } catch (error) {
    failed = true;
    console.log(`FAIL: ${error.message}`);
  } finally {
    await chain?.stop();
  }
  return failed ? 1 : 0;
}

process.exitCode = await main();
