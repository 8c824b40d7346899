/* SPDX-License-Identifier: MIT */
/* roravuze.h: the C interface of the roravuze keyboard filter. It needs C99
 * (or later) or C++: it uses <stdint.h> and static inline functions. */
#ifndef RORAVUZE_H
#define RORAVUZE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * roravuze is a keyboard filter for remote-control controllers. A controller
 * forwards the keystrokes typed on its own keyboard (the source side) to a
 * destination system whose keyboard type and code page it states. For every
 * keystroke the filter decides whether it may be delivered, and rewrites the
 * 12-byte keystroke record so that the destination reads it as meant.
 *
 * Calling order of a controller:
 *   1. optionally DBKBDINIT() for each keyboard it must describe, to obtain
 *      keyboard-type codes;
 *   2. DBKBDOPEN() once per handle;
 *   3. DBKBDTRANSLATE() for every keystroke, DBKBDNOTIFY() whenever its
 *      pass-through state or source code page changes;
 *   4. DBKBDCLOSE().
 *
 * Presses and releases must be passed in the order they were typed: the
 * release of a key whose press was discarded is discarded with it.
 *
 * The library state (100 handle entries, the system country code) is one
 * instance shared by every process of the same user that loads the library
 * (see RORAVUZE_INSTANCE in the README). In a shared instance DBKBDOPEN,
 * DBKBDCLOSE, DBKBDNOTIFY, DBKBDINIT and the first call's initialisation
 * take the instance's lock, which keeps processes and threads apart and
 * which the system releases when its holder dies; DBKBDTRANSLATE takes none,
 * and a private instance takes none. A call waits for the lock one second at
 * most; past that it changes nothing and gives up (DBKBDOPEN returns
 * DEZID_ERR_NO_SLOT, DBKBDCLOSE and DBKBDNOTIFY DEZID_ERR_HANDLE, DBKBDINIT
 * answers but the later calls keep the country they had). A process that
 * cannot attach within that second keeps a private state. Two translations
 * on one handle must never run at the same time.
 *
 * What a handle does depends on the system country, read at the first call
 * and at every DBKBDINIT: the special keys, remap tables and input-mode
 * bits exist for 81 Japan, 82 Korea and 88 Taiwan only; elsewhere (86 PRC,
 * or any other country) only the country-independent steps run. The host
 * takes the country from RORAVUZE_COUNTRY (decimal) when it is set, else
 * from the system's locale; RORAVUZE_CODEPAGES likewise gives the system's
 * code pages (see roravuze(3) and the README). What the filter does to a
 * keystroke, step by step, is roravuze(7).
 */

/* The library's version. */
#define RORAVUZE_VERSION_MAJOR 1
#define RORAVUZE_VERSION_MINOR 1
#define RORAVUZE_VERSION_PATCH 0

/* Module identity. */
#define RORAVUZE_MODULE_NAME "RORAVUZE"
#define RORAVUZE_DESCRIPTION "WRYN Keyboard Filter for Controller Version 1.1 (03/31/96)"

/* Result codes. */
#define DEZID_OK 0x0000u             /* success; deliver the record as it is */
#define DEZID_ERR_PARAMETER 0x1001u  /* an argument lies outside its set */
#define DEZID_LAYOUTS_DIFFER 0x1002u /* handle opened; keyboard types differ */
#define DEZID_ERR_NO_SLOT 0x1004u    /* all 100 handle entries are in use */
#define DEZID_ERR_HANDLE 0x1005u     /* no open handle with this value */
#define DEZID_DISCARD 0x1050u        /* the keystroke must not be delivered */

/* The handle value that marks a free entry; it is never a usable handle. */
#define DEZID_FREE_HANDLE 0xFFFFu

/*
 * Keyboard-type codes, for DBKBDOPEN and from DBKBDINIT:
 *   0, 1    the class-1 keyboards (0x31, 0x3031) and (0x32, 0x82B3) on a
 *           Japanese or Taiwanese system; on Korea (0x32, 0x82B3) is 1, on
 *           the PRC it is 0
 *   5, 6    the keyboards of classes 5 and 6, on any system
 *   10, 11  the class-1 keyboard (0x31, 0x3031) on a Korean system: 11 when
 *           the boot drive's CONFIG.SYS loads its driver with /k3, else 10
 *   16      destination only: a keyboard with the tables of type 0
 */

