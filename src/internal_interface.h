// SPDX-License-Identifier: MIT
// What the library's own clients (the tool, the web module, the VNC proxy)
// learn of it beyond the C interface: the decision behind a keystroke,
// whether a handle is open, the system it works with, a look at an
// instance, and the facts of its rules that their messages and pictures
// use. Not installed: the interface of this source tree only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/country_codes.h"
#include "base/key_record.h"
#include "filter/class_one_keyboards.h"
#include "filter/explained_translate.h"
#include "filter/handle_table.h"
#include "filter/open_arguments.h"
#include "platform/host_settings.h"
#include "roravuze.h"
#include "tables/keyboard_type_rules.h"
#include "translate/decision.h"
#include "translate/source_code_page.h"

namespace roravuze {

// The class-1 keyboards of DBKBDINIT (kClassOnePairs, kClassOneTypes),
// translateExplained (with Decision and Rule), the accepted arguments of the
// open call (kDestinationKbdTypes, ..., isSourceCodePage),
// hasKeyboardTables(country), needsNoKeyboardWork(codePage),
// resolveSourceCodePage() and detachLibraryState() (after it, the next call
// finds the library as freshly loaded) come from the headers above.

// Whether `handle` is open in the state this process works on, which is
// attached and initialised first as by the calls.
bool isHandleOpen(uint16_t handle);

// The most code pages the host reports.
inline constexpr size_t kMaxCodePages = host::kMaxCodePages;

// The shift columns: 0 Normal, 1 Shift, 2 Alt, 3 Ctrl.
inline constexpr int kShiftColumns = kColumnCount;

// The column a shift state selects: Alt before Ctrl before Shift.
constexpr int columnOfShiftState(uint16_t shiftState) { return shiftColumn(shiftState); }

// The modifier bits that stand for a column (a press in it, a rewritten key).
constexpr uint16_t shiftStateOfColumn(int column) { return columnShiftBits[column]; }

// Whether a whole byte (0xF1, 0xF2) is a key of its own on a system of the
// country, beside the key codes 0x00-0x7F.
constexpr bool isWholeByteKeyOn(uint16_t country, uint8_t rawScan) {
  return isWholeByteKey(rawScan, country == kKorea);
}

// The character a key types in a column on a keyboard type of a country,
// as the remap tables list it (the keys where that country's keyboards
// differ); none for a key they do not list, or a column marked without
// counterpart and without a character.
struct ListedCharacter {
  bool listed = false;
  uint8_t charCode = 0;
};
ListedCharacter listedCharacter(uint16_t country, uint16_t kbdType, uint8_t key, int column);

// The NLS shift bits a special-key function of a source keyboard type sets
// on a system of the country (a same-layout handle); 0 for none.
uint8_t nlsBitsOfFunction(uint16_t country, uint16_t kbdType, uint8_t function);

// The first key and column that carries a special-key function on a
// keyboard type of a country, as its special-key group lists it.
struct FunctionKeyView {
  bool found = false;
  uint8_t key = 0;
  uint8_t column = 0;
  bool secondary = false;  // the key carries the secondary-key flag
};
FunctionKeyView keyOfFunction(uint16_t country, uint16_t kbdType, uint8_t function);
inline constexpr unsigned kFunctionCodeLimit = kFunctionLimit;  // every function is below it

// A record of the code-page guard, 1-6, as the guard tries it: the key it
// matches on a source keyboard type (0 when the type has no scan column),
// the NLS bits it asks for, its shift mask (0: no modifier down) and
// whether it takes part.
struct GuardRecordView {
  uint8_t rawScan = 0;
  uint8_t nlsBits = 0;
  uint16_t shiftMask = 0;
  bool enabled = false;
  bool sameLayoutOnly = false;  // it asks for NLS bits, which only same-layout handles keep
};
GuardRecordView guardRecord(unsigned number, uint16_t srcKbdType);

// The system as the library works with it.
struct SystemFacts {
  uint16_t country = 0;                    // read by the library at its first call and at DBKBDINIT
  uint16_t codePages[kMaxCodePages] = {};  // the host's code-page list now
  size_t codePageCount = 0;
  char bootDrive = 'C';
  uint16_t systemCodePage = 437;  // what a source code page of 0 stands for now
};
SystemFacts currentSystemFacts();

// The country the host reports now, which DBKBDINIT reads at every call.
uint16_t hostCountryNow();

// A look at the instance the settings select, which creates, resets,
// locks and writes nothing.
enum class InstanceState : uint8_t {
  Private,           // the settings ask for the process's own state
  SharedInUse,       // a process has the shared instance in use
  SharedNotCreated,  // the first call creates it
  SharedIdle,        // nobody has it in use: the first call starts it afresh
  KeptPrivate,       // a shared instance is asked for, but a process keeps a private state
  LockStuck,         // its lock is held past the wait: calls that need it give up
};

// One open handle of the instance, with its settings.
struct OpenHandleView {
  int entry = 0;  // its index in the handle table
  uint16_t handle = 0;
  uint16_t dstKbdType = 0, srcKbdType = 0, srcCodePage = 0, dstCodePage = 0;
  uint16_t passThrough = 0, cpGuard = 0;
  RemapTableId srcMap = RemapTableId::kNone, dstMap = RemapTableId::kNone;
};

struct InstanceLook {
  InstanceState state = InstanceState::Private;
  const char* whyKeptPrivate = "";            // KeptPrivate, LockStuck: why, in a few words
  char whyInDetail[host::kMaxHostPath] = {};  // KeptPrivate: what is wrong, when the host says
  char place[host::kMaxHostPath] = {};        // where it lives; empty when unknown
  // SharedInUse: what the look found in it.
  bool initialized = false;
  uint16_t country = 0;
  int handleCount = 0;
  OpenHandleView handles[kHandleCount];
};
void lookAtInstance(InstanceLook& look);

#if defined(__wasm__)
// The web host: the country code and the code-page list it reports from
// now on, at most kMaxCodePages of them.
void setWebHostAnswers(uint16_t country, const uint16_t* codePages, size_t count);
#endif

}  // namespace roravuze
