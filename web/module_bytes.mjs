// SPDX-License-Identifier: MIT
// The module's bytes from its address, in a browser or a bundle for one:
// fetched, with no Node built-in for a bundler to trip on.
export default async function moduleBytes(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`roravuze: cannot load ${url}: ${response.status} (roravuze.wasm goes beside the script that imports roravuze.mjs, or pass it as the module option)`);
  }
  return response.arrayBuffer();
}
