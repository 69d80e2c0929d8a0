#include "base/nearest_word.h"

#include <algorithm>

namespace kin {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool Same(char a, char b) { return Lower(a) == Lower(b); }

}  // namespace

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!Same(a[i], b[i])) return false;
  }
  return true;
}

size_t EditDistance(const std::string& a, const std::string& b, size_t limit) {
  const size_t far = limit + 1;
  const size_t la = a.size(), lb = b.size();
  if ((la > lb ? la - lb : lb - la) > limit) return far;
  // Rows i-2, i-1 and i of the table of distances between the first i
  // bytes of `a` and the first j of `b`; only cells with |i - j| <= limit
  // are worked out, the cell just past the band is kept `far`.
  std::vector<size_t> before(lb + 2, far), last(lb + 2, far), row(lb + 2, far);
  for (size_t j = 0; j <= std::min(lb, limit); ++j) last[j] = j;
  for (size_t i = 1; i <= la; ++i) {
    const size_t lo = i > limit ? i - limit : 0;
    const size_t hi = std::min(lb, i + limit);
    if (lo > 0) row[lo - 1] = far;
    for (size_t j = lo; j <= hi; ++j) {
      if (j == 0) {
        row[0] = i;
        continue;
      }
      size_t best = std::min(last[j] + 1, row[j - 1] + 1);
      best = std::min(best, last[j - 1] + (Same(a[i - 1], b[j - 1]) ? 0 : 1));
      if (i > 1 && j > 1 && Same(a[i - 1], b[j - 2]) &&
          Same(a[i - 2], b[j - 1])) {
        best = std::min(best, before[j - 2] + 1);
      }
      row[j] = std::min(best, far);
    }
    row[hi + 1] = far;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[lb], far);
}

size_t NearLimit(const std::string& word) {
  if (word.size() <= 1) return 0;
  if (word.size() <= 3) return 1;
  if (word.size() <= 6) return 2;
  return 3;
}

std::string NearestWord(const std::string& word,
                        const std::vector<std::string>& candidates) {
  if (word.size() > kMaxSuggestedWordBytes) return "";
  if (std::find(candidates.begin(), candidates.end(), word) !=
      candidates.end()) {
    return "";
  }
  const size_t limit = NearLimit(word);
  size_t best = limit + 1;
  const std::string* nearest = nullptr;
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(word, candidate, limit);
    if (distance < best) {
      best = distance;
      nearest = &candidate;
    }
  }
  if (nearest != nullptr) return *nearest;
  if (word.size() < 3) return "";
  for (const std::string& candidate : candidates) {
    if (candidate.size() > word.size() &&
        EqualIgnoringCase(candidate.substr(0, word.size()), word)) {
      return candidate;
    }
  }
  return "";
}

std::string QuotedChoices(const std::vector<std::string>& words,
                          const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      text += i + 1 == words.size() ? std::string(" ") + last + " " : ", ";
    }
    text += "'" + words[i] + "'";
  }
  return text;
}

}  // namespace kin
