// SPDX-License-Identifier: MIT
// The parts of a remote console, each started on free loopback ports and
// stopped again: a QEMU guest whose keyboard driver reports the events it
// receives, websockify serving Debian's noVNC, roravuze-vncproxy (behind
// websockify, or in its place serving noVNC itself over HTTPS and WSS), and
// Chromium with noVNC's page, driven by real key events through the
// DevTools protocol. Nothing here logs keystrokes.
import { execFileSync, spawn } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import {
  accessSync, constants, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { createConnection, createServer } from 'node:net';
import path from 'node:path';

export const LOOPBACK = '127.0.0.1';
export const NOVNC_DIR = '/usr/share/novnc';

/** The full path of a program on PATH, or null. */
export function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {
      // not in this directory
    }
  }
  return null;
}

/**
 * What this machine lacks to run the console: a list of reasons, empty when
 * QEMU, websockify (with `gateway`, openssl instead: the proxy takes its
 * place), noVNC and Chromium are all there.
 */
export function missingParts({ gateway = false } = {}) {
  const missing = [];
  const relay = gateway ? 'openssl' : 'websockify';
  for (const program of ['qemu-system-x86_64', relay, 'chromium']) {
    if (onPath(program) === null) missing.push(`${program} is not on PATH`);
  }
  if (!existsSync(path.join(NOVNC_DIR, 'vnc_lite.html'))) {
    missing.push(`noVNC is not installed (no ${NOVNC_DIR}/vnc_lite.html)`);
  }
  return missing;
}

/** Whether a TCP port on the loopback address is free to listen on now. */
function portIsFree(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, LOOPBACK, () => server.close(() => resolve(true)));
  });
}

