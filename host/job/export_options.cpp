/*
 * Turns option texts from the command line or a manifest into typed values. Each Parse function
 * takes the text as written and returns a Result holding either the value or a usage error that
 * quotes the text. Whole numbers go through ParseUnsigned, which checks the limit digit by digit,
 * so no conversion overflows. Frames, ranges and clips build on one another: ParseClip calls
 * ParseRange, which calls ParseFrame. Events can also come as JSON from a file, read under a size
 * limit by ReadSmallFile (which also reads the manifest) and checked by ParseEventsJson, whose
 * errors are invalid input rather than usage.
 */
#include "host/job/export_options.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errno_text.h"
#include "base/regular_file.h"
#include "host/base/json_shape_check.h"

namespace kin::host {
namespace {

// Reads `digits` in `base` (10, or 16 with either case of a-f) into `value`. It refuses an empty
// text, more than 20 characters, a sign, a space or any other character. `value` is written only
// on success.
bool ParseUnsigned(const std::string& digits, int base, uint64_t limit,
                   uint64_t* value) {
  if (digits.empty() || digits.size() > 20) return false;
  uint64_t result = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // The check comes before the multiply, so nothing wraps. With limit UINT32_MAX and
    // "4294967296", result is 429496729 at the last digit and (4294967295 - 6) / 10 is 429496728,
    // so it fails. "4294967295" passes, since 429496729 is not above 429496729.
    if (result > (limit - digit) / base) return false;
    result = result * base + digit;
  }
  *value = result;
  return true;
}

}  // namespace

// True when the selector holds '*', '?' or '['. The manifest reader uses the same test to take an
// input path that names no file as a glob.
bool IsAnimationPattern(const std::string& selector) {
  return selector.find_first_of("*?[") != std::string::npos;
}

// Never fails: any text, the empty one included, is a value.
Result<std::string> ParseText(const std::string& text) { return text; }

Result<bool> ParseSwitch(const std::string& text) {
  // "1" and "0" are taken as well as the words. Anything else, "TRUE" or "yes" among them, is an
  // error.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return UsageError("'" + text + "' is not a switch: expected true or false");
}

Result<uint32_t> ParseWord(const std::string& text) {
  uint64_t result = 0;
  // The "0x" prefix counts only with at least one character after it, so "0x" alone falls to the
  // decimal parse and fails on 'x'.
  const bool hex =
      text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool ok = hex ? ParseUnsigned(text.substr(2), 16, UINT32_MAX, &result)
                      : ParseUnsigned(text, 10, UINT32_MAX, &result);
  if (!ok) {
    return UsageError("'" + text +
                      "' is not a 32-bit word: expected 0 to 4294967295, in "
                      "decimal or as 0x followed by up to 8 hex digits");
  }
  return static_cast<uint32_t>(result);
}

Result<int32_t> ParseFrame(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  // A negative number may reach 2^31, one more than a positive one, so -2147483648 parses; its
  // magnitude is negated as a 64-bit value before narrowing. "-" alone leaves no digits and fails,
  // and a leading '+' is refused.
  const uint64_t limit = negative ? uint64_t{1} << 31 : uint64_t{INT32_MAX};
  uint64_t magnitude = 0;
  if (!ParseUnsigned(negative ? text.substr(1) : text, 10, limit, &magnitude)) {
    return UsageError("'" + text +
                      "' is not a frame number: expected a whole number "
                      "from -2147483648 to 2147483647");
  }
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                  : static_cast<int32_t>(magnitude);
}

Result<FrameRange> ParseRange(const std::string& text) {
  // The separator is the first ':' after the first character, so that a
  // negative first frame ("-5:10") parses.
  const size_t colon = text.find(':', 1);
  if (colon == std::string::npos) {
    return UsageError("'" + text +
                      "' is not a frame range: expected FIRST:LAST");
  }
  const Result<int32_t> first = ParseFrame(text.substr(0, colon));
  if (!first)
    return WithContext("in frame range '" + text + "'", first.error());
  const Result<int32_t> last = ParseFrame(text.substr(colon + 1));
  if (!last) return WithContext("in frame range '" + text + "'", last.error());
  if (first.value() > last.value()) {
    return UsageError("frame range '" + text + "' ends before it starts");
  }
  // The largest frame is refused as a last frame. Because first may not exceed last, a first frame
  // of INT32_MAX cannot pass either.
  if (last.value() == std::numeric_limits<int32_t>::max()) {
    return UsageError("frame range '" + text +
                      "' ends on the largest frame number, which cannot be "
                      "exported");
  }
  return FrameRange{first.value(), last.value()};
}

Result<ClipCut> ParseClip(const std::string& text) {
  // The last '=' splits, so the name may itself hold '=': "a=b=0:10" is the clip "a=b" over frames
  // 0 to 10. A leading '=' leaves no name and is refused.
  const size_t equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) {
    return UsageError("'" + text + "' is not a clip: expected NAME=FIRST:LAST");
  }
  const Result<FrameRange> range = ParseRange(text.substr(equals + 1));
  if (!range) return WithContext("in clip '" + text + "'", range.error());
  if (range.value().first < 0) {
    return UsageError("clip '" + text +
                      "' starts before frame 0, the animation's first");
  }
  return ClipCut{text.substr(0, equals), range.value()};
}

