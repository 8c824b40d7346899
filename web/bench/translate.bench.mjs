// SPDX-License-Identifier: MIT
// What a keystroke costs through the module in Node (see paste.mjs).
// Run: node bench/translate.bench.mjs
import createRoravuze from '../roravuze.mjs';
import { measure, report } from './paste.mjs';

console.log(report('Node', await measure(createRoravuze)));
