/*
 * Looks up each issue code's name, severity and meaning in one table built from the code list, and
 * collects issues into a report of bounded size. Compile-time checks tie the table to the enum, so
 * a valid code always lands on its own entry, and a code outside the enum falls back to
 * READ_FAILED's entry.
 */
#include "reader/issue.h"

#include <iterator>
#include <string_view>

namespace kin::reader {
namespace {

struct CodeInfo {
  const char* name;
  Severity severity;
  const char* meaning;
};

// Indexed by code number: the enum and this table are built from the same
// list, so their order cannot drift apart.
constexpr CodeInfo kCodes[] = {
#define KIN_ISSUE_CODE_INFO(enumerator, name, severity, meaning) \
  {name, Severity::severity, meaning},
    KIN_ISSUE_CODES(KIN_ISSUE_CODE_INFO)
#undef KIN_ISSUE_CODE_INFO
};

// True when every code has a non-empty name and meaning.
constexpr bool EveryCodeDescribed() {
  for (const CodeInfo& info : kCodes) {
    if (std::string_view(info.name).empty() ||
        std::string_view(info.meaning).empty()) {
      return false;
    }
  }
  return true;
}

// True when no two codes share a name.
constexpr bool NamesUnique() {
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    for (size_t j = i + 1; j < std::size(kCodes); ++j) {
      if (std::string_view(kCodes[i].name) == kCodes[j].name) return false;
    }
  }
  return true;
}

// These run at compile time: a table longer or shorter than the enum, an empty text or a repeated
// name stops the build.
static_assert(std::size(kCodes) == kIssueCodeCount,
              "one table entry for each issue code");
static_assert(EveryCodeDescribed(), "an issue code lacks a name or meaning");
static_assert(NamesUnique(), "two issue codes share a name");

// A code cast from an out-of-range integer maps to READ_FAILED's index, so the three lookups never
// index past the table.
size_t IndexOf(IssueCode code) {
  const size_t index = static_cast<size_t>(code);
  return index < kIssueCodeCount ? index
                                 : static_cast<size_t>(IssueCode::kReadFailed);
}

}  // namespace

const char* CodeName(IssueCode code) { return kCodes[IndexOf(code)].name; }

Severity SeverityOf(IssueCode code) { return kCodes[IndexOf(code)].severity; }

const char* CodeMeaning(IssueCode code) {
  return kCodes[IndexOf(code)].meaning;
}

const char* SeverityName(Severity severity) {
  // Any value other than kError, including one outside the enum, reads as "warning".
  return severity == Severity::kError ? "error" : "warning";
}

// Prints the issue's own severity, not SeverityOf its code; e.g. CHUNK_SIZE_NOT_ALIGNED at offset
// 16 in INFO gives "CHUNK_SIZE_NOT_ALIGNED error 16 INFO: " followed by the message.
std::string FormatIssue(const Issue& issue) {
  return std::string(CodeName(issue.code)) + " " +
         SeverityName(issue.severity) + " " + std::to_string(issue.offset) +
         " " + issue.path + ": " + issue.message;
}

// Counting comes before the cap, so errorCount and warningCount include omitted issues; the 101st
// issue of one code only raises omitted_.
void Report::Add(const Issue& issue) {
  if (issue.severity == Severity::kError) {
    ++errors_;
  } else {
    ++warnings_;
  }
  size_t& kept = kept_[IndexOf(issue.code)];
  if (kept >= kMaxIssuesPerCode) {
    ++omitted_;
    return;
  }
  ++kept;
  issues_.push_back(issue);
}

// Scans only the kept issues, in the order they were added.
const Issue* Report::firstError() const {
  for (const Issue& issue : issues_) {
    if (issue.severity == Severity::kError) return &issue;
  }
  return nullptr;
}

}  // namespace kin::reader