/* Bits of the shift state (KeyRecordShiftState). */
#define RORAVUZE_SHIFT_RIGHT_SHIFT 0x0001u
#define RORAVUZE_SHIFT_LEFT_SHIFT 0x0002u
#define RORAVUZE_SHIFT_CTRL 0x0004u /* a Ctrl key */
#define RORAVUZE_SHIFT_ALT 0x0008u  /* an Alt key */
#define RORAVUZE_SHIFT_LEFT_CTRL 0x0100u
#define RORAVUZE_SHIFT_LEFT_ALT 0x0200u
#define RORAVUZE_SHIFT_RIGHT_CTRL 0x0400u
#define RORAVUZE_SHIFT_RIGHT_ALT 0x0800u
#define RORAVUZE_SHIFT_LOCKS 0xF0F0u /* lock states, never changed by the filter */

/* Bits of the key flags (KeyRecordKeyFlags). */
#define RORAVUZE_KEY_TYPE_MASK 0x003Fu /* the key type, below */
#define RORAVUZE_KEY_NO_NLS 0x0040u    /* no NLS shift bits for this key */
#define RORAVUZE_KEY_SECONDARY 0x0080u /* came with the 0xE0 prefix (right Ctrl, right Alt) */
#define RORAVUZE_KEY_DISCARD 0x0100u   /* discard the key on every handle */

/*
 * Key types (keyFlags & RORAVUZE_KEY_TYPE_MASK) that the filter treats apart:
 *   0x02              delivered on a handle of equal keyboard types, or when
 *                     status bit 0x02 is set; discarded otherwise
 *   0x30, 0x32, 0x33  always discarded
 *   any other         translated as usual
 */

/*
 * The keystroke record, 12 bytes, packed. The 16-bit words are stored
 * little-endian as byte pairs, whatever the host; use the accessors below.
 *
 *  offset 0   reserved0   carried through unchanged
 *  offset 1   rawScan     hardware scan code; bit 0x80 set on a release, the
 *                         low seven bits name the key. On Korean systems the
 *                         whole bytes 0xF1 and 0xF2 are keys of their own.
 *  offset 2   charCode    character delivered with the key
 *  offset 3   scanCode    scan code delivered with the character
 *  offset 4   status      status bits; the filter consults bit 0x02
 *  offset 5   nlsShift    NLS (input-mode) shift bits
 *  offset 6   shiftState  16-bit shift state:
 *                           0x0001 right Shift   0x0002 left Shift
 *                           0x0004 a Ctrl key    0x0008 an Alt key
 *                           0x0100 left Ctrl     0x0200 left Alt
 *                           0x0400 right Ctrl    0x0800 right Alt
 *                           0xF0F0 lock states, never changed by the filter
 *  offset 8   keyFlags    16-bit: bits 0-5 key type; 0x0040 no NLS bits for
 *                         this key; 0x0080 secondary key (0xE0 prefix);
 *                         0x0100 discard the key
 *  offset 10  reserved10  carried through unchanged
 */
typedef struct KeyRecord {
  uint8_t reserved0;
  uint8_t rawScan;
  uint8_t charCode;
  uint8_t scanCode;
  uint8_t status;
  uint8_t nlsShift;
  uint8_t shiftState[2];
  uint8_t keyFlags[2];
  uint8_t reserved10[2];
} KeyRecord;

/* A record with every byte 0: KeyRecord key = RORAVUZE_KEY_RECORD_INIT; */
/* clang-format off */
#define RORAVUZE_KEY_RECORD_INIT {0, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0}}
/* clang-format on */

/* Compile-time checks of the record layout, valid in C99 and C++. */
typedef char roravuze_check_record_size[sizeof(KeyRecord) == 12 ? 1 : -1];
typedef char roravuze_check_raw_scan[offsetof(KeyRecord, rawScan) == 1 ? 1 : -1];
typedef char roravuze_check_char_code[offsetof(KeyRecord, charCode) == 2 ? 1 : -1];
typedef char roravuze_check_scan_code[offsetof(KeyRecord, scanCode) == 3 ? 1 : -1];
typedef char roravuze_check_status[offsetof(KeyRecord, status) == 4 ? 1 : -1];
typedef char roravuze_check_nls_shift[offsetof(KeyRecord, nlsShift) == 5 ? 1 : -1];
typedef char roravuze_check_shift_state[offsetof(KeyRecord, shiftState) == 6 ? 1 : -1];
typedef char roravuze_check_key_flags[offsetof(KeyRecord, keyFlags) == 8 ? 1 : -1];
typedef char roravuze_check_reserved10[offsetof(KeyRecord, reserved10) == 10 ? 1 : -1];

/* A conversion in the accessors, written as C++ wants it under C++. */
#ifdef __cplusplus
#define RORAVUZE_CAST(type, value) static_cast<type>(value)
#else
#define RORAVUZE_CAST(type, value) ((type)(value))
#endif

