// SPDX-License-Identifier: MIT
// noVNC's console with its key events translated in the browser by a
// roravuze handle. The page is served from a directory holding Debian's
// noVNC as novnc/ (a link to /usr/share/novnc will do), the web module's
// roravuze.mjs, roravuze.wasm and scan_codes.mjs, and the files here.
//
// Query: host and port of the websockify in front of the VNC server (by
// default the page's own), path (default websockify), and the handle:
// country, codepages (comma-separated), srcType, dstType, srcCp, dstCp;
// by default Japanese keyboard type 0 to type 5 on code page 932. keep=1
// keeps every outcome of the key path in window.keyPathOutcomes, the
// attached key path in window.keyPath and the RFB object in window.rfb
// (for a test); without it nothing is kept.
import RFB from './novnc/core/rfb.js';
import xtScancodes from './novnc/core/input/xtscancodes.js';
import createRoravuze from './roravuze.mjs';
import { attachKeyPath } from './novnc_key_path.mjs';

const status = (text) => {
  document.getElementById('status').textContent = text;
};

// The handle's settings from the query; a value that is no whole number
// stops the page with a message.
function readSettings(query) {
  const number = (name, fallback) => {
    const text = query.get(name);
    if (text === null) return fallback;
    if (!/^\d+$/.test(text)) throw new Error(`${name}=${text} is not a whole number`);
    return Number(text);
  };
  const codePages = (query.get('codepages') ?? '932,932').split(',').map((text) => {
    if (!/^\d+$/.test(text)) throw new Error(`codepages=${query.get('codepages')} is not a list of numbers`);
    return Number(text);
  });
  return {
    country: number('country', 81),
    codePages,
    handle: {
      srcType: number('srcType', 0),
      dstType: number('dstType', 5),
      srcCodePage: number('srcCp', 932),
      dstCodePage: number('dstCp', 932),
    },
  };
}

async function start() {
  const query = new URLSearchParams(location.search);
  const settings = readSettings(query);
  const library = await createRoravuze({ country: settings.country, codePages: settings.codePages });
  const handle = library.open(settings.handle);
  const s = settings.handle;
  document.getElementById('settings').textContent =
    `country ${settings.country}, keyboard type ${s.srcType} to ${s.dstType}, ` +
    `code page ${s.srcCodePage} to ${s.dstCodePage}`;

  const address = new URL(`/${query.get('path') ?? 'websockify'}`, location.href);
  address.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
  if (query.has('host')) address.hostname = query.get('host');
  if (query.has('port')) address.port = query.get('port');
  const screen = document.getElementById('screen');
  const rfb = new RFB(screen, address.href);
  rfb.scaleViewport = true;

  const outcomes = query.get('keep') === '1' ? [] : null;
  if (outcomes) window.keyPathOutcomes = outcomes;
  const keys = attachKeyPath(rfb, {
    target: screen,
    handle,
    xtScancodes,
    onKey: outcomes ? (outcome) => outcomes.push(outcome) : undefined,
  });

  rfb.addEventListener('connect', () => {
    status(`Connected to ${address.host}`);
    rfb.focus();
  });
  rfb.addEventListener('disconnect', (e) => {
    status(e.detail.clean ? 'Disconnected' : 'Something went wrong, the connection is closed');
  });
  if (outcomes) Object.assign(window, { keyPath: keys, rfb });
  // Its focus releases what the console held.
  document.getElementById('leave').addEventListener('click', () => rfb.disconnect());
  status('Connecting');
}

start().catch((error) => status(`Cannot start: ${error.message}`));
