// README.md's table of problem codes against the reader's one list of codes
// (reader/issue_codes.h): the table must list every code once, with the
// list's severity and the list's meaning word for word, and no other code.
// The check is also run on copies of the README edited the ways the two can
// drift apart, each of which it must name.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reader/issue.h"
#include "tests/support/temp_dir.h"

namespace {

using kin::reader::IssueCode;

constexpr char kTableHeader[] = "| Code | Severity | Meaning |\n";

// README.md's whole text; empty when it cannot be read.
std::string ReadmeText() { return test_files::ReadAll(KIN_README_PATH); }

// What differs between the codes table in `readme` and the list of codes, one
// line each; empty when they agree.
std::vector<std::string> TableProblems(const std::string& readme) {
  const size_t header = readme.find(kTableHeader);
  if (header == std::string::npos) return {"no codes table"};
  if (readme.find(kTableHeader, header + 1) != std::string::npos) {
    return {"two codes tables"};
  }
  std::map<std::string, IssueCode> codes;
  for (size_t i = 0; i < kin::reader::kIssueCodeCount; ++i) {
    const auto code = static_cast<IssueCode>(i);
    codes.emplace(kin::reader::CodeName(code), code);
  }

  std::vector<std::string> problems;
  std::set<std::string> listed;
  std::istringstream rows(readme.substr(header + sizeof(kTableHeader) - 1));
  std::string row;
  std::getline(rows, row);  // the |---| line under the header
  const std::regex rowPattern("\\| `([^`]*)` \\| ([a-z]+) \\| (.*) \\|");
  std::smatch cells;
  while (std::getline(rows, row) && !row.empty() && row[0] == '|') {
    if (!std::regex_match(row, cells, rowPattern)) {
      problems.push_back(
          "row not of the form | `CODE` | severity | meaning |: " + row);
      continue;
    }
    const std::string name = cells[1];
    const auto code = codes.find(name);
    if (code == codes.end()) {
      problems.push_back(name + " is listed but is no code");
      continue;
    }
    if (!listed.insert(name).second) {
      problems.push_back(name + " is listed twice");
      continue;
    }
    const std::string severity =
        kin::reader::SeverityName(kin::reader::SeverityOf(code->second));
    if (cells[2] != severity) {
      problems.push_back(name + " is listed as " + cells[2].str() +
                         ", the list says " + severity);
    }
    const std::string meaning = kin::reader::CodeMeaning(code->second);
    if (cells[3] != meaning) {
      problems.push_back(name + " is listed as meaning \"" + cells[3].str() +
                         "\", the list says \"" + meaning + "\"");
    }
  }
  for (const auto& [name, code] : codes) {
    if (listed.count(name) == 0) problems.push_back(name + " is not listed");
  }
  return problems;
}

std::string Lines(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  return text;
}

TEST(ReadmeCodesTable, ListsEveryCodeOnceWithTheListsSeverityAndMeaning) {
  const std::string readme = ReadmeText();
  ASSERT_FALSE(readme.empty()) << "cannot read " << KIN_README_PATH;
  const std::vector<std::string> problems = TableProblems(readme);
  EXPECT_TRUE(problems.empty()) << KIN_README_PATH << ":\n" << Lines(problems);
}

enum class Edit { kDrop, kRepeat, kFlipSeverity, kReword, kRename };

struct DriftCase {
  const char* name;
  Edit edit;
  const char* code;     // the code whose row is edited
  const char* mention;  // a name the check must report
};

void PrintTo(const DriftCase& c, std::ostream* out) { *out << c.name; }

// `readme` with the row of `code` edited; empty when there is no such row.
std::string Edited(std::string readme, Edit edit, const std::string& code) {
  const size_t begin = readme.find("\n| `" + code + "` |");
  if (begin == std::string::npos) return "";
  const size_t end = readme.find('\n', begin + 1);
  if (end == std::string::npos) return "";
  std::string row = readme.substr(begin + 1, end - begin);  // with its '\n'
  switch (edit) {
    case Edit::kDrop:
      row.clear();
      break;
    case Edit::kRepeat:
      row += row;
      break;
    case Edit::kFlipSeverity: {
      const bool error = row.find("` | error |") != std::string::npos;
      row = std::regex_replace(row, std::regex("` \\| [a-z]+ \\|"),
                               error ? "` | warning |" : "` | error |");
      break;
    }
    case Edit::kReword:
      row.insert(row.size() - 3, " at times");  // before the closing " |\n"
      break;
    case Edit::kRename:
      row.replace(row.find('`', 3), 0, "S");
      break;
  }
  return readme.replace(begin + 1, end - begin, row);
}

class ReadmeDrift : public testing::TestWithParam<DriftCase> {};

TEST_P(ReadmeDrift, IsNamed) {
  const DriftCase& c = GetParam();
  const std::string readme = Edited(ReadmeText(), c.edit, c.code);
  ASSERT_FALSE(readme.empty()) << "README.md has no row for " << c.code;
  const std::vector<std::string> problems = TableProblems(readme);
  bool named = false;
  for (const std::string& problem : problems) {
    named = named || problem.find(c.mention) != std::string::npos;
  }
  EXPECT_TRUE(named) << "no problem names " << c.mention << ":\n"
                     << Lines(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ReadmeDrift,
    testing::Values(
        DriftCase{"FirstCodeMissing", Edit::kDrop, "FILE_TOO_SHORT",
                  "FILE_TOO_SHORT is not listed"},
        DriftCase{"LastCodeMissing", Edit::kDrop, "NON_FINITE_VALUE",
                  "NON_FINITE_VALUE is not listed"},
        DriftCase{"CodeTwice", Edit::kRepeat, "BAD_VERSION",
                  "BAD_VERSION is listed twice"},
        DriftCase{"ErrorAsWarning", Edit::kFlipSeverity, "READ_FAILED",
                  "READ_FAILED is listed as warning"},
        DriftCase{"WarningAsError", Edit::kFlipSeverity, "STRING_OVERPADDED",
                  "STRING_OVERPADDED is listed as error"},
        DriftCase{"MeaningReworded", Edit::kReword, "MISSING_CHUNK",
                  "MISSING_CHUNK is listed as meaning"},
        DriftCase{"UnknownCode", Edit::kRename, "ROOT_BONE_COUNT",
                  "ROOT_BONE_COUNTS is listed but is no code"},
        DriftCase{"RenamedCodeMissing", Edit::kRename, "ROOT_BONE_COUNT",
                  "ROOT_BONE_COUNT is not listed"}),
    [](const testing::TestParamInfo<DriftCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