/* Little-endian word accessors for the record. */
static inline uint16_t KeyRecordShiftState(const KeyRecord *key) {
  return RORAVUZE_CAST(uint16_t, key->shiftState[0] | (key->shiftState[1] << 8));
}
static inline void KeyRecordSetShiftState(KeyRecord *key, uint16_t value) {
  key->shiftState[0] = RORAVUZE_CAST(uint8_t, value & 0xFFu);
  key->shiftState[1] = RORAVUZE_CAST(uint8_t, value >> 8);
}
static inline uint16_t KeyRecordKeyFlags(const KeyRecord *key) {
  return RORAVUZE_CAST(uint16_t, key->keyFlags[0] | (key->keyFlags[1] << 8));
}
static inline void KeyRecordSetKeyFlags(KeyRecord *key, uint16_t value) {
  key->keyFlags[0] = RORAVUZE_CAST(uint8_t, value & 0xFFu);
  key->keyFlags[1] = RORAVUZE_CAST(uint8_t, value >> 8);
}

/*
 * DBKBDINIT: the keyboard-type code of a keyboard description.
 *   kbdClass   [in]  5 or 6 on any system; 1 for the keyboards identified by
 *                    the pair (kbdSubId, kbdId) on the current country
 *   kbdSubId   [in]  0x31 or 0x32 for class 1
 *   kbdId      [in]  0x3031 or 0x82B3 for class 1
 *   pKbdType   [out] the keyboard type (0, 1, 5, 6, 10 or 11); written only
 *                    on success
 * Returns DEZID_OK, or DEZID_ERR_PARAMETER for an unknown class, an unknown
 * pair on this country, or a null pKbdType. Queries the system country
 * again on every call; on a Korean system class 1 with (0x31, 0x3031) reads
 * the boot drive's CONFIG.SYS to tell types 10 and 11 apart. Does not
 * initialise the handle table.
 */
uint16_t DBKBDINIT(uint16_t kbdClass, uint16_t kbdSubId, uint16_t kbdId, uint16_t *pKbdType);

/*
 * DBKBDOPEN: opens (or re-opens) a handle.
 *   handle       [in] the caller's handle value, anything but 0xFFFF
 *   dstKbdType   [in] destination keyboard type: 0, 1, 5, 6, 10, 11 or 16
 *   srcKbdType   [in] source keyboard type: 0, 1, 5, 6, 10 or 11
 *   srcCodePage  [in] 0, 437, 850, 932, 942, 949, 950 or 1381; 0 means the
 *                     system's code page, taken at the next translation
 *   dstCodePage  [in] 437, 850, 932, 942, 949, 950 or 1381
 * Returns DEZID_OK (types equal) or DEZID_LAYOUTS_DIFFER (types differ);
 * either way the handle is open. DEZID_ERR_PARAMETER for an argument outside
 * its set (nothing changes), DEZID_ERR_NO_SLOT when 100 other handles are
 * open or the shared instance's lock is not had within a second (nothing
 * changes). Opening an open handle re-initialises its entry (pass-through
 * off).
 */
uint16_t DBKBDOPEN(uint16_t handle, uint16_t dstKbdType, uint16_t srcKbdType, uint16_t srcCodePage,
                   uint16_t dstCodePage);

/*
 * DBKBDCLOSE: closes a handle.
 * Returns DEZID_OK, or DEZID_ERR_HANDLE when no handle with this value is
 * open, or when the shared instance's lock is not had within a second (the
 * handle stays open).
 */
uint16_t DBKBDCLOSE(uint16_t handle);

/*
 * DBKBDNOTIFY: changes a handle's pass-through flag and source code page.
 *   passThrough  [in] 0 or 1; 1 leaves keys of equal keyboard types untouched
 *   srcCodePage  [in] as for DBKBDOPEN (0: resolve again at the next key)
 * Returns DEZID_OK; DEZID_ERR_HANDLE when the handle is not open (checked
 * first) or the shared instance's lock is not had within a second (nothing
 * changes); DEZID_ERR_PARAMETER for a value outside its set (nothing
 * changes).
 */
uint16_t DBKBDNOTIFY(uint16_t handle, uint16_t passThrough, uint16_t srcCodePage);

/*
 * DBKBDTRANSLATE: filters and rewrites one keystroke, in the steps that
 * roravuze(7) describes.
 *   handle  [in]     an open handle
 *   pKey    [in,out] the keystroke record; rewritten in place
 * Returns DEZID_OK (deliver the record as it now stands), DEZID_DISCARD (do
 * not deliver this keystroke; the record may still have been rewritten),
 * DEZID_ERR_HANDLE (no open handle; record untouched) or DEZID_ERR_PARAMETER
 * (null pKey).
 */
uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord *pKey);

#ifdef __cplusplus
}
#endif

#endif /* RORAVUZE_H */
