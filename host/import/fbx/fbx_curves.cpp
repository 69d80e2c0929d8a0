#include "host/import/fbx/fbx_curves.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/import/fbx/fbx_keys.h"

namespace kin::host::fbx {
namespace {

constexpr int64_t kConstant = 0x2;
constexpr int64_t kLinear = 0x4;
constexpr int64_t kCubic = 0x8;
constexpr int64_t kConstantNext = 0x100;
constexpr int64_t kTangentAuto = 0x100;
constexpr int64_t kTangentTcb = 0x200;
constexpr int64_t kTangentUser = 0x400;
constexpr int64_t kTangentBreak = 0x800;
constexpr int64_t kClamp = 0x1000;
constexpr int64_t kTimeIndependent = 0x2000;
constexpr int64_t kClampProgressive = 0x4000;
constexpr int64_t kWeightedRight = 0x1000000;
constexpr int64_t kWeightedNextLeft = 0x2000000;

constexpr double kWeightUnit = 9999;

// The 32 bits of a KeyAttrDataFloat number: a binary file stores each as a
// float (a slope, the packed weights word, a velocity).
uint32_t Bits(double number) {
  const float value = static_cast<float>(number);
  uint32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// An ASCII file writes every KeyAttrDataFloat number as the integer its 32
// bits make (`1067999030` for the slope 1.31541, `218434821` for the packed
// weights 1/3 and 1/3), signed or not. Such a number becomes the float of
// those bits, as a binary file would hold it; a number written as a real is
// taken as the value itself.
void TakeAsciiWordsAsFloats(std::vector<double>* data) {
  for (double& number : *data) {
    if (number != std::trunc(number) || number < -2147483648.0 ||
        number > 4294967295.0) {
      continue;
    }
    const uint32_t word = static_cast<uint32_t>(static_cast<int64_t>(number));
    float value = 0;
    std::memcpy(&value, &word, sizeof value);
    number = value;
  }
}

// The decoded array of `owner`'s child `name`, or an error naming the
// curve; `present` says whether the child is there at all.
template <typename T>
Result<std::vector<T>> ArrayOf(const Document& document, const Node& owner,
                               const char* name, size_t maxElements,
                               const std::string& curve, bool* present) {
  const Node* child = owner.Child(name);
  *present = child != nullptr;
  if (child == nullptr) return std::vector<T>();
  Result<std::vector<T>> decoded = [&]() {
    if constexpr (std::is_same_v<T, int64_t>) {
      return document.Integers(*child, 0, maxElements);
    } else {
      return document.Numbers(*child, 0, maxElements);
    }
  }();
  if (!decoded) {
    return WithContext(curve + ": " + name, std::move(decoded).error());
  }
  return decoded;
}

// A key's interpolation and tangents from its flags and four data words
// (fbx_curves.h), time and value left for the caller. `*unstated` is set
// when the flags state no interpolation.
KeyDraft KeyShape(int64_t bits, const double* d, bool* unstated) {
  KeyDraft shape;
  if (bits & kConstant) {
    shape.interpolation = (bits & kConstantNext)
                              ? CurveInterpolation::kConstantNext
                              : CurveInterpolation::kConstant;
    return shape;
  }
  if (bits & kLinear) return shape;
  shape.interpolation = CurveInterpolation::kBezier;
  if (!(bits & kCubic)) {
    // No interpolation at all: taken as FBX's default key, cubic with
    // automatic tangents.
    *unstated = true;
    bits |= kCubic | kTangentAuto;
  }
  if (bits & kTangentTcb) {
    shape.tangent = TangentMode::kTcb;
    shape.tension = d[0];
    shape.continuity = d[1];
    shape.bias = d[2];
    return shape;
  }
  if (bits & kTangentAuto) {
    shape.tangent = TangentMode::kAuto;
    shape.timeIndependent = (bits & kTimeIndependent) != 0;
    shape.clamp = (bits & kClamp) != 0;
    shape.clampProgressive =
        (bits & kClampProgressive) != 0 && shape.timeIndependent;
  } else {
    // A cubic key of no tangent mode (at most "break") is flat.
    shape.tangent =
        (bits & kTangentUser) ? TangentMode::kUser : TangentMode::kFlat;
  }
  shape.broken = (bits & kTangentBreak) != 0;
  shape.right = d[0];
  shape.nextLeft = d[1];
  const uint32_t word = Bits(d[2]);
  // A key of no tangent mode at all keeps its right handle a third along.
  const bool modeless = !(bits & (kTangentAuto | kTangentUser | kTangentBreak));
  if ((bits & kWeightedRight) && !modeless) {
    shape.rightWeight = (word & 0xffff) / kWeightUnit;
  }
  if (bits & kWeightedNextLeft) {
    shape.nextLeftWeight = (word >> 16) / kWeightUnit;
  }
  return shape;
}

// Gives back the memory of every vector.
template <typename... T>
void Free(std::vector<T>*... vectors) {
  ((*vectors = std::vector<T>()), ...);
}

// The arrays of a curve's keys, each as long as the curve says, empty
// where the curve has none.
struct CurveArrays {
  std::vector<int64_t> times;
  std::vector<double> values;
  std::vector<int64_t> flags;
  std::vector<double> data;
  std::vector<int64_t> refs;
  // Whether the curve has any of the key attribute arrays.
  bool hasAttributes = false;
};

// Decodes the arrays of the curve `node`, named `name` in messages, none
// past `maxElements` elements; values from KeyValueFloat, else
// KeyValueDouble. Fails as decoding an array does, in the order of the
// arrays.
Result<CurveArrays> ReadCurveArrays(const Document& document, const Node& node,
                                    size_t maxElements,
                                    const std::string& name) {
  bool hasTimes = false, hasValues = false, hasFlags = false, hasData = false,
       hasRefs = false;
  Result<std::vector<int64_t>> times =
      ArrayOf<int64_t>(document, node, "KeyTime", maxElements, name, &hasTimes);
  if (!times) return times.error();
  Result<std::vector<double>> values = ArrayOf<double>(
      document, node, "KeyValueFloat", maxElements, name, &hasValues);
  if (!values) return values.error();
  if (!hasValues) {
    values = ArrayOf<double>(document, node, "KeyValueDouble", maxElements,
                             name, &hasValues);
    if (!values) return values.error();
  }
  Result<std::vector<int64_t>> flags = ArrayOf<int64_t>(
      document, node, "KeyAttrFlags", maxElements, name, &hasFlags);
  if (!flags) return flags.error();
  Result<std::vector<double>> data = ArrayOf<double>(
      document, node, "KeyAttrDataFloat", maxElements, name, &hasData);
  if (!data) return data.error();
  Result<std::vector<int64_t>> refs = ArrayOf<int64_t>(
      document, node, "KeyAttrRefCount", maxElements, name, &hasRefs);
  if (!refs) return refs.error();
  if (!document.binary()) TakeAsciiWordsAsFloats(&data.value());
  CurveArrays arrays;
  arrays.times = std::move(times).value();
  arrays.values = std::move(values).value();
  arrays.flags = std::move(flags).value();
  arrays.data = std::move(data).value();
  arrays.refs = std::move(refs).value();
  arrays.hasAttributes = hasFlags || hasData || hasRefs;
  return arrays;
}

// Gives `keys` the shape their attributes state: each entry of the
// reference counts covers that many keys with its flags and data. Fails
// (invalid input, naming the curve `name` and where it is) when the runs
// pass the keys or leave some uncovered. Counts in `notes` the curve when
// a run states no interpolation.
Status ShapeKeys(const ObjectGraph& graph, const Object& curve,
                 const std::string& name, const CurveArrays& arrays,
                 std::vector<KeyDraft>* keys, CurveNotes* notes) {
  const size_t count = keys->size();
  const size_t runs = arrays.refs.size();
  size_t covered = 0;
  bool unstated = false;
  for (size_t run = 0; run < runs; ++run) {
    const int64_t refCount = arrays.refs[run];
    if (refCount < 0 || static_cast<uint64_t>(refCount) > count - covered) {
      return InvalidInput(name + " at " + graph.Where(curve) +
                          ": KeyAttrRefCount entry " + std::to_string(run) +
                          " (" + std::to_string(refCount) + ") runs past its " +
                          std::to_string(count) + " keys");
    }
    const KeyDraft shape =
        KeyShape(arrays.flags[run], &arrays.data[4 * run], &unstated);
    for (int64_t i = 0; i < refCount; ++i) {
      KeyDraft& key = (*keys)[covered + static_cast<size_t>(i)];
      const int64_t ticks = key.ticks;
      const double value = key.value;
      key = shape;
      key.ticks = ticks;
      key.value = value;
    }
    covered += static_cast<size_t>(refCount);
  }
  if (covered != count) {
    return InvalidInput(name + " at " + graph.Where(curve) +
                        ": KeyAttrRefCount covers " + std::to_string(covered) +
                        " keys of its " + std::to_string(count));
  }
  notes->unstatedInterpolation += unstated;
  return {};
}

}  // namespace

CurveExtrapolation ReadExtrapolation(const Node* node, CurveNotes* notes) {
  CurveExtrapolation extrapolation;
  if (node == nullptr) return extrapolation;
  const Node* type = node->Child("Type");
  const Value* value = type != nullptr ? type->value(0) : nullptr;
  char letter = 0;
  if (value != nullptr) {
    if (value->type() == Value::Type::kWord ||
        value->type() == Value::Type::kString) {
      if (value->AsText().size() == 1) letter = value->AsText()[0];
    } else if (value->IsNumber()) {
      const int64_t code = value->AsInt64();
      if (code > 0 && code < 128) letter = static_cast<char>(code);
    }
  }
  switch (letter) {
    case 'C':
      extrapolation.mode = Extrapolation::kConstant;
      break;
    case 'R':
      extrapolation.mode = Extrapolation::kRepeat;
      break;
    case 'M':
      extrapolation.mode = Extrapolation::kMirror;
      break;
    case 'K':
      extrapolation.mode = Extrapolation::kLinear;
      break;
    case 'A':
      extrapolation.mode = Extrapolation::kRepeatRelative;
      break;
    default:
      ++notes->unknownExtrapolation;
      return extrapolation;
  }
  if (const Node* repetition = node->Child("Repetition")) {
    const Value* count = repetition->value(0);
    if (count != nullptr && count->IsNumber()) {
      const int64_t cycles = count->AsInt64();
      extrapolation.cycles =
          cycles < 0
              ? -1
              : static_cast<int32_t>(std::min<int64_t>(cycles, INT32_MAX));
    }
  }
  return extrapolation;
}

Result<std::optional<ScalarCurve>> ReadAnimationCurve(const Document& document,
                                                      const ObjectGraph& graph,
                                                      const Object& curve,
                                                      KeyBudget* budget,
                                                      CurveNotes* notes) {
  const std::string name = graph.Describe(curve);
  const Node& node = *curve.node;
  // Every count is checked before any array is decoded: each decodes to
  // exactly what it states.
  const Result<CurveCounts> counts = CheckCurveCounts(graph, curve, budget);
  if (!counts) return counts.error();
  if (counts.value().keys == 0) return std::optional<ScalarCurve>();
  const size_t maxElements = static_cast<size_t>(counts.value().largest);
  Result<CurveArrays> read = ReadCurveArrays(document, node, maxElements, name);
  if (!read) return read.error();
  CurveArrays& arrays = read.value();

  const size_t count = arrays.times.size();
  std::vector<KeyDraft> keys(count);
  for (size_t k = 0; k < count; ++k) {
    keys[k].ticks = arrays.times[k];
    keys[k].value = arrays.values[k];
  }
  if (!arrays.hasAttributes) {
    // No attributes: FBX's default key, cubic with auto tangents.
    for (KeyDraft& key : keys) {
      key.interpolation = CurveInterpolation::kBezier;
      key.tangent = TangentMode::kAuto;
    }
  } else {
    const Status shaped = ShapeKeys(graph, curve, name, arrays, &keys, notes);
    if (!shaped) return shaped.error();
  }
  // The keys hold what the arrays said: their memory goes before the
  // curve's is taken.
  Free(&arrays.times, &arrays.values, &arrays.flags, &arrays.data,
       &arrays.refs);
  const CurveExtrapolation before =
      ReadExtrapolation(node.Child("Pre-Extrapolation"), notes);
  const CurveExtrapolation after =
      ReadExtrapolation(node.Child("Post-Extrapolation"), notes);
  return CurveFromKeys(keys, before, after, name);
}

}  // namespace kin::host::fbx
