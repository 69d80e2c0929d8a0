#include "host/run/job_report.h"

#include <cstdint>
#include <cstring>

namespace kin::host {
namespace {

// Every field is a 64-bit length or number, in the machine's order (both
// ends are the same program), then a text's bytes.
void PutNumber(std::string& out, uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void PutText(std::string& out, const std::string& text) {
  PutNumber(out, text.size());
  out += text;
}

class Cursor {
 public:
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}

  bool Number(uint64_t* value) {
    if (bytes_.size() - at_ < sizeof *value) return false;
    std::memcpy(value, bytes_.data() + at_, sizeof *value);
    at_ += sizeof *value;
    return true;
  }
  bool Text(std::string* text) {
    uint64_t length = 0;
    if (!Number(&length) || length > bytes_.size() - at_) return false;
    text->assign(bytes_, at_, length);
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

// The status field: 0 for success, else 1 + the error's kind.
constexpr uint64_t kKinds = kErrorKindCount;

}  // namespace

std::string EncodeReport(const JobReport& report) {
  const JobResult& result = report.result;
  std::string out;
  if (result.status) {
    PutNumber(out, 0);
    PutText(out, "");
  } else {
    PutNumber(out, 1 + static_cast<uint64_t>(result.status.error().kind));
    PutText(out, result.status.error().message);
  }
  PutNumber(out, result.warnings.size());
  for (const std::string& warning : result.warnings) PutText(out, warning);
  PutNumber(out, result.outputs.size());
  for (const JobOutput& output : result.outputs) {
    PutText(out, output.output);
    PutText(out, output.file);
    PutText(out, output.animation);
    PutText(out, output.name);
    PutNumber(out, static_cast<uint64_t>(int64_t{output.range.first}));
    PutNumber(out, static_cast<uint64_t>(int64_t{output.range.last}));
    uint64_t fps = 0;
    std::memcpy(&fps, &output.fps, sizeof fps);
    PutNumber(out, fps);
    PutNumber(out, static_cast<uint64_t>(int64_t{output.bones}));
    PutNumber(out, static_cast<uint64_t>(output.frames));
    PutNumber(out, static_cast<uint64_t>(output.up.axis));
    PutNumber(out, output.up.sign < 0 ? 1 : 0);
    PutText(out, output.rateOrigin);
    PutText(out, output.details);
    PutText(out, output.among);
  }
  PutNumber(out, result.skipped ? 1 : 0);
  PutText(out, report.listing);
  return out;
}

bool DecodeReport(const std::string& bytes, JobReport* report) {
  Cursor in(bytes);
  JobReport decoded;
  JobResult& result = decoded.result;
  uint64_t status = 0;
  std::string message;
  if (!in.Number(&status) || status > kKinds || !in.Text(&message)) {
    return false;
  }
  if (status != 0) {
    result.status = Error{static_cast<ErrorKind>(status - 1), message};
  }
  uint64_t warnings = 0;
  if (!in.Number(&warnings)) return false;
  for (uint64_t i = 0; i < warnings; ++i) {
    std::string warning;
    if (!in.Text(&warning)) return false;
    result.warnings.push_back(std::move(warning));
  }
  uint64_t outputs = 0;
  if (!in.Number(&outputs)) return false;
  for (uint64_t i = 0; i < outputs; ++i) {
    JobOutput output;
    uint64_t first = 0, last = 0, fps = 0, bones = 0, frames = 0;
    uint64_t upAxis = 0, upNegative = 0;
    if (!in.Text(&output.output) || !in.Text(&output.file) ||
        !in.Text(&output.animation) || !in.Text(&output.name) ||
        !in.Number(&first) || !in.Number(&last) || !in.Number(&fps) ||
        !in.Number(&bones) || !in.Number(&frames) || !in.Number(&upAxis) ||
        upAxis > 2 || !in.Number(&upNegative) || upNegative > 1 ||
        !in.Text(&output.rateOrigin) || !in.Text(&output.details) ||
        !in.Text(&output.among)) {
      return false;
    }
    output.up = {static_cast<int>(upAxis), upNegative != 0 ? -1 : 1};
    output.range.first = static_cast<int32_t>(static_cast<int64_t>(first));
    output.range.last = static_cast<int32_t>(static_cast<int64_t>(last));
    std::memcpy(&output.fps, &fps, sizeof fps);
    output.bones = static_cast<int>(static_cast<int64_t>(bones));
    output.frames = static_cast<int64_t>(frames);
    result.outputs.push_back(std::move(output));
  }
  uint64_t skipped = 0;
  if (!in.Number(&skipped) || skipped > 1) return false;
  result.skipped = skipped != 0;
  if (!in.Text(&decoded.listing) || !in.AtEnd()) return false;
  *report = std::move(decoded);
  return true;
}

}  // namespace kin::host
