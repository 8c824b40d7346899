// SPDX-License-Identifier: MIT
// Types of scan_codes.mjs: KeyboardEvent.code to QEMU's and noVNC's keycodes.

/** The keycode of a KeyboardEvent.code (XT scan code, 0x80 for the E0 prefix), or null for a key that is never sent. */
export function keycodeOf(code: string): number | null;

/** Every code the table knows, with its keycode. */
export const KEYCODES: Readonly<Record<string, number>>;