Result<EventSpec> ParseEvent(const std::string& text) {
  // As in ParseRange, the search starts after the first character so that a negative frame parses.
  // "10:step:7" gives frame 10, name "step" and value 7. "10:step" leaves the value as EventSpec
  // sets it, and the name can't hold ':' since a second one starts the value.
  const size_t first = text.find(':', 1);
  if (first == std::string::npos) {
    return UsageError("'" + text +
                      "' is not an event: expected FRAME:NAME[:VALUE]");
  }
  const size_t second = text.find(':', first + 1);
  const Result<int32_t> frame = ParseFrame(text.substr(0, first));
  if (!frame) return WithContext("in event '" + text + "'", frame.error());
  EventSpec event;
  event.frame = frame.value();
  event.name =
      text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                         : second - first - 1);
  if (second != std::string::npos) {
    const Result<uint32_t> value = ParseWord(text.substr(second + 1));
    if (!value) return WithContext("in event '" + text + "'", value.error());
    event.value = value.value();
  }
  return event;
}

Result<Space> ParseSpace(const std::string& text) {
  if (text == "parent") return Space::kParent;
  if (text == "model") return Space::kModel;
  return UsageError("'" + text + "' is not a space: expected parent or model");
}

Result<LoopMode> ParseLoop(const std::string& text) {
  if (text == "true" || text == "1") return LoopMode::kSeamless;
  if (text == "force") return LoopMode::kForce;
  if (text == "false" || text == "0") return LoopMode::kOff;
  return UsageError("'" + text +
                    "' is not a loop mode: expected --loop, --loop=force "
                    "(in a manifest true, false or \"force\")");
}

// Returns the axis index: 1 for y, 2 for z, in either case.
Result<int> ParseUpAxis(const std::string& text) {
  if (text == "y" || text == "Y") return 1;
  if (text == "z" || text == "Z") return 2;
  return UsageError("'" + text + "' is not an up axis: expected y or z");
}

Result<bool> ParseHandedness(const std::string& text) {
  // true means right-handed.
  if (text == "right") return true;
  if (text == "left") return false;
  return UsageError("'" + text + "' is not a handedness: expected right or " +
                    "left");
}

Result<double> ParseScale(const std::string& text) {
  char* end = nullptr;
  const double scale = std::strtod(text.c_str(), &end);
  // The whole text must be the number. !(scale > 0) also refuses NaN, and isfinite refuses "inf";
  // "0.01" and "1e3" pass.
  if (text.empty() || end != text.c_str() + text.size() ||
      !std::isfinite(scale) || !(scale > 0) || scale > 1e9 || scale < 1e-9) {
    return UsageError("'" + text +
                      "' is not a scale: expected a number from 1e-9 to 1e9, "
                      "such as 0.01 or 100");
  }
  return scale;
}

Result<unsigned> ParseJobs(const std::string& text) {
  uint64_t jobs = 0;
  // Zero parses but is refused, so the range is 1 to kMaxJobs.
  if (!ParseUnsigned(text, 10, kMaxJobs, &jobs) || jobs == 0) {
    return UsageError("'" + text + "' is not a number of exports at once: " +
                      "expected 1 to " + std::to_string(kMaxJobs));
  }
  return static_cast<unsigned>(jobs);
}

Result<uint64_t> ParseMemorySize(const std::string& text) {
  // The leading digits are the count and the rest is the unit, upper-cased, so "512m", "4G", "4gb"
  // and "4GiB" all read. Units are powers of 1024, with the shift growing by 10 per step, and a
  // bare number is bytes.
  const size_t digits = text.find_first_not_of("0123456789");
  std::string unit =
      digits == std::string::npos ? std::string() : text.substr(digits);
  for (char& c : unit) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  int shift = -1;
  const char* const units[] = {"", "K", "M", "G", "T"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = units[i];
    if (unit == name ||
        (i > 0 && (unit == name + "B" || unit == name + "IB"))) {
      shift = 10 * i;
    }
  }
  uint64_t count = 0;
  // The limit kMaxMemory >> shift keeps count << shift from passing kMaxMemory: "4G" has shift 30
  // and count 4, giving 4294967296 bytes. A unit with no digits ("G") or a fraction ("1.5G")
  // fails.
  if (shift < 0 ||
      !ParseUnsigned(text.substr(0, digits), 10, kMaxMemory >> shift, &count) ||
      (count << shift) < kMinMemory) {
    return UsageError("'" + text +
                      "' is not an amount of memory: expected a size such as "
                      "512M or 4G, from 1M to 1024T");
  }
  return count << shift;
}

