// The keys of an FBX 5.x or 6.x take's channel: one `Key` list of, per
// key, its time (ticks), its value and letters for its interpolation with
// what they bring, as the channel's KeyVer writes them:
//   C s | C n      constant, holding this key's value (s) or taking the
//                  next one (n); before KeyVer 4004 no s/n
//   L              linear
//   U s r l W      cubic, user slopes r (right) and l (the next key's left)
//   U b r l W      the same with broken tangents; no W in KeyVer 4003
//   U a W          cubic, automatic tangents, which these files' writers
//                  clamp progressively (time-independent); no W before
//                  KeyVer 4005
//   U t T C B      cubic, TCB: tension, continuity, bias; no W
// where a weight part W is n (none), c (the same), a wR wL, r wR or l wL.
#include <cctype>
#include <stdexcept>

#include "fbx_scene_readers.h"

namespace fbx_reference {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw std::runtime_error("fbx reference: " + what + ": " + why);
}

// The letter of a key value: an ASCII bare word, or a binary one-byte value.
char Letter(const Value& v) {
  if (v.kind == Value::Kind::kArray || v.text.size() != 1) return '\0';
  return std::isalpha(static_cast<unsigned char>(v.text[0])) ? v.text[0] : '\0';
}

}  // namespace

Curve ReadTakeKeys(const Node& channel, const std::string& what) {
  const Node* key = channel.Child("Key");
  if (key == nullptr) return Curve();
  const Node* keyVer = channel.Child("KeyVer");
  const int64_t version = keyVer != nullptr ? keyVer->IntegerAt(0) : 4005;
  const std::vector<Value>& v = key->values;
  size_t i = 0;
  const auto number = [&](const char* role) {
    if (i >= v.size() || (v[i].kind != Value::Kind::kInteger &&
                          v[i].kind != Value::Kind::kReal)) {
      Fail(what, std::string("a key without its ") + role);
    }
    return v[i++].real;
  };
  const auto letter = [&](const char* role) {
    if (i >= v.size() || Letter(v[i]) == '\0') {
      Fail(what, std::string("a key without its ") + role + " letter");
    }
    return Letter(v[i++]);
  };
  std::vector<StoredKey> keys;
  while (i < v.size()) {
    StoredKey k;
    if (v[i].kind != Value::Kind::kInteger) {
      Fail(what, "a key time is no integer");
    }
    k.time = v[i++].integer;
    k.value = number("value");
    const char interpolation = letter("interpolation");
    if (interpolation == 'C') {
      k.flags = kConstant;
      if (version >= 4004) {
        const char mode = letter("constant mode");
        if (mode != 's' && mode != 'n') {
          Fail(what, std::string("constant mode '") + mode + "' is not known");
        }
        if (mode == 'n') k.flags |= kConstantNext;
      }
    } else if (interpolation == 'L') {
      k.flags = kLinear;
    } else if (interpolation == 'U') {
      const char tangent = letter("tangent");
      bool weighted = true;
      if (tangent == 's' || tangent == 'b') {
        k.flags = kCubic | kTangentUser |
                  (tangent == 'b' ? uint32_t{kTangentBreak} : 0u);
        k.rightData = number("right slope");
        k.nextLeftData = number("next-left slope");
        weighted = version != 4003;
      } else if (tangent == 'a') {
        k.flags = kCubic | kTangentAuto | kTimeIndependent | kClampProgressive;
        weighted = version >= 4005;
      } else if (tangent == 't') {
        k.flags = kCubic | kTangentTcb;
        k.rightData = number("tension");
        k.nextLeftData = number("continuity");
        k.tcbBias = number("bias");
        weighted = false;
      } else {
        Fail(what, std::string("cubic tangent mode '") + tangent +
                       "' is not read by this reference");
      }
      const char weights = weighted ? letter("weight") : 'n';
      if (weights == 'a' || weights == 'r') {
        k.flags |= kWeightedRight;
        k.rightWeight = number("right weight");
      }
      if (weights == 'a' || weights == 'l') {
        k.flags |= kWeightedNextLeft;
        k.nextLeftWeight = number("next-left weight");
      }
      if (weights != 'a' && weights != 'r' && weights != 'l' &&
          weights != 'n' && weights != 'c') {
        Fail(what, std::string("weight mode '") + weights + "' is not known");
      }
    } else {
      Fail(what, std::string("key interpolation '") + interpolation +
                     "' is not read by this reference");
    }
    keys.push_back(k);
  }
  if (const Node* count = channel.Child("KeyCount")) {
    if (count->IntegerAt(0) != static_cast<int64_t>(keys.size())) {
      Fail(what, "KeyCount says " + std::to_string(count->IntegerAt(0)) +
                     " keys, the keys are " + std::to_string(keys.size()));
    }
  }
  return Curve(std::move(keys), Extrapolation(), Extrapolation(), what);
}

}  // namespace fbx_reference
