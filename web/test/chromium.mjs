// SPDX-License-Identifier: MIT
// Debian's Chromium for the browser tests, and a static server of one
// directory on the loopback interface, started and stopped by the test.
import assert from 'node:assert/strict';
import { accessSync, constants, createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';

import { chromium } from 'playwright-core';

function onPath(name) {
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

const executablePath = onPath('chromium');
/** Outside CI a machine without Chromium skips the browser tests; CI must run them. */
export const skip = executablePath === null && !process.env.CI ? 'no chromium on PATH' : false;

export async function launchChromium() {
  assert.ok(executablePath, 'chromium is not on PATH');
  // Root runs Chromium without its sandbox, which needs user namespaces.
  return chromium.launch({ executablePath, chromiumSandbox: process.getuid?.() !== 0 });
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };

/**
 * Serves the files of `root` at http://127.0.0.1:PORT/, with `headers` on
 * every answer ({ 'content-security-policy': ... } for instance, or a
 * function of the request's URL). Resolves to { url, close }.
 */
export async function serveDirectory(root, headers = {}) {
  const server = createServer((request, response) => {
    const address = new URL(request.url, 'http://localhost');
    const file = path.join(root, path.normalize(decodeURIComponent(address.pathname)));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const extra = typeof headers === 'function' ? headers(address) : headers;
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream', ...extra });
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
