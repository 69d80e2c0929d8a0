#include "host/run/warning_fold.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace kin::host {
namespace {

// A warning cut into the text that stays (`fixed`, one more than `parts`)
// and the parts that change from file to file, in turn.
struct Pieces {
  std::vector<std::string> fixed{std::string()};
  std::vector<std::string> parts;
};

bool IsWordByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A quote opens after anything but a letter or digit (the ' of "file's"
// opens nothing) and closes at the next same quote that no letter or digit
// follows.
Pieces Cut(const std::string& text) {
  Pieces pieces;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const bool afterWord = at > 0 && IsWordByte(text[at - 1]);
    size_t end = std::string::npos;
    if ((c == '\'' || c == '"') && !afterWord) {
      for (size_t close = text.find(c, at + 1); close != std::string::npos;
           close = text.find(c, close + 1)) {
        if (close + 1 == text.size() || !IsWordByte(text[close + 1])) {
          end = close + 1;
          break;
        }
      }
    } else if (IsDigit(c) && !afterWord) {
      end = at + 1;
      while (end < text.size() && (IsDigit(text[end]) ||
                                   (text[end] == '.' && end + 1 < text.size() &&
                                    IsDigit(text[end + 1])))) {
        ++end;
      }
    }
    if (end == std::string::npos) {
      pieces.fixed.back() += c;
      ++at;
      continue;
    }
    pieces.parts.push_back(text.substr(at, end - at));
    pieces.fixed.emplace_back();
    at = end;
  }
  return pieces;
}

}  // namespace

std::string WarningFold::KindOf(const std::string& warning) {
  const Pieces pieces = Cut(warning);
  std::string kind = pieces.fixed[0];
  for (size_t i = 0; i < pieces.parts.size(); ++i) {
    // The mark keeps a quoted text apart from a number.
    kind += pieces.parts[i][0] == '\'' || pieces.parts[i][0] == '"'
                ? std::string("\x01") + pieces.parts[i][0]
                : std::string("\x01#");
    kind += pieces.fixed[i + 1];
  }
  return kind;
}

std::vector<bool> WarningFold::Take(const std::vector<std::string>& warnings) {
  std::vector<bool> shown(warnings.size(), true);
  // The kinds this input is the first to give, and those it was counted in.
  std::set<std::string> own, counted;
  for (size_t i = 0; i < warnings.size(); ++i) {
    const std::string kind = KindOf(warnings[i]);
    const auto found = kinds_.find(kind);
    if (found == kinds_.end()) {
      Kind added;
      added.order = kinds_.size();
      added.first = warnings[i];
      added.parts = Cut(warnings[i]).parts;
      added.same.assign(added.parts.size(), true);
      kinds_.emplace(kind, std::move(added));
      own.insert(kind);
      continue;
    }
    if (verbose_ || own.count(kind) != 0) continue;
    shown[i] = false;
    Kind& known = found->second;
    const std::vector<std::string> parts = Cut(warnings[i]).parts;
    for (size_t p = 0; p < known.parts.size() && p < parts.size(); ++p) {
      if (parts[p] != known.parts[p]) known.same[p] = false;
    }
    if (counted.insert(kind).second) ++known.moreInputs;
  }
  return shown;
}

std::vector<std::string> WarningFold::Summary() const {
  std::vector<const Kind*> repeated;
  for (const auto& [key, kind] : kinds_) {
    if (kind.moreInputs > 0) repeated.push_back(&kind);
  }
  std::sort(repeated.begin(), repeated.end(),
            [](const Kind* a, const Kind* b) { return a->order < b->order; });
  std::vector<std::string> lines;
  for (const Kind* kind : repeated) {
    const Pieces pieces = Cut(kind->first);
    std::string text = pieces.fixed[0];
    for (size_t i = 0; i < pieces.parts.size(); ++i) {
      const std::string& part = pieces.parts[i];
      if (kind->same[i]) {
        text += part;
      } else if (part[0] == '\'' || part[0] == '"') {
        text += part[0] + std::string("...") + part[0];
      } else {
        text += "...";
      }
      text += pieces.fixed[i + 1];
    }
    lines.push_back(std::to_string(kind->moreInputs) +
                    (kind->moreInputs == 1 ? " more input warned that "
                                           : " more inputs warned that ") +
                    text + " (--verbose shows each)");
  }
  return lines;
}

}  // namespace kin::host
