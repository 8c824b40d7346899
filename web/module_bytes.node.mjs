// SPDX-License-Identifier: MIT
// The module's bytes from its address, under Node: read from a file:
// address, fetched from any other.
import { readFile } from 'node:fs/promises';

import fetchModuleBytes from './module_bytes.mjs';

export default async function moduleBytes(url) {
  return url.protocol === 'file:' ? readFile(url) : fetchModuleBytes(url);
}
