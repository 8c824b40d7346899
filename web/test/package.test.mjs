// SPDX-License-Identifier: MIT
// The npm package as a consumer gets it: `npm pack` gives a tarball that
// installs with no network and imports by its name under Node; its types
// check a consumer with tsc; esbuild bundles a consumer for the browser,
// with no Node built-in, and the bundle runs in Chromium under a
// Content-Security-Policy.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchChromium, serveDirectory, skip } from './chromium.mjs';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const tsc = path.join(web, 'node_modules', 'typescript', 'bin', 'tsc');

let dir;
let app;
let packed;

before(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'roravuze-package-'));
  const npm = (args, cwd) => execFileSync('npm', args, { cwd, encoding: 'utf8', env: { ...process.env, npm_config_audit: 'false', npm_config_fund: 'false' } });
  [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', dir], web));
  app = path.join(dir, 'app');
  mkdirSync(app);
  writeFileSync(path.join(app, 'package.json'), '{"name":"app","private":true,"type":"module"}');
  npm(['install', '--offline', '--no-package-lock', path.join(dir, packed.filename)], app);
});

after(() => rmSync(dir, { recursive: true, force: true }));

const JAPAN_0_TO_5 = `import createRoravuze from 'roravuze';
const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
const answer = [h.openResult, h.translate({ rawScan: 0x3a, scanCode: 0x3a, shiftState: 2 }).record];
`;
const ANSWER = [
  'DEZID_LAYOUTS_DIFFER',
  { rawScan: 0x3a, charCode: 0x80, scanCode: 0, status: 0, nlsShift: 0, shiftState: 0x0208, keyFlags: 0 },
];

test('npm pack gives a package that installs offline and translates under Node', () => {
  assert.deepEqual(packed.files.map((f) => f.path).sort(), [
    'index.html',
    'package.json',
    'roravuze.d.ts',
    'roravuze.mjs',
    'roravuze.wasm',
    'scan_codes.d.ts',
    'scan_codes.mjs',
  ]);
  writeFileSync(path.join(app, 'main.mjs'), `${JAPAN_0_TO_5}console.log(JSON.stringify(answer));\n`);
  const out = JSON.parse(execFileSync(process.execPath, ['main.mjs'], { cwd: app, encoding: 'utf8' }));
  assert.deepEqual(out, ANSWER);
});

test('the types check a consumer and refuse what the module refuses', () => {
  writeFileSync(
    path.join(app, 'tsconfig.json'),
    JSON.stringify({
      compilerOptions: { strict: true, noEmit: true, target: 'es2022', module: 'nodenext', moduleResolution: 'nodenext', lib: ['es2022', 'dom'] },
      files: ['consumer.mts'],
    }),
  );
  // Each @ts-expect-error line is one the module refuses at run time (its
  // tests try them); tsc fails when such a line type-checks.
  writeFileSync(
    path.join(app, 'consumer.mts'),
    `import createRoravuze, { RoravuzeError, type Translation, type HostKeyEvent } from 'roravuze';
import { keycodeOf } from 'roravuze/scan_codes.mjs';
const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
const out: Translation = h.translate({ rawScan: 0x3a, shiftState: 2 });
const none: Translation = h.translate();
const many: { codes: Uint16Array } = h.translateMany(new Uint8Array(24));
const explained: string[] = h.translateMany(new Uint8Array(24), { rules: true }).rules;
const value: number = h.handle;
const keycode: number | null = keycodeOf('KeyA');
const typed = h.key({ code: 'KeyA', down: true, key: 'a' });
const host: HostKeyEvent[] = typed === null ? [] : typed.host;
const released: HostKeyEvent[] = h.releaseAll().host;
const lang1: number | null | undefined = lib.scanCodeOf('Lang1')?.release;
try {
  lib.open({ dstType: 7, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
} catch (e) {
  if (e instanceof RoravuzeError) console.log(e.result, e.code);
}
// @ts-expect-error the handle value cannot be set
h.handle = 99;
// @ts-expect-error only the library makes a RoravuzeError
new RoravuzeError();
// @ts-expect-error records have no field 'raw'
h.translate({ raw: 0x3a });
// @ts-expect-error createRoravuze needs the host's code pages
await createRoravuze({ country: 81 });
// @ts-expect-error translateMany takes packed records, not objects
h.translateMany([{ rawScan: 0x1e }]);
// @ts-expect-error a key event needs its code
h.key({ down: true });
// @ts-expect-error a key event needs its direction
h.key({ code: 'KeyA' });
h.key({ code: 'KeyA', type: 'keyup', key: 'a', getModifierState: () => false });
console.log(out, none, many, explained, value, keycode, host, released, lang1);
`,
  );
  execFileSync(process.execPath, [tsc, '-p', app], { cwd: app, encoding: 'utf8' });
});

test('esbuild bundles a consumer for the browser, and it runs in Chromium under a CSP', { skip }, async (t) => {
  const dist = path.join(app, 'dist');
  mkdirSync(dist, { recursive: true });
  writeFileSync(
    path.join(app, 'browser.mjs'),
    `${JAPAN_0_TO_5.replace("const lib = await", 'let lib;\ntry {\n  lib = await').replace(/\nconst h/, "\n} catch (error) {\n  document.body.dataset.error = error.message;\n  throw error;\n}\nconst h")}document.body.dataset.answer = JSON.stringify(answer);\n`,
  );
  execFileSync('esbuild', ['browser.mjs', '--bundle', '--platform=browser', '--format=esm', '--log-level=warning', '--outfile=dist/app.js'], { cwd: app, encoding: 'utf8' });
  // The module goes beside the bundle, where new URL('./roravuze.wasm', import.meta.url) finds it.
  copyFileSync(path.join(app, 'node_modules', 'roravuze', 'roravuze.wasm'), path.join(dist, 'roravuze.wasm'));
  writeFileSync(path.join(dist, 'index.html'), '<!DOCTYPE html><title>consumer</title><script type="module" src="app.js"></script>');
  // The same consumer with no bundler: the package's files as they are.
  writeFileSync(path.join(dist, 'unbundled.mjs'), readFileSync(path.join(app, 'browser.mjs'), 'utf8').replace("from 'roravuze'", "from './roravuze/roravuze.mjs'"));
  cpSync(path.join(app, 'node_modules', 'roravuze'), path.join(dist, 'roravuze'), { recursive: true });
  writeFileSync(path.join(dist, 'unbundled.html'), '<!DOCTYPE html><title>consumer</title><script type="module" src="unbundled.mjs"></script>');

  const browser = await launchChromium();
  t.after(() => browser.close());
  const policies = {
    with: "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'",
    without: "default-src 'self'; script-src 'self'",
  };
  const server = await serveDirectory(dist, (url) => ({ 'content-security-policy': policies[url.searchParams.get('csp')] ?? policies.with }));
  t.after(() => server.close());
  const run = async (csp, page = 'index.html') => {
    const tab = await browser.newPage();
    await tab.goto(`${server.url}/${page}?csp=${csp}`);
    await tab.waitForSelector('body[data-answer], body[data-error]', { state: 'attached' });
    const { answer, error } = await tab.$eval('body', (b) => ({ ...b.dataset }));
    await tab.close();
    return { answer: answer && JSON.parse(answer), error };
  };
  assert.deepEqual(await run('with'), { answer: ANSWER, error: undefined });
  assert.deepEqual(await run('with', 'unbundled.html'), { answer: ANSWER, error: undefined });
  const refused = await run('without');
  assert.match(refused.error, /add 'wasm-unsafe-eval' to its script-src/);
});
