// The word nearest to a mistyped one, for messages that answer a wrong
// name with the right one: "no command 'exprot'; did you mean 'export'?".
// The `kin` command uses it for its commands and options, the exporter host
// for manifest keys, --axes values, animation names and bone names.
// Standard library only; bytes are compared as they are, ASCII letters
// without regard to case.
#ifndef KIN_BASE_NEAREST_WORD_H_
#define KIN_BASE_NEAREST_WORD_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kin {

// Words longer than this are matched only exactly or but for case: the
// distance of longer ones is not worked out.
inline constexpr size_t kMaxSuggestedWordBytes = 256;

// True when `a` and `b` are equal but for the case of ASCII letters.
bool EqualIgnoringCase(const std::string& a, const std::string& b);

// The fewest edits that turn `a` into `b`, each the insertion, deletion or
// change of one byte or the swap of two adjacent ones (each byte moved at
// most once), ASCII letters compared without case. Worked out in a band:
// any distance above `limit` is given as `limit` + 1.
size_t EditDistance(const std::string& a, const std::string& b,
                    size_t limit = kMaxSuggestedWordBytes);

// The most edits at which a candidate still counts as near `word`: none
// for one byte, 1 up to 3 bytes, 2 up to 6, else 3.
size_t NearLimit(const std::string& word);

// The candidate nearest `word`: the one fewest edits away, within
// `NearLimit(word)`, the first of them in `candidates` on a tie; failing
// that, the first that starts with `word` (3 bytes or more, without regard
// to case). Empty when no candidate is near, when `word` is longer than
// `kMaxSuggestedWordBytes`, or when `word` is itself a candidate.
std::string NearestWord(const std::string& word,
                        const std::vector<std::string>& candidates);

// "'a', 'b' or 'c'" for messages; "" for no words.
std::string QuotedChoices(const std::vector<std::string>& words,
                          const char* last = "or");

}  // namespace kin

#endif  // KIN_BASE_NEAREST_WORD_H_
