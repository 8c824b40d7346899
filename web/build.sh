#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the WebAssembly module web/roravuze.wasm with the wasm32 toolchain,
# and the page web/index.html, which carries the module and its scripts
# inline so that it works from file:// as well as from a server.
# Needs: cmake, clang, lld, wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32, esbuild, node.
set -euo pipefail
web="$(cd "$(dirname "$0")" && pwd)"
build="${RORAVUZE_WEB_BUILD_DIR:-$web/../build-web}"

cmake -S "$web" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$web/wasm32-wasi.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)"
cp "$build/roravuze.wasm" "$web/roravuze.wasm"

# The page script with its imports, the module's bytes among them.
esbuild "$web/page/page.mjs" --bundle --format=esm --target=es2022 --loader:.wasm=binary \
  --log-level=warning --outfile="$build/page.js"
node - "$web/page/page.html" "$build/page.js" "$web/index.html" <<'JS'
const fs = require('node:fs');
const [template, script, out] = process.argv.slice(2);
const html = fs.readFileSync(template, 'utf8');
const code = fs.readFileSync(script, 'utf8');
const marker = '<!-- the page script -->';
if (!html.includes(marker)) throw new Error(`${template} has no "${marker}"`);
if (/<\/script/i.test(code)) throw new Error('the page script contains "</script"');
fs.writeFileSync(out, html.replace(marker, () => `<script type="module">\n${code}</script>`));
JS
echo "built $web/roravuze.wasm and $web/index.html"