/** A loopback TCP port that is free now (the system's choice). */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, LOOPBACK, () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Resolves once something accepts connections on the port, or throws. */
export async function waitForPort(port, { timeoutMs = 30000, child = null } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (child && child.exitCode !== null) {
      throw new Error(`${child.spawnfile} exited (${child.exitCode}) before listening on ${port}`);
    }
    const open = await new Promise((resolve) => {
      const socket = createConnection({ host: LOOPBACK, port });
      socket.once('connect', () => {
        socket.destroy();
        resolve(true);
      });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    if (Date.now() > deadline) throw new Error(`nothing listens on ${LOOPBACK}:${port}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The children still running. They are killed when this process exits,
// also on an interrupt or a termination, so that no guest outlives its test.
const running = new Set();
process.once('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});
for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15]]) {
  process.once(signal, () => process.exit(128 + number));
}

// A child process with its output kept in memory, stopped by stop().
function startProcess(command, args, name) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(child);
  child.once('exit', () => running.delete(child));
  const output = { text: '' };
  const keep = (chunk) => {
    output.text += chunk.toString('latin1');
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((resolve) => child.once('close', resolve));
  child.once('error', (error) => {
    output.text += `${name}: ${error.message}\n`;
  });
  return {
    child,
    output,
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
}

// Linux input event types and codes that the guest reports.
const EV_KEY = 1;
const EV_MSC = 4;
const MSC_SCAN = 4;

/**
 * The key events in a guest's serial output: each line of `od -An -w24 -tu2`
 * is one 24-byte struct input_event (time, type, code, value). An EV_MSC
 * MSC_SCAN event gives the scan code of the EV_KEY event after it. Returns
 * [{ scan, code, down }] in order; autorepeats (value 2) are left out, they
 * change no key's state.
 */
export function parseGuestEvents(text) {
  const events = [];
  let scan = null;
  for (const line of text.split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words.length !== 12 || !words.every((word) => /^\d+$/.test(word))) continue;
    const [type, code, low, high] = words.slice(8).map(Number);
    const value = (low | (high << 16)) | 0;
    if (type === EV_MSC && code === MSC_SCAN) {
      scan = value;
    } else if (type === EV_KEY) {
      if (value !== 2) events.push({ scan, code, down: value === 1 });
      scan = null;
    }
  }
  return events;
}

/**
 * noVNC's own table of what it sends for each KeyboardEvent.code, and which
 * Linux key that is: a map from the QEMU keycode (the XT scan code, 0x80
 * for the E0 prefix) to the Linux key code, read from the comments of the
 * generated core/input/xtscancodes.js ("linux:97 (KEY_RIGHTCTRL)").
 */
export function linuxKeysOfKeycodes() {
  const table = readFileSync(path.join(NOVNC_DIR, 'core/input/xtscancodes.js'), 'utf8');
  const keys = new Map();
  for (const [, value, linux] of table.matchAll(/: 0x([0-9a-f]+),.*-> linux:(\d+) /g)) {
    const code = parseInt(value, 16);
    keys.set(code >> 8 === 0xe0 ? 0x80 | (code & 0x7f) : code, Number(linux));
  }
  return keys;
}

/**
 * Boots a guest made by tests/guest/make-guest-image.sh from `image` (the
 * directory holding vmlinuz and initrd.gz) under QEMU's TCG, with its VNC
 * server on a free loopback display, or with `socket` 'unix' on a Unix
 * socket of its own (as hypervisor managers run their VMs). Resolves when
 * the guest's keyboard driver is being read. The guest's VNC server:
 * vncTarget, as a targets line names it (and vncPort on TCP). Its events:
 * events(); waitForEvents(ready).
 * `keyboard` 'at' reads QEMU's PS/2 keyboard, whose driver reports each
 * key's scan code; 'virtio' a virtio keyboard, which has keys the PS/2 one
 * lacks (Hangul, Hanja) and reports Linux key codes only: each event's
 * `scan` is then the QEMU keycode of its key, by noVNC's table.
 */
export async function startGuest({ image, keyboard = 'at', socket = 'tcp', timeoutMs = 120000 }) {
  const kernel = path.join(image, 'vmlinuz');
  const initrd = path.join(image, 'initrd.gz');
  for (const file of [kernel, initrd]) {
    if (!existsSync(file)) throw new Error(`${file} is missing: make the guest image first`);
  }
  const unixDir = socket === 'unix' ? mkdtempSync(path.join(tmpdir(), 'roravuze-guest-')) : null;
  const removeDir = () => {
    if (unixDir) rmSync(unixDir, { recursive: true, force: true });
  };
  for (let attempt = 0; ; attempt += 1) {
    let vnc;
    let port = null;
    if (unixDir) {
      vnc = `unix:${path.join(unixDir, 'vnc.sock')}`;
    } else {
      const display = 100 + Math.floor(Math.random() * 5000);
      port = 5900 + display;
      if (!(await portIsFree(port))) continue;
      vnc = `${LOOPBACK}:${display}`;
    }
    const virtio = keyboard === 'virtio';
    const qemu = startProcess(
      'qemu-system-x86_64',
      ['-accel', 'tcg', '-m', '256', '-kernel', kernel, '-initrd', initrd,
        '-append', `console=ttyS0 quiet${virtio ? ' guest.keyboard=virtio' : ''}`,
        '-display', 'none', '-monitor', 'none',
        '-vnc', vnc, '-serial', 'stdio', '-no-reboot',
        ...(virtio ? ['-device', 'virtio-keyboard-pci'] : [])],
      'qemu');
    const deadline = Date.now() + timeoutMs;
    while (!/guest: ready/.test(qemu.output.text) && qemu.child.exitCode === null &&
           Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (/guest: ready/.test(qemu.output.text)) {
      const guest = makeGuest(qemu, virtio ? linuxKeysOfKeycodes() : null);
      return {
        ...guest,
        vncPort: port,
        vncTarget: unixDir ? vnc : `${LOOPBACK}:${port}`,
        async stop() {
          await guest.stop();
          removeDir();
        },
      };
    }
    await qemu.stop();
    // A display taken between the check and QEMU's bind: try another.
    if (!unixDir && /Failed to start VNC server|Address already in use/.test(qemu.output.text) &&
        attempt < 5) {
      continue;
    }
    removeDir();
    throw new Error(`the guest did not come up; QEMU said:\n${qemu.output.text.slice(-2000)}`);
  }
}

function makeGuest(qemu, linuxKeys) {
  const keycodes = new Map([...(linuxKeys ?? [])].map(([keycode, linux]) => [linux, keycode]));
  // Only what the guest writes after its ready line is its events.
  const eventsText = () => qemu.output.text.slice(qemu.output.text.indexOf('guest: ready'));
  const events = () => parseGuestEvents(eventsText())
    .map((e) => (linuxKeys ? { ...e, scan: keycodes.get(e.code) ?? null } : e));
  return {
    events,
    /** Everything the guest wrote on its serial line. */
    serial: () => qemu.output.text,
    /** Resolves with the events once `ready(events)` holds, or throws. */
    async waitForEvents(ready, { timeoutMs = 30000 } = {}) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const now = events();
        if (ready(now)) return now;
        if (qemu.child.exitCode !== null) throw new Error('the guest stopped');
        if (Date.now() > deadline) {
          throw new Error(`the guest's events are not complete: ${JSON.stringify(now)}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    stop: () => qemu.stop(),
  };
}

/**
 * websockify on a free loopback port, serving the files of `web` (default
 * noVNC's) and relaying WebSocket connections to the TCP port `target`.
 */
export async function startWebsockify({ target, web = NOVNC_DIR }) {
  for (let attempt = 0; ; attempt += 1) {
    const port = await freePort();
    const websockify = startProcess(
      'websockify', ['--web', web, `${LOOPBACK}:${port}`, `${LOOPBACK}:${target}`],
      'websockify');
    try {
      await waitForPort(port, { child: websockify.child, timeoutMs: 20000 });
      return { port, output: websockify.output, stop: () => websockify.stop() };
    } catch (error) {
      await websockify.stop();
      if (attempt < 3 && /in use/.test(websockify.output.text)) continue;
      throw new Error(`${error.message}; websockify said:\n${websockify.output.text}`);
    }
  }
}

/**
 * roravuze-vncproxy (`binary`) on a free loopback port in front of the VNC
 * server on `server`, with the handle and system options `options` (an
 * array of arguments). Its log: output.text.
 */
export async function startProxy({ binary, server, options }) {
  for (let attempt = 0; ; attempt += 1) {
    const port = await freePort();
    const proxy = startProcess(
      binary, ['--listen', `${LOOPBACK}:${port}`, '--server', `${LOOPBACK}:${server}`, ...options],
      'roravuze-vncproxy');
    try {
      await waitForPort(port, { child: proxy.child, timeoutMs: 20000 });
      return { port, output: proxy.output, stop: () => proxy.stop() };
    } catch (error) {
      await proxy.stop();
      if (attempt < 3 && /in use/i.test(proxy.output.text)) continue;
      throw new Error(`${error.message}; roravuze-vncproxy said:\n${proxy.output.text}`);
    }
  }
}

/**
 * A certificate for 127.0.0.1 made by the openssl program in `dir`:
 * { cert, key, spki }, spki the base64 SHA-256 of its public key, which
 * Chromium takes to trust that one certificate and no other.
 */
export function makeCertificate(dir) {
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt',
    'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const der = new X509Certificate(readFileSync(cert)).publicKey
    .export({ type: 'spki', format: 'der' });
  return { cert, key, spki: createHash('sha256').update(der).digest('base64') };
}

/**
 * roravuze-vncproxy (`binary`) alone in front of the guests: its web
 * listener on a free loopback port serving `web` (default noVNC) over HTTPS
 * and WSS with a certificate made here, the consoles of `targets` (the
 * lines of a targets file, written here) by token, and the system and
 * default options `options`. Resolves with { port, spki, output, stop() }.
 */
export async function startGateway({ binary, targets, options = [], web = NOVNC_DIR }) {
  const dir = mkdtempSync(path.join(tmpdir(), 'roravuze-gateway-'));
  const { cert, key, spki } = makeCertificate(dir);
  const targetsFile = path.join(dir, 'targets');
  writeFileSync(targetsFile, `${targets.join('\n')}\n`);
  const proxy = startProcess(binary, ['--web-listen', `${LOOPBACK}:0`, '--web', web,
    '--cert', cert, '--key', key, '--ssl-only', '--targets', targetsFile, ...options],
  'roravuze-vncproxy');
  const stop = async () => {
    await proxy.stop();
    rmSync(dir, { recursive: true, force: true });
  };
  const deadline = Date.now() + 20000;
  for (;;) {
    const listening = /web listening on 127\.0\.0\.1:(\d+)/.exec(proxy.output.text);
    if (listening) return { port: Number(listening[1]), spki, output: proxy.output, stop };
    if (proxy.child.exitCode !== null || Date.now() > deadline) {
      await stop();
      throw new Error(`roravuze-vncproxy did not listen; it said:\n${proxy.output.text}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Debian's Chromium, headless, through playwright-core; with `trustSpki`
 * it trusts the certificate of that public key (makeCertificate's spki).
 */
export async function launchChromium({ trustSpki = null } = {}) {
  const executablePath = onPath('chromium');
  if (executablePath === null) throw new Error('chromium is not on PATH');
  // Imported here, so that a machine without it can still ask missingParts().
  const { chromium } = await import('playwright-core');
  const args = trustSpki ? [`--ignore-certificate-errors-spki-list=${trustSpki}`] : [];
  // Root runs Chromium without its sandbox, which needs user namespaces.
  return chromium.launch({ executablePath, args, chromiumSandbox: process.getuid?.() !== 0 });
}

// The DevTools protocol's modifier bits of Input.dispatchKeyEvent.
const CDP_MODIFIERS = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };
const MODIFIER_OF_CODE = {
  AltLeft: 'Alt', AltRight: 'Alt', ControlLeft: 'Control', ControlRight: 'Control',
  ShiftLeft: 'Shift', ShiftRight: 'Shift', MetaLeft: 'Meta', MetaRight: 'Meta',
};

// vnc_lite.html's own signs: its status line says "Connected to ..." once
// the RFB session runs, and the remote screen is the canvas in #screen.
const VNC_LITE = {
  connected: () => /^Connected/.test(document.getElementById('status')?.textContent ?? ''),
  status: '#status',
  screen: '#screen canvas',
};

/**
 * Opens `page` (default noVNC's vnc_lite.html, which reads host, port and
 * the WebSocket's path from its query; a page with a query of its own
 * keeps it) served on `port` by websockify, or over HTTPS (`https`) by the
 * proxy, whose WebSocket is then `wsPath` (with the token in its query),
 * waits until it says it is connected, and focuses
 * the remote screen. Another page gives its own
 * `signs` as vnc_lite's above: `connected` (run in the page), the `status`
 * element shown when it does not connect, and the `screen` to focus.
 * Resolves with { page, errors, key(code, down, keyName, { repeat }), close() }:
 * key() sends one real key event to the page, as a keyboard would, through
 * the DevTools protocol (with repeat, a press of a key held down); `errors` are the page's uncaught exceptions.
 */
export async function openConsole(browser, {
  port, page: pageName = 'vnc_lite.html', signs = VNC_LITE, https = false, wsPath = null,
}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // The page's own query, if it has one, keeps its values.
  const address = new URL(pageName, `${https ? 'https' : 'http'}://${LOOPBACK}:${port}/`);
  address.searchParams.set('host', LOOPBACK);
  address.searchParams.set('port', String(port));
  if (wsPath !== null) address.searchParams.set('path', wsPath);
  await page.goto(address.href);
  try {
    await page.waitForFunction(signs.connected, null, { timeout: 30000 });
  } catch (error) {
    const status = await page.locator(signs.status).textContent().catch(() => '?');
    throw new Error(
      `${pageName} did not connect (status "${status}", errors ${errors}): ${error.message}`);
  }
  await page.locator(signs.screen).focus();
  const cdp = await context.newCDPSession(page);
  const held = new Set();
  return {
    page,
    errors,
    async key(code, down, keyName = code, { repeat = false } = {}) {
      const modifier = MODIFIER_OF_CODE[code];
      if (modifier && down) held.add(modifier);
      if (modifier && !down) held.delete(modifier);
      let modifiers = 0;
      for (const name of held) modifiers |= CDP_MODIFIERS[name];
      // A modifier key tells its side, as a keyboard's event does (location
      // 1 left, 2 right): noVNC takes its keysym from it.
      const location = !modifier ? 0 : code.endsWith('Right') ? 2 : 1;
      await cdp.send('Input.dispatchKeyEvent', {
        type: down ? 'rawKeyDown' : 'keyUp', code, key: keyName, modifiers, autoRepeat: repeat, location,
      });
    },
    close: () => context.close(),
  };
}

/**
 * The whole console: a guest from `image` (with `keyboard`, as startGuest),
 * roravuze-vncproxy in front of it when `proxy` ({ binary, options }) is
 * given (else websockify relays straight to QEMU), websockify serving `web`
 * (default noVNC), Chromium, and `page` open and connected (with `signs`,
 * as openConsole). Resolves with { guest, proxy, websockify, console,
 * dropClient(), logs(), stop() }; dropClient() ends the browser's
 * connection; stop() ends every part that started, also after a failure
 * (then rethrown, with the relays' logs attached).
 */
export async function startChain({ image, keyboard, proxy = null, web, page, signs }) {
  const chain = chainOfParts();
  try {
    chain.guest = await startGuest({ image, keyboard });
    chain.parts.push(chain.guest);
    let target = chain.guest.vncPort;
    if (proxy) {
      chain.proxy = await startProxy({ ...proxy, server: target });
      chain.parts.push({ ...chain.proxy, name: 'roravuze-vncproxy' });
      target = chain.proxy.port;
    }
    chain.websockify = await startWebsockify({ target, web });
    chain.parts.push({ ...chain.websockify, name: 'websockify' });
    const browser = await launchChromium();
    chain.parts.push({ stop: () => browser.close() });
    chain.console = await openConsole(browser, { port: chain.websockify.port, page, signs });
    chain.dropClient = () => chain.websockify.stop();
    return chain;
  } catch (error) {
    throw await chain.fail(error);
  }
}

/**
 * The consoles with roravuze-vncproxy alone in websockify's place: for each
 * of `consoles` ({ keyboard, socket, settings, source }) a guest from
 * `image` (as startGuest; all boot side by side), one proxy (`binary`,
 * with the system options `options`) serving `page` over HTTPS and each
 * guest over WSS by a token of its own, whose targets line gives the
 * destination `settings` ("dst-type=5 dst-cp=932"), and in one Chromium
 * each console's page open and connected, its URL asking for the `source`
 * keyboard ("src-type=0&src-cp=932"). Resolves with { proxy, browser,
 * consoles: [{ guest, token, console, dropClient() }], logs(), stop() },
 * the consoles in the order given; stop() as startChain's.
 */
export async function startGatewayChain({
  image, binary, options = [], consoles, web, page, signs,
}) {
  const chain = chainOfParts();
  try {
    const booted = await Promise.allSettled(consoles.map(
      ({ keyboard, socket }) => startGuest({ image, keyboard, socket })));
    for (const guest of booted) if (guest.status === 'fulfilled') chain.parts.push(guest.value);
    const failed = booted.find((guest) => guest.status === 'rejected');
    if (failed) throw failed.reason;
    const lanes = consoles.map((wanted, i) => ({
      ...wanted, guest: booted[i].value, token: `console-${process.pid}-${i + 1}`,
    }));
    chain.proxy = await startGateway({
      binary, options, web,
      targets: lanes.map((lane) => `${lane.token}: ${lane.guest.vncTarget} ${lane.settings}`),
    });
    chain.parts.push({ ...chain.proxy, name: 'roravuze-vncproxy' });
    chain.browser = await launchChromium({ trustSpki: chain.proxy.spki });
    chain.parts.push({ stop: () => chain.browser.close() });
    chain.consoles = [];
    for (const lane of lanes) {
      const opened = await openConsole(chain.browser, {
        port: chain.proxy.port, page, signs, https: true,
        wsPath: `websockify?token=${lane.token}&${lane.source}`,
      });
      chain.consoles.push({
        guest: lane.guest, token: lane.token, console: opened, dropClient: () => opened.close(),
      });
    }
    return chain;
  } catch (error) {
    throw await chain.fail(error);
  }
}

// The parts a chain started, stopped in reverse order; fail(error) stops
// them and returns the error with the relays' logs attached.
function chainOfParts() {
  const parts = [];
  const chain = {
    parts,
    logs() {
      return parts.filter((part) => part.output)
        .map((part) => `-- ${part.name}:\n${part.output.text.slice(-3000)}`).join('\n');
    },
    async stop() {
      for (const part of parts.splice(0).reverse()) await part.stop();
    },
    async fail(error) {
      const logs = chain.logs();
      await chain.stop();
      error.message += logs ? `\n${logs}` : '';
      return error;
    },
  };
  return chain;
}
