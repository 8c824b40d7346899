// SPDX-License-Identifier: MIT
// What a keystroke costs through the module in Debian's Chromium (see
// paste.mjs): the web directory served on the loopback interface, the
// module imported unbundled. Run: node bench/translate.chromium.bench.mjs
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium, serveDirectory } from '../test/chromium.mjs';
import { report } from './paste.mjs';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const server = await serveDirectory(web);
const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  await tab.goto(`${server.url}/index.html`);
  const figures = await tab.evaluate(async () => {
    const { default: createRoravuze } = await import('/roravuze.mjs');
    const { measure } = await import('/bench/paste.mjs');
    return measure(createRoravuze);
  });
  console.log(report('Chromium', figures));
} finally {
  await browser.close();
  await server.close();
}
