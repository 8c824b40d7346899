// SPDX-License-Identifier: MIT
// Puts a roravuze handle's key path into noVNC's key path: each key event
// of the console goes through Handle.key(), and the host key events it
// gives go to the VNC server as QEMU extended key events, with their scan
// codes, through the RFB object's sendKey. What the host holds is released
// when the page loses the focus, is hidden, or the connection ends.
//
//   import RFB from './novnc/core/rfb.js';
//   import xtScancodes from './novnc/core/input/xtscancodes.js';
//   const rfb = new RFB(screen, url);
//   const keys = attachKeyPath(rfb, { target: screen, handle, xtScancodes });
//
// `target` is the element given to new RFB(): its key events are taken in
// the capture phase, before noVNC's own keyboard handler sees them, which
// then sees only the keys the key path has no keycode for. `xtScancodes` is
// noVNC's table (core/input/xtscancodes.js): sendKey takes a key's
// KeyboardEvent.code and looks its scan code up there, so each host key is
// sent under a code that noVNC gives that scan code.
//
// Written for noVNC 1.3. The scan codes only go out once the server has
// agreed to QEMU extended key events (noVNC learns it from the first
// framebuffer update); until then, and while not connected, key events
// are held back from the server and from the key path. Nothing here keeps
// or logs keystrokes: `onKey` gets each outcome when the page asks for it.

/**
 * Attaches the key path. `onKey({ why, translation, sent, unsent })`, if
 * given, hears each outcome: why is 'key' for a key event, 'blur',
 * 'hidden', 'disconnect' or 'detach' for a release of everything
 * (translation then being releaseAll's answer), and 'not ready' for a key
 * event held back; sent lists the host events that went to the server,
 * unsent those that could not (noVNC has no code for the key, or the
 * session has ended). Returns { ready(), releaseAll(why), detach() }:
 * ready() says whether key events reach the server now.
 */
export function attachKeyPath(rfb, { target, handle, xtScancodes, onKey = () => {} }) {
  const codeOfScan = codesByScan(xtScancodes);

  // The session runs, takes input, and its server takes scan codes: noVNC
  // 1.3 tells the first and the last only in these fields. (A connection
  // that is closing is no longer 'connected'; sendKey then sends nothing,
  // as it does for a view-only session.)
  const ready = () =>
    rfb._rfbConnectionState === 'connected' && !rfb.viewOnly && rfb._qemuExtKeyEventSupported === true;

  // Sends host key events while the session is ready; returns those sent
  // and those not (noVNC has no code for them, or the session is gone).
  const send = (events) => {
    const sent = [];
    const unsent = [];
    for (const event of events) {
      const code = codeOfScan.get(event.e0 ? 0xe000 | event.scan : event.scan);
      if (code === undefined || !ready()) {
        unsent.push(event);
      } else {
        rfb.sendKey(event.keysym, code, event.down);
        sent.push(event);
      }
    }
    return { sent, unsent };
  };

  const onKeyEvent = (event) => {
    if (!ready()) {
      event.preventDefault();
      event.stopPropagation();
      onKey({ why: 'not ready', translation: null, sent: [], unsent: [] });
      return;
    }
    const translation = handle.key(event);
    if (translation === null) return; // no keycode: noVNC's own handler sends it
    event.preventDefault();
    event.stopPropagation();
    onKey({ why: 'key', translation, ...send(translation.host) });
  };

  const releaseAll = (why) => {
    const released = handle.releaseAll();
    // Sent while the connection lasts; once it is gone, nothing can be.
    onKey({ why, translation: released, ...send(released.host) });
    return released;
  };

  // Also when the window loses the focus: the screen loses it with it.
  const onFocusOut = () => releaseAll('blur');
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') releaseAll('hidden');
  };
  const onDisconnect = () => releaseAll('disconnect');

  target.addEventListener('keydown', onKeyEvent, true);
  target.addEventListener('keyup', onKeyEvent, true);
  target.addEventListener('focusout', onFocusOut);
  document.addEventListener('visibilitychange', onVisibility);
  rfb.addEventListener('disconnect', onDisconnect);

  return {
    ready,
    releaseAll,
    detach() {
      target.removeEventListener('keydown', onKeyEvent, true);
      target.removeEventListener('keyup', onKeyEvent, true);
      target.removeEventListener('focusout', onFocusOut);
      document.removeEventListener('visibilitychange', onVisibility);
      rfb.removeEventListener('disconnect', onDisconnect);
      releaseAll('detach');
    },
  };
}

// noVNC's table read backwards: its scan code (0xE0xx for a key with the
// E0 prefix) to the first KeyboardEvent.code that has it.
function codesByScan(xtScancodes) {
  const codes = new Map();
  for (const [code, scan] of Object.entries(xtScancodes)) {
    if (!codes.has(scan)) codes.set(scan, code);
  }
  return codes;
}
