// SPDX-License-Identifier: MIT
// The words for the rule that decided a keystroke, formatted with snprintf.
#include "present/rule_words.h"

#include <cstdio>

#include "present/column_names.h"

namespace roravuze::tool {
namespace {

const char* functionName(unsigned function) {
  switch (function) {
    case 4:
      return " (Caps Lock)";
    case 33:
      return " (none under this modifier)";
    default:
      return "";
  }
}

}  // namespace

int ruleWords(const Decision& d, char* out, size_t size) {
  const int step = stepOf(d.rule);
  const unsigned key = d.keyCode, column = d.column, fn = d.function, detail = d.detail;
  const unsigned src = d.srcKbdType, dst = d.dstKbdType;
  const char* col = columnName(column);
  switch (d.rule) {
    case Rule::kNone:
      break;
    case Rule::kSwallowed:
      return std::snprintf(out, size,
                           "step %d: the release or repeat of key %02X, dropped just before: "
                           "discarded",
                           step, key);
    case Rule::kFlaggedForDiscard:
      return std::snprintf(
          out, size, "step %d: keyFlags bit 0100 marks the key for dropping: discarded", step);
    case Rule::kKeyTypeDiscarded:
      return std::snprintf(out, size, "step %d: key type %02X is dropped: discarded", step, detail);
    case Rule::kKeyType02BetweenLayouts:
      return std::snprintf(out, size,
                           "step %d: key type 02 between different keyboard types, status bit 02 "
                           "clear: discarded",
                           step);
    case Rule::kCodePageGuard:
      return std::snprintf(out, size, "step %d: the code-page guard, record %u: discarded", step,
                           detail);
    case Rule::kNoKeyboardWork:
      return std::snprintf(out, size,
                           "step %d: source code page %u needs no keyboard work: delivered "
                           "unchanged",
                           step, static_cast<unsigned>(d.codePage));
    case Rule::kPassThrough:
      return std::snprintf(out, size, "step %d: pass-through is on: delivered unchanged", step);
    case Rule::kNoKeyboardTables:
      return std::snprintf(out, size,
                           "step %d: country %u has no keyboard tables: delivered unchanged", step,
                           static_cast<unsigned>(d.country));
    case Rule::kInputModeKey:
      return std::snprintf(out, size,
                           "step %d: input-mode key %02X in column %s, function %u%s: nls=%02X",
                           step, key, col, fn, functionName(fn), detail);
    case Rule::kInputModeKeyBlocked:
      return std::snprintf(out, size,
                           "step %d: input-mode key %02X does nothing in column %s on keyboard "
                           "type %u: discarded",
                           step, key, col, src);
    case Rule::kOrdinaryKey:
      return std::snprintf(out, size, "step %d: key %02X is no input-mode key: nls=00", step, key);
    case Rule::kRightModifierFolded:
      return std::snprintf(
          out, size, "step %d: right %s becomes left %s on keyboard type %u: delivered", step,
          d.folded == 0x1D ? "Ctrl" : "Alt", d.folded == 0x1D ? "Ctrl" : "Alt", dst);
    case Rule::kRemapped:
      return std::snprintf(out, size,
                           "step %d: remapped by the type-%u table, entry %u: %02X -> %02X, column "
                           "%s -> %s",
                           step, src, static_cast<unsigned>(d.entry), key,
                           static_cast<unsigned>(d.toKey), col, columnName(d.toColumn));
    case Rule::kNoCounterpart:
      return std::snprintf(out, size,
                           "step %d: no counterpart on keyboard type %u for key %02X in column %s: "
                           "discarded",
                           step, dst, key, col);
    case Rule::kNoDestinationPair:
      return std::snprintf(out, size,
                           "step %d: no key of keyboard type %u delivers character %02X (key %02X "
                           "in column %s): discarded",
                           step, dst, detail, key, col);
    case Rule::kFunctionRewritten:
      return std::snprintf(out, size,
                           "step %d: special-key function %u%s of key %02X in column %s is key "
                           "%02X in column %s on keyboard type %u",
                           step, fn, functionName(fn), key, col, static_cast<unsigned>(d.toKey),
                           columnName(d.toColumn), dst);
    case Rule::kFunctionWithoutKey:
      return std::snprintf(out, size,
                           "step %d: special-key function %u%s of key %02X has no key on keyboard "
                           "type %u: delivered as typed",
                           step, fn, functionName(fn), key, dst);
    case Rule::kFunctionDiscarded:
      return std::snprintf(out, size,
                           "step %d: special-key function %u%s of key %02X in column %s does not "
                           "carry over to keyboard type %u: discarded",
                           step, fn, functionName(fn), key, col, dst);
    case Rule::kType5KeyDiscarded:
      return std::snprintf(out, size,
                           "step %d: key %02X of keyboard type 5 has no function on other "
                           "keyboards: discarded",
                           step, key);
    case Rule::kDeliveredUnchanged:
      if (fn != 0)
        return std::snprintf(out, size,
                             "step %d: special-key function %u of key %02X in column %s is "
                             "delivered: nls=00",
                             step, fn, key, col);
      if (d.entry != 0)
        return std::snprintf(out, size,
                             "step %d: the type-%u table, entry %u, keeps key %02X in column %s: "
                             "delivered, nls=00",
                             step, src, static_cast<unsigned>(d.entry), key, col);
      return std::snprintf(out, size,
                           "step %d: key %02X in column %s means the same on keyboard type %u: "
                           "delivered, nls=00",
                           step, key, col, dst);
  }
  if (size > 0) out[0] = '\0';
  return 0;
}

std::string ruleText(const Decision& decision) {
  if (decision.rule == Rule::kNone) return {};
  char words[256];
  const int length = ruleWords(decision, words, sizeof words);
  if (length <= 0) return {};
  if (static_cast<size_t>(length) < sizeof words)
    return std::string(words, static_cast<size_t>(length));
  std::string longer(static_cast<size_t>(length) + 1, '\0');
  ruleWords(decision, longer.data(), longer.size());
  longer.resize(static_cast<size_t>(length));
  return longer;
}

}  // namespace roravuze::tool
