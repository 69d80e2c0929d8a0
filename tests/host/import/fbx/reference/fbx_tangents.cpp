#include "fbx_tangents.h"

#include <algorithm>
#include <cmath>

namespace fbx_reference {
namespace {

enum class Tangent { kNone, kTcb, kAuto, kUser, kZero };

Tangent TangentOf(uint32_t flags) {
  if ((flags & kCubic) == 0) return Tangent::kNone;
  if (flags & kTangentTcb) return Tangent::kTcb;
  if (flags & kTangentAuto) return Tangent::kAuto;
  if (flags & kTangentUser) return Tangent::kUser;
  if (flags & kTangentBreak) return Tangent::kZero;
  return Tangent::kAuto;
}

constexpr uint32_t kProgressive = kTimeIndependent | kClampProgressive;

bool Progressive(uint32_t flags) {
  return (flags & kProgressive) == kProgressive;
}

// The rules of fbx_tangents.h over one curve's keys.
class Rules {
 public:
  explicit Rules(const std::vector<StoredKey>& keys) : keys_(keys) {}

  // The right slope of key k, whose segment is cubic.
  double Right(size_t k) const { return OwnRight(k); }

  // The left slope of key k + 1, the segment from key k being cubic.
  double NextLeft(size_t k) const {
    const size_t n = k + 1;
    const StoredKey& key = keys_[k];
    const StoredKey& next = keys_[n];
    const Tangent mode = TangentOf(key.flags);
    const Tangent nextMode = TangentOf(next.flags);
    const bool nextBreak = (next.flags & kTangentBreak) != 0;
    if (nextMode == Tangent::kTcb) return TcbLeft(n, next);
    if (nextMode == Tangent::kZero) return 0;
    if (mode == Tangent::kTcb) {
      if (nextMode == Tangent::kUser && nextBreak) return TcbLeft(n, key);
      if (nextMode == Tangent::kAuto && nextBreak) return In(n);
      return OwnRight(n);
    }
    if (nextMode == Tangent::kAuto) {
      return AutoSide(n, key.nextLeftData, next.flags);
    }
    if (nextMode == Tangent::kUser) return key.nextLeftData;
    // Key k + 1 is linear or constant.
    if (mode == Tangent::kAuto) {
      return AutoSide(n, key.nextLeftData,
                      (key.flags & kProgressive) | kCubic | kTangentAuto);
    }
    if (mode == Tangent::kZero) return 0;
    return key.nextLeftData;
  }

 private:
  bool First(size_t k) const { return k == 0; }
  bool Last(size_t k) const { return k + 1 == keys_.size(); }
  double Seconds(size_t k) const {
    return static_cast<double>(keys_[k].time) /
           static_cast<double>(kTicksPerSecond);
  }
  // The slope from key a to key b.
  double Secant(size_t a, size_t b) const {
    return (keys_[b].value - keys_[a].value) / (Seconds(b) - Seconds(a));
  }
  double In(size_t k) const { return Secant(k - 1, k); }
  double Out(size_t k) const { return Secant(k, k + 1); }

  // Whether a clamped key k is held flat (see fbx_tangents.h).
  bool ClampHolds(size_t k) const {
    const double v = keys_[k].value;
    if (First(k)) return keys_[k + 1].value == v;
    if (Last(k)) return keys_[k - 1].value == v;
    return keys_[k + 1].value == v ||
           (keys_[k - 1].value == v && (keys_[k - 1].flags & kCubic));
  }

  double AutoBase(size_t k, uint32_t flags) const {
    const bool clamped = (flags & kClamp) && ClampHolds(k);
    if (First(k) || Last(k)) {
      if (Progressive(flags) || clamped) return 0;
      return First(k) ? Out(k) : In(k);
    }
    if (clamped) return 0;
    const double slope = (flags & kTimeIndependent) ? Secant(k - 1, k + 1)
                                                    : (In(k) + Out(k)) / 2;
    if (!Progressive(flags)) return slope;
    const double before = keys_[k].value - keys_[k - 1].value;
    const double after = keys_[k + 1].value - keys_[k].value;
    if (before * after <= 0) return 0;
    const double reach =
        std::min({std::fabs(slope),
                  3 * std::fabs(before) / (Seconds(k) - Seconds(k - 1)),
                  3 * std::fabs(after) / (Seconds(k + 1) - Seconds(k))});
    return std::copysign(reach, slope);
  }

  double AutoSide(size_t k, double bias, uint32_t flags) const {
    if (Progressive(flags)) return AutoBase(k, flags);
    if ((flags & kClamp) && ClampHolds(k)) return 0;
    if ((flags & kTimeIndependent) &&
        std::fabs(static_cast<float>(bias)) <= 0.01f) {
      return AutoBase(k, flags);
    }
    const double c = bias / 100;
    double linear, sigma;
    if (First(k) || Last(k)) {
      linear = First(k) ? Out(k) : In(k);
      sigma = -1;
    } else {
      linear = ((1 + c) * In(k) + (1 - c) * Out(k)) / 2;
      sigma = In(k) > Out(k) ? 1 : -1;
    }
    const double beyond = std::max(0.0, std::fabs(c) - 5);
    return linear + std::copysign(1.0, c) * sigma * 40 * beyond * beyond;
  }

  // The TCB left slope at key k with the tension, continuity and bias of
  // `params`.
  double TcbLeft(size_t k, const StoredKey& params) const {
    const double t = params.rightData, c = params.nextLeftData;
    const double b = params.tcbBias;
    if (First(k)) return (1 - t) * (1 - c) * (1 - b) * Out(k);
    if (Last(k)) return (1 - t) * (1 - c) * (1 + b) * In(k);
    return (1 - t) *
           ((1 - c) * (1 + b) / 2 * In(k) + (1 + c) * (1 - b) / 2 * Out(k));
  }

  double TcbRight(size_t k) const {
    const StoredKey& key = keys_[k];
    const double t = key.rightData, c = key.nextLeftData, b = key.tcbBias;
    if (First(k)) return (1 - t) * (1 - c) * (1 - b) * Out(k);
    if (Last(k)) return (1 - t) * (1 - c) * (1 + b) * In(k);
    return (1 - t) *
           ((1 + c) * (1 + b) / 2 * In(k) + (1 - c) * (1 - b) / 2 * Out(k));
  }

  // Key k's right slope by its own mode, whatever its segment.
  double OwnRight(size_t k) const {
    const StoredKey& key = keys_[k];
    const Tangent mode = TangentOf(key.flags);
    if (Last(k)) return mode == Tangent::kAuto ? AutoBase(k, key.flags) : 0;
    switch (mode) {
      case Tangent::kAuto:
        return AutoSide(k, -key.rightData, key.flags);
      case Tangent::kTcb:
        return TcbRight(k);
      case Tangent::kUser:
        return key.rightData;
      case Tangent::kZero:
        return 0;
      case Tangent::kNone:
        break;
    }
    return (key.flags & kConstant) ? 0 : Out(k);
  }

  const std::vector<StoredKey>& keys_;
};

}  // namespace

std::vector<KeySlopes> CubicSlopes(const std::vector<StoredKey>& keys) {
  std::vector<KeySlopes> slopes(keys.size());
  const Rules rules(keys);
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    if ((keys[k].flags & kCubic) == 0) continue;
    slopes[k].right = rules.Right(k);
    slopes[k + 1].left = rules.NextLeft(k);
  }
  return slopes;
}

}  // namespace fbx_reference
