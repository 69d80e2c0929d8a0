/*
 * Turns reader values into ordered JSON for the --json output. PutText is the path for byte
 * strings and is used by PutInfo and IssueJson. ReportJson gathers one IssueJson per issue.
 * DumpJson serialises without throwing on invalid UTF-8.
 */
#include "tools/json_format.h"

#include <cmath>

#include "base/utf8_text.h"
#include "tools/text_format.h"

namespace kin::tools {

void PutText(Json& object, const std::string& key, const std::string& bytes) {
  if (IsUtf8(bytes)) {
    object[key] = bytes;
    return;
  }
  std::string hex;
  static const char kHex[] = "0123456789abcdef";
  // Each byte becomes two lower-case hex digits, high nibble first: byte 0xC3 gives "c3".
  for (size_t at = 0; at < bytes.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  // The readable form goes under key and the exact bytes under key + "Hex".
  object[key] = ReadableUtf8(bytes);
  object[key + "Hex"] = hex;
}

void PutInfo(Json& object, const reader::InfoFields* info) {
  if (info == nullptr) {
    for (const char* key : {"name", "frameCount", "valueA", "valueB"}) {
      object[key] = nullptr;
    }
    return;
  }
  PutText(object, "name", info->name);
  object["frameCount"] = info->frameCount;
  object["valueA"] = Hex32(info->valueA);
  object["valueB"] = Hex32(info->valueB);
}

Json RealJson(float value) {
  Json out = Json::object();
  // NaN and infinities are not JSON numbers, so they become strings. The bits field keeps the
  // exact pattern, so NaN payloads are not lost.
  if (std::isnan(value)) {
    out["value"] = "NaN";
  } else if (std::isinf(value)) {
    out["value"] = value > 0 ? "Infinity" : "-Infinity";
  } else {
    out["value"] = static_cast<double>(value);
  }
  out["bits"] = Hex32(RealBits(value));
  return out;
}

Json IssueJson(const reader::Issue& issue) {
  Json out = Json::object();
  out["code"] = reader::CodeName(issue.code);
  out["severity"] = reader::SeverityName(issue.severity);
  out["offset"] = issue.offset;
  PutText(out, "path", issue.path);
  PutText(out, "message", issue.message);
  PutText(out, "found", issue.found);
  PutText(out, "expected", issue.expected);
  return out;
}

Json ReportJson(const reader::Report& report) {
  Json out = Json::object();
  out["numErrors"] = report.errorCount();
  out["numWarnings"] = report.warningCount();
  Json messages = Json::array();
  for (const reader::Issue& issue : report.issues()) {
    messages.push_back(IssueJson(issue));
  }
  out["messages"] = std::move(messages);
  // truncated is true exactly when the report omitted some issues.
  out["truncated"] = report.omittedCount() > 0;
  out["numOmitted"] = report.omittedCount();
  return out;
}

std::string DumpJson(const Json& value, int indent) {
  // error_handler_t::replace swaps invalid UTF-8 for U+FFFD instead of throwing. ensure_ascii
  // false leaves other text as UTF-8 rather than escaping it.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kin::tools