Result<uint32_t> ParseDuration(const std::string& text) {
  const size_t digits = text.find_first_not_of("0123456789");
  const std::string unit =
      digits == std::string::npos ? std::string() : text.substr(digits);
  // Units are case-sensitive: "90s" is 90, "10m" is 600, "2h" is 7200, and a bare number is
  // seconds. "M" or "2d" fail.
  uint32_t scale = 0;
  if (unit.empty() || unit == "s") scale = 1;
  if (unit == "m") scale = 60;
  if (unit == "h") scale = 3600;
  uint64_t count = 0;
  // Dividing the limit by the unit's scale keeps count * scale within kMaxTimeoutSeconds; a count
  // of zero is refused.
  if (scale == 0 ||
      !ParseUnsigned(text.substr(0, digits), 10, kMaxTimeoutSeconds / scale,
                     &count) ||
      count == 0) {
    return UsageError("'" + text +
                      "' is not a time: expected seconds, or a number "
                      "followed by s, m or h such as 90s, 10m or 2h, from 1 "
                      "second to 7 days");
  }
  return static_cast<uint32_t>(count * scale);
}

Result<std::vector<EventSpec>> ParseEventsJson(const std::string& text,
                                               const std::string& source) {
  // Blank text gets its own message, with an example, before any JSON parsing.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    return InvalidInput(source +
                        ": empty; expected an array of events, such as "
                        "[{\"frame\": 10, \"name\": \"step\"}]");
  }
  // A streaming pass checks the depth first, so a deeply nested file is refused before a tree is
  // built. The full parse then runs without exceptions and marks bad syntax as discarded.
  JsonShapeCheck<nlohmann::json> check;
  nlohmann::json::sax_parse(text, &check);
  if (check.tooDeep()) {
    return InvalidInput(source + ": nested deeper than " +
                        std::to_string(kMaxJsonDepth) +
                        " levels; expected an array of events");
  }
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    return InvalidInput(source + ": not valid JSON");
  }
  // A top-level object is unwrapped only when it has "events"; any other object fails the array
  // check below.
  if (document.is_object() && document.contains("events")) {
    document = document["events"];
  }
  if (!document.is_array()) {
    return InvalidInput(source +
                        ": expected an array of events (or {\"events\": "
                        "[...]})");
  }
  std::vector<EventSpec> events;
  for (size_t i = 0; i < document.size(); ++i) {
    const nlohmann::json& item = document[i];
    // Events are counted from 0 in messages.
    const std::string where = source + ": event " + std::to_string(i);
    if (!item.is_object()) return InvalidInput(where + " is not an object");
    EventSpec event;
    const auto frame = item.find("frame");
    // The frame must be a JSON integer within int32, so 10.0 or "10" is refused.
    if (frame == item.end() || !frame->is_number_integer() ||
        frame->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
        frame->get<int64_t>() > std::numeric_limits<int32_t>::max()) {
      return InvalidInput(where +
                          ": \"frame\" must be a whole number from "
                          "-2147483648 to 2147483647");
    }
    event.frame = static_cast<int32_t>(frame->get<int64_t>());
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string()) {
      return InvalidInput(where + ": \"name\" must be a text");
    }
    event.name = name->get<std::string>();
    const auto value = item.find("value");
    if (value != item.end()) {
      if (value->is_number_unsigned() && value->get<uint64_t>() <= UINT32_MAX) {
        event.value = static_cast<uint32_t>(value->get<uint64_t>());
      } else if (value->is_string()) {
        const Result<uint32_t> word = ParseWord(value->get<std::string>());
        if (!word) {
          // A usage error on the command line; here it is the file's
          // content that is wrong.
          Error error = WithContext(where + ": \"value\"", word.error());
          error.kind = ErrorKind::kInvalidInput;
          return error;
        }
        event.value = word.value();
      } else if (!(value->is_number_integer() && value->get<int64_t>() == 0)) {
        return InvalidInput(where +
                            ": \"value\" must be 0 to 4294967295 or a text "
                            "such as \"0x2A\"");
      }
    }
    events.push_back(std::move(event));
  }
  return events;
}

Result<std::string> ReadSmallFile(const std::string& path, uint64_t limit,
                                  const Error& tooLarge) {
  // A failure from OpenRegularFile is returned as it is.
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) return std::move(opened).error();
  const OpenedFile file = opened.value();
  // The size known at open is checked first, so a large file is refused unread with the caller's
  // `tooLarge`, whose kind the caller picks: usage for a manifest, invalid input for events.
  if (file.size > limit) {
    close(file.fd);
    return tooLarge;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is kept before close, which may change it.
      const int error = errno;
      close(file.fd);
      return IoError(path + ": cannot read: " + ErrnoText(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // The length is checked again as bytes arrive, so a file that grew after opening still can't
    // exceed `limit`. Every return path closes the descriptor.
    if (text.size() > limit) {
      close(file.fd);
      return tooLarge;
    }
  }
  close(file.fd);
  return text;
}

Result<std::vector<EventSpec>> ReadEventsFile(const std::string& path) {
  // A too-large events file is invalid input, the same kind as the content errors from
  // ParseEventsJson.
  Result<std::string> text =
      ReadSmallFile(path, kMaxEventsFileBytes,
                    InvalidInput(path + ": larger than " +
                                 std::to_string(kMaxEventsFileBytes) +
                                 " bytes; an events file is a short list"));
  if (!text) return std::move(text).error();
  return ParseEventsJson(text.value(), path);
}

}  // namespace kin::host
