#include "tools/kin_input.h"

#include <algorithm>
#include <utility>

#include "tools/file_kind.h"
#include "tools/standard_streams.h"
#include "tools/text_format.h"

namespace kin::tools {

Result<KinInput> OpenKinInput(const std::string& argument) {
  KinInput input;
  if (!NamesStandardStream(argument)) {
    input.label = argument;
    input.heading = FileLabel(argument);
    Result<std::unique_ptr<reader::FileSource>> source =
        reader::FileSource::Open(argument);
    if (!source) return std::move(source).error();
    if (Status notKin = CheckNotSourceFile(argument); !notKin) {
      return std::move(notKin).error();
    }
    input.source = std::move(source).value();
    return input;
  }
  input.label = kStandardInputName;
  input.heading = kStandardInputName;
  Result<OpenedFile> spooled = SpoolStandardInput();
  if (!spooled) return std::move(spooled).error();
  Result<std::unique_ptr<reader::FileSource>> source =
      reader::FileSource::Adopt(spooled.value(), input.label);
  if (!source) return std::move(source).error();
  std::string start(static_cast<size_t>(std::min<uint64_t>(
                        source.value()->Size(), kSniffBytes)),
                    '\0');
  if (source.value()->Read(0, start.data(), start.size())) {
    if (Status notKin = CheckNotSourceStart(start, input.label); !notKin) {
      return std::move(notKin).error();
    }
  }
  input.source = std::move(source).value();
  return input;
}

}  // namespace kin::tools
