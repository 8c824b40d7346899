// SPDX-License-Identifier: MIT
// The npm package: `npm pack` gives a tarball that installs with no network
// and imports by its name.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

test('npm pack gives a package that installs offline and translates', (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'roravuze-package-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const npm = (args, cwd) => execFileSync('npm', args, { cwd, encoding: 'utf8', env: { ...process.env, npm_config_audit: 'false', npm_config_fund: 'false' } });
  const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', dir], web));
  assert.deepEqual(packed.files.map((f) => f.path).sort(), [
    'index.html',
    'package.json',
    'roravuze.d.ts',
    'roravuze.mjs',
    'roravuze.wasm',
  ]);
  const app = path.join(dir, 'app');
  mkdirSync(app);
  writeFileSync(path.join(app, 'package.json'), '{"name":"app","private":true,"type":"module"}');
  npm(['install', '--offline', '--no-package-lock', path.join(dir, packed.filename)], app);
  writeFileSync(
    path.join(app, 'main.mjs'),
    `import createRoravuze from 'roravuze';
const lib = await createRoravuze({ country: 81, codePages: [932, 932] });
const h = lib.open({ dstType: 5, srcType: 0, srcCodePage: 932, dstCodePage: 932 });
console.log(JSON.stringify([h.openResult, h.translate({ rawScan: 0x3a, scanCode: 0x3a, shiftState: 2 }).record]));
`,
  );
  const out = JSON.parse(execFileSync(process.execPath, ['main.mjs'], { cwd: app, encoding: 'utf8' }));
  assert.deepEqual(out, [
    'DEZID_LAYOUTS_DIFFER',
    { rawScan: 0x3a, charCode: 0x80, scanCode: 0, status: 0, nlsShift: 0, shiftState: 0x0208, keyFlags: 0 },
  ]);
});
