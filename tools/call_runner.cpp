// SPDX-License-Identifier: MIT
// One call against the library's C interface, and its report.
#include "call_runner.h"

#include <cstdio>

#include "result_names.h"

namespace roravuze::tool {
namespace {

// The output keeps the expectations of a session in one column.
constexpr size_t kExpectColumn = 40;

// DBKBDINIT writes its type only on success; the variable starts with a
// value no keyboard type has, so that an unwritten one shows.
constexpr uint16_t kUnwrittenType = 0xFFFF;

std::string hexWord(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

const char* callWord(CallKind kind) {
  switch (kind) {
    case CallKind::System:
      return "system";
    case CallKind::Init:
      return "init";
    case CallKind::Open:
      return "open";
    case CallKind::Notify:
      return "notify";
    case CallKind::Close:
      return "close";
    case CallKind::Key:
      return "key";
  }
  return "?";
}

}  // namespace

Outcome perform(const Call& call) {
  Outcome out;
  const uint16_t* a = call.args;
  switch (call.kind) {
    case CallKind::System:
      applyHostChange(call.system);
      break;
    case CallKind::Init:
      out.kbdType = kUnwrittenType;
      out.result = DBKBDINIT(a[0], a[1], a[2], &out.kbdType);
      out.typeWritten = out.kbdType != kUnwrittenType;
      break;
    case CallKind::Open:
      out.result = DBKBDOPEN(call.handle, a[0], a[1], a[2], a[3]);
      break;
    case CallKind::Notify:
      out.result = DBKBDNOTIFY(call.handle, a[0], a[1]);
      break;
    case CallKind::Close:
      out.result = DBKBDCLOSE(call.handle);
      break;
    case CallKind::Key:
      out.after = call.record;
      out.result = DBKBDTRANSLATE(call.handle, &out.after);
      break;
  }
  return out;
}

std::string formatCall(const Call& call) {
  const uint16_t* a = call.args;
  std::string text = callWord(call.kind);
  if (call.kind == CallKind::System) return formatSystemLine(call.system);
  if (call.kind != CallKind::Init) text += " " + std::to_string(call.handle);
  switch (call.kind) {
    case CallKind::Init:
      text += " class=" + std::to_string(a[0]) + " subid=" + hexWord(a[1]) + " id=" + hexWord(a[2]);
      break;
    case CallKind::Open:
      text += " dst=" + std::to_string(a[0]) + " src=" + std::to_string(a[1]) +
              " srccp=" + std::to_string(a[2]) + " dstcp=" + std::to_string(a[3]);
      break;
    case CallKind::Notify:
      text += " passthrough=" + std::to_string(a[0]) + " srccp=" + std::to_string(a[1]);
      break;
    case CallKind::Key:
      text += " " + formatRecordInput(call.record);
      break;
    default:
      break;
  }
  return text;
}

std::string formatOutcomeLine(const Call& call, const Outcome& outcome) {
  std::string text = formatCall(call);
  if (call.kind == CallKind::System) return text;
  if (text.size() < kExpectColumn) text.resize(kExpectColumn, ' ');
  text += " expect " + resultName(outcome.result);
  if (call.kind == CallKind::Init)
    text += outcome.typeWritten ? " type=" + std::to_string(outcome.kbdType) : " type=none";
  if (call.kind == CallKind::Key) text += " " + formatRecordResult(call.record, outcome.after);
  return text;
}

std::vector<std::string> checkExpectation(const Call& call, const Outcome& outcome) {
  std::vector<std::string> failures;
  const Expectation& e = call.expect;
  if (!e.given) return failures;
  if (outcome.result != e.result)
    failures.push_back("result: expected " + resultName(e.result) + ", got " +
                       resultName(outcome.result));
  if (call.kind == CallKind::Init) {
    const std::string got = outcome.typeWritten ? std::to_string(outcome.kbdType) : "none";
    if (e.kbdType && (!outcome.typeWritten || outcome.kbdType != *e.kbdType))
      failures.push_back("type: expected " + std::to_string(*e.kbdType) + ", got " + got);
    if (e.kbdTypeUnwritten && outcome.typeWritten)
      failures.push_back("type: expected none, got " + got);
  }
  if (call.kind == CallKind::Key) comparePattern(e.record, outcome.after, failures);
  return failures;
}

std::string outcomeJson(const Call& call, const Outcome& outcome,
                        const std::vector<std::string>& failures, bool withLocation) {
  JsonWriter json;
  const uint16_t* a = call.args;
  json.beginObject();
  if (withLocation) json.member("file", call.file).member("line", call.line);
  json.member("call", callWord(call.kind));
  switch (call.kind) {
    case CallKind::System:
      break;
    case CallKind::Init:
      json.member("class", a[0]).member("sub_id", a[1]).member("id", a[2]);
      break;
    case CallKind::Open:
      json.member("handle", call.handle)
          .member("dst_type", a[0])
          .member("src_type", a[1])
          .member("src_cp", a[2])
          .member("dst_cp", a[3]);
      break;
    case CallKind::Notify:
      json.member("handle", call.handle).member("passthrough", a[0]).member("src_cp", a[1]);
      break;
    case CallKind::Close:
      json.member("handle", call.handle);
      break;
    case CallKind::Key:
      json.member("handle", call.handle).key("in");
      writeRecordJson(json, call.record);
      break;
  }
  json.member("result", resultName(outcome.result)).member("code", outcome.result);
  if (call.kind == CallKind::Init) {
    json.key("type");
    if (outcome.typeWritten)
      json.value(outcome.kbdType);
    else
      json.null();
  }
  if (call.kind == CallKind::Key) {
    json.key("out");
    writeRecordJson(json, outcome.after);
    json.key("changed").beginArray();
    const uint16_t changed = changedFields(call.record, outcome.after);
    for (int i = 0; i < kFieldCount; ++i)
      if (changed & (1u << i)) json.value(kRecordFields[i].name);
    json.endArray();
  }
  if (call.expect.given) {
    json.key("expect").beginObject().member("met", failures.empty()).key("failures").beginArray();
    for (const std::string& f : failures) json.value(f);
    json.endArray().endObject();
  }
  json.endObject();
  return json.text();
}

}  // namespace roravuze::tool
