/*
 * Reads a glTF or GLB file on its own, apart from the importer, and gives the bone poses an import
 * of it should match. The constructor's order matters: `LoadBuffers` fills `buffers_`, which
 * `Accessor` reads; `ReadNodes` fills `nodes_` and `roots_`; `ReadAnimations` needs both of these;
 * `ChooseBones` needs all three to build `bones_`. `Pose` then samples one animation at a given
 * time. It composes model-space matrices from the scene's top-level nodes down and turns them into
 * per-bone position and rotation records relative to each bone's parent bone. Any malformed input
 * throws `std::runtime_error` through `Fail`.
 */
#include "gltf_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/host/support/reference_bones.h"

namespace gltf_reference {
namespace {

using nlohmann::json;

// An affine transform: rows of [3x3 linear | translation].
using Matrix = std::array<std::array<double, 4>, 3>;
using Quat = std::array<double, 4>;  // x, y, z, w

// Every reader error ends here, so a failed constructor leaves no partly built reference behind.
[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("reference reader: " + why);
}

// Binary mode keeps GLB bytes unchanged by any newline translation; the whole file comes back as
// one string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Little-endian: the byte at `at + 3` is shifted in first. So bytes 01 00 00 00 give 1. Reading
// past the end fails rather than reading garbage.
uint32_t U32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) Fail("GLB truncated");
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Each digit adds 6 bits, and a byte is emitted whenever 8 or more are pending. For "TQ==": T is
// 19, Q is 16, so the group is 1232 with 12 bits; 4 bits stay pending and 1232 >> 4 = 77 is
// emitted. Leftover bits under 8 are dropped, and the first '=' ends the text.
std::string DecodeBase64(const std::string& text) {
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z') {
      digit = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      digit = c - '0' + 52;
    } else if (c == '+') {
      digit = 62;
    } else if (c == '/') {
      digit = 63;
    } else if (c == '=') {
      break;
    } else {
      Fail("bad base64 digit");
    }
    // Only the low `bits` bits of `group` are read later, so high bits shifted out of the 32-bit
    // value do no harm.
    group = (group << 6) | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

Quat Normalize(Quat q) {
  const double length =
      std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= length;
  return q;
}

// Hamilton product in x, y, z, w order; as rotations, `b` acts first, then `a`.
Quat Multiply(const Quat& a, const Quat& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// For a unit quaternion this is its inverse rotation.
Quat Conjugate(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }

// The glTF order T * R * S: column j of the rotation is scaled by `s[j]`. With no rotation and s =
// (2, 3, 4), the linear part is diag(2, 3, 4).
Matrix FromTrs(const std::array<double, 3>& t, const Quat& rotation,
               const std::array<double, 3>& s) {
  const Quat q = Normalize(rotation);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double r[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  Matrix m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j] * s[j];
    m[i][3] = t[i];
  }
  return m;
}

Matrix Identity() { return FromTrs({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}); }

// Treats each matrix as having a bottom row 0 0 0 1. The linear part is a·b and the translation is
// a·t_b + t_a, so `b` is applied first; `Pose` calls it as Compose(parent, local).
Matrix Compose(const Matrix& a, const Matrix& b) {
  Matrix m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      m[i][j] = (j == 3 ? a[i][3] : 0);
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    }
  }
  return m;
}

// The eigenvector of the largest eigenvalue of the symmetric `a` (cyclic
// Jacobi rotations; `a` is overwritten).
std::array<double, 4> TopEigenvector(double (&a)[4][4]) {
  // Accumulates the Jacobi rotations, so on return column i holds the eigenvector of the diagonal
  // entry a[i][i].
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // Stops early once the off-diagonal sum of squares falls under 1e-30, or after 100 sweeps.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    }
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        // Skipping entries that are already tiny keeps `theta` from dividing by zero.
        if (std::fabs(a[p][q]) < 1e-300) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // This picks the smaller root, so |t| <= 1, and the rotation angle stays at most a quarter
        // turn, which keeps the sweep stable.
        const double t = (theta >= 0 ? 1 : -1) /
                         (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // A = Jᵀ A J, applied as a column pass and then a row pass; both passes are needed to keep
        // `a` symmetric.
        for (int k = 0; k < 4; ++k) {
          const double kp = a[k][p], kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = s * kp + c * kq;
        }
        for (int k = 0; k < 4; ++k) {
          const double pk = a[p][k], qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = s * pk + c * qk;
        }
        for (int k = 0; k < 4; ++k) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = c * kp - s * kq;
          v[k][q] = s * kp + c * kq;
        }
      }
    }
  }
  // After convergence the diagonal holds the eigenvalues; the largest one picks its column.
  int best = 0;
  for (int i = 1; i < 4; ++i) {
    if (a[i][i] > a[best][best]) best = i;
  }
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

// The rotation of `m` with scale removed: the rotation nearest to its
// linear part (the factor R of m = R * P, P symmetric positive definite),
// which holds for scale of any kind and for shear; all three axes are
// negated first when `m` mirrors. Found as the rotation R that maximises
// trace(R^T m), by Horn's quaternion method.
Quat RotationOf(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Flipping every entry when det < 0 makes the nearest rotation a proper one rather than a
  // reflection.
  const double sign = det < 0 ? -1 : 1;
  const double xx = sign * m[0][0], xy = sign * m[0][1], xz = sign * m[0][2];
  const double yx = sign * m[1][0], yy = sign * m[1][1], yz = sign * m[1][2];
  const double zx = sign * m[2][0], zy = sign * m[2][1], zz = sign * m[2][2];
  // Horn's 4x4 matrix, in w, x, y, z order. For the test matrix (a quarter turn about z, scale 2,
  // 3, 4), the linear rows are [0,-3,0], [2,0,0], [0,0,4]. The w, z block is then [[4,5],[5,4]]
  // with top eigenvalue 9 and eigenvector (1,1)/√2, so w = z = √0.5.
  double n[4][4] = {{xx + yy + zz, zy - yz, xz - zx, yx - xy},
                    {zy - yz, xx - yy - zz, xy + yx, xz + zx},
                    {xz - zx, xy + yx, -xx + yy - zz, yz + zy},
                    {yx - xy, xz + zx, yz + zy, -xx - yy + zz}};
  const std::array<double, 4> wxyz = TopEigenvector(n);
  // Reorders from w, x, y, z to the x, y, z, w layout of `Quat`; the sign of the eigenvector is
  // arbitrary.
  return Normalize({wxyz[1], wxyz[2], wxyz[3], wxyz[0]});
}

// `v` rotated by the inverse of unit `q`.
std::array<double, 3> Unrotate(const Quat& q, const std::array<double, 3>& v) {
  // Computes q* v q; the pure quaternion (v, 0) carries the vector.
  const Quat p = Multiply(Multiply(Conjugate(q), {v[0], v[1], v[2], 0}), q);
  return {p[0], p[1], p[2]};
}

// Spherical interpolation from `a` to `b` by the shorter arc. The keys are
// made unit first: a quaternion stands for the rotation of its unit self,
// and files round their keys (SimpleSkin's are 1.0002 long).
std::vector<double> Slerp(std::vector<double> a, std::vector<double> b,
                          double s) {
  for (auto* q : {&a, &b}) {
    const Quat unit = Normalize({(*q)[0], (*q)[1], (*q)[2], (*q)[3]});
    q->assign(unit.begin(), unit.end());
  }
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation; negating `b` makes the path take the shorter arc.
  if (dot < 0) {
    for (double& c : b) c = -c;
    dot = -dot;
  }
  double wa = 1 - s, wb = s;
  // Near-parallel keys fall back to linear weights, because sin(angle) nears zero there;
  // `std::min` keeps `acos` inside its domain.
  if (dot < 0.9999999) {
    const double angle = std::acos(std::min(dot, 1.0));
    wa = std::sin((1 - s) * angle) / std::sin(angle);
    wb = std::sin(s * angle) / std::sin(angle);
  }
  std::vector<double> out(4);
  for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * b[i];
  return out;
}

}  // namespace

GltfReference::GltfReference(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::string glbBin;
  // GLB layout: a 12-byte header, then the first chunk's length at 12, its type at 16 and its
  // content from 20. The first chunk must carry the JSON type.
  if (bytes.rfind("glTF", 0) == 0) {
    const uint32_t jsonLength = U32(bytes, 12);
    if (U32(bytes, 16) != 0x4E4F534A) Fail("GLB without a JSON chunk");
    doc_ = json::parse(bytes.substr(20, jsonLength));
    // A binary chunk, if present, follows the JSON chunk, with its length at `next` and its type
    // at `next + 4`.
    const size_t next = 20 + jsonLength;
    if (next + 8 <= bytes.size() && U32(bytes, next + 4) == 0x004E4942) {
      glbBin = bytes.substr(next + 8, U32(bytes, next));
    }
  } else {
    doc_ = json::parse(bytes);
  }
  // The buffers must be loaded before any `Accessor` call inside `ReadAnimations`.
  LoadBuffers(path, glbBin);
  ReadNodes();
  ReadAnimations();
  ChooseBones();
}

void GltfReference::LoadBuffers(const std::string& path,
                                const std::string& glbBin) {
  // Relative URIs resolve against the file's folder, or "." when the path has no '/'.
  const std::string folder = path.find('/') == std::string::npos
                                 ? "."
                                 : path.substr(0, path.rfind('/'));
  for (const json& buffer : doc_.value("buffers", json::array())) {
    // A buffer without a URI takes the GLB binary chunk; for a text glTF that string is empty.
    if (!buffer.contains("uri")) {
      buffers_.push_back(glbBin);
      continue;
    }
    const std::string uri = buffer["uri"];
    if (uri.rfind("data:", 0) == 0) {
      // Everything after the first comma of a data URI is decoded as base64.
      buffers_.push_back(DecodeBase64(uri.substr(uri.find(',') + 1)));
    } else {
      buffers_.push_back(ReadFile(folder + "/" + uri));
    }
  }
}

// Returns `count` rows of `width` doubles. Any type other than SCALAR or VEC3 is read as 4 wide.
std::vector<std::vector<double>> GltfReference::Accessor(int index) const {
  const json& accessor = doc_["accessors"][index];
  const std::string type = accessor["type"];
  const int width = type == "SCALAR" ? 1 : type == "VEC3" ? 3 : 4;
  const int component = accessor["componentType"];
  // Byte size per component: 4 for 5126 (float), 2 for 5122 and up, and 1 otherwise.
  const int size = component == 5126 ? 4 : component >= 5122 ? 2 : 1;
  const size_t count = accessor["count"];
  auto element = [&](const std::string& buffer, size_t at) {
    std::vector<double> values(width);
    for (int c = 0; c < width; ++c) {
      const size_t p = at + static_cast<size_t>(c) * size;
      if (p + size > buffer.size()) Fail("accessor past its buffer");
      uint32_t raw = 0;
      for (int b = size - 1; b >= 0; --b) {
        raw = (raw << 8) | static_cast<unsigned char>(buffer[p + b]);
      }
      double value;
      if (component == 5126) {
        float f;
        std::memcpy(&f, &raw, 4);
        value = f;
      } else if (component == 5120) {
        // Signed normalised integers divide by their maximum and clamp at -1, so int8 -128 gives
        // -1 rather than -1.0079. Unsigned ones divide by 255 or 65535.
        value = std::max(static_cast<int8_t>(raw) / 127.0, -1.0);
      } else if (component == 5121) {
        value = raw / 255.0;
      } else if (component == 5122) {
        value = std::max(static_cast<int16_t>(raw) / 32767.0, -1.0);
      } else {
        value = raw / 65535.0;
      }
      values[c] = value;
    }
    return values;
  };
  auto viewStart = [&](int view, size_t offset, const std::string** buffer) {
    const json& v = doc_["bufferViews"][view];
    *buffer = &buffers_[v["buffer"].get<int>()];
    // The view's offset plus the accessor's own offset gives the first element's byte.
    return v.value("byteOffset", size_t{0}) + offset;
  };
  // An accessor without a buffer view starts as all zeros, which sparse entries may then
  // overwrite.
  std::vector<std::vector<double>> out(count, std::vector<double>(width, 0));
  if (accessor.contains("bufferView")) {
    const int view = accessor["bufferView"];
    const std::string* buffer;
    const size_t start =
        viewStart(view, accessor.value("byteOffset", size_t{0}), &buffer);
    // With no byte stride, elements are tightly packed, e.g. 12 bytes for a float VEC3.
    const size_t stride = doc_["bufferViews"][view].value(
        "byteStride", static_cast<size_t>(width * size));
    for (size_t i = 0; i < count; ++i)
      out[i] = element(*buffer, start + i * stride);
  }
  if (accessor.contains("sparse")) {
    const json& sparse = accessor["sparse"];
    const size_t n = sparse["count"];
    const json& indices = sparse["indices"];
    const json& values = sparse["values"];
    const int indexType = indices["componentType"];
    // The byte size of a sparse index: 1 for 5121, 2 for 5123, and 4 otherwise.
    const int indexSize = indexType == 5121 ? 1 : indexType == 5123 ? 2 : 4;
    const std::string *indexBuffer, *valueBuffer;
    const size_t indexStart =
        viewStart(indices["bufferView"], indices.value("byteOffset", size_t{0}),
                  &indexBuffer);
    const size_t valueStart =
        viewStart(values["bufferView"], values.value("byteOffset", size_t{0}),
                  &valueBuffer);
    for (size_t k = 0; k < n; ++k) {
      uint32_t target = 0;
      for (int b = indexSize - 1; b >= 0; --b) {
        target =
            (target << 8) | static_cast<unsigned char>(
                                (*indexBuffer)[indexStart + k * indexSize + b]);
      }
      // Sparse values are tightly packed, one element per index. `at` throws on an index at or
      // past `count`.
      out.at(target) = element(*valueBuffer, valueStart + k * width * size);
    }
  }
  return out;
}

void GltfReference::ReadNodes() {
  const json& nodes = doc_.value("nodes", json::array());
  // Sizing `nodes_` first lets a node set the `parent` of a child listed later in the file.
  nodes_.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const json& n = nodes[i];
    Node& node = nodes_[i];
    node.children = n.value("children", std::vector<int>{});
    for (const int child : node.children)
      nodes_[child].parent = static_cast<int>(i);
    const bool light = n.contains("extensions") &&
                       n["extensions"].contains("KHR_lights_punctual");
    // A node is plain when it has no mesh, no camera and no punctual light.
    node.plain = !n.contains("mesh") && !n.contains("camera") && !light;
    // The matrix is stored as the file has it, column-major; `Pose` transposes it.
    if (n.contains("matrix")) {
      node.hasMatrix = true;
      for (int k = 0; k < 16; ++k) node.matrix[k] = n["matrix"][k];
    }
    // Each loop runs only when its key is present; otherwise the field keeps the `Node` default.
    for (int k = 0; k < 3 && n.contains("translation"); ++k) {
      node.translation[k] = n["translation"][k];
    }
    for (int k = 0; k < 4 && n.contains("rotation"); ++k) {
      node.rotation[k] = n["rotation"][k];
    }
    for (int k = 0; k < 3 && n.contains("scale"); ++k) {
      node.scale[k] = n["scale"][k];
    }
  }
  // Uses the scene at index "scene", or scene 0. Without scenes, every parentless node is
  // top-level, in file order.
  if (doc_.contains("scenes")) {
    roots_ = doc_["scenes"][doc_.value("scene", 0)].value("nodes",
                                                          std::vector<int>{});
  } else {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].parent < 0) roots_.push_back(static_cast<int>(i));
    }
  }
}

void GltfReference::ReadAnimations() {
  for (const json& animation : doc_.value("animations", json::array())) {
    std::vector<Channel> channels;
    for (const json& c : animation["channels"]) {
      const std::string path = c["target"]["path"];
      const int part = path == "translation" ? 0
                       : path == "rotation"  ? 1
                       : path == "scale"     ? 2
                                             : -1;
      // Weight channels and channels with no target node are skipped, just as the importer leaves
      // them out.
      if (part < 0 || !c["target"].contains("node")) continue;
      const json& sampler = animation["samplers"][c["sampler"].get<int>()];
      Channel channel;
      channel.node = c["target"]["node"];
      // A matrix node has no separate TRS for a channel to replace, so the reader refuses it.
      if (nodes_[channel.node].hasMatrix) Fail("an animated node has a matrix");
      channel.part = part;
      channel.interpolation = sampler.value("interpolation", "LINEAR");
      // Each input element is a SCALAR, so only its first component is the time.
      for (const auto& time : Accessor(sampler["input"])) {
        channel.times.push_back(time[0]);
      }
      // For CUBICSPLINE, each key contributes three elements: in-tangent, value, out-tangent.
      channel.values = Accessor(sampler["output"]);
      channels.push_back(std::move(channel));
    }
    animations_.push_back(std::move(channels));
  }
}

void GltfReference::ChooseBones() {
  const int count = static_cast<int>(nodes_.size());
  // Marks every node reachable from `roots_`; nodes outside the scene never become starts.
  std::vector<char> inScene(count, 0);
  std::vector<int> stack(roots_.begin(), roots_.end());
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    inScene[node] = 1;
    for (const int child : nodes_[node].children) stack.push_back(child);
  }
  std::vector<int> starts;
  // When any skin exists, the starts are the in-scene joints of every skin, in file order.
  // Otherwise they are the animated in-scene nodes that are neither cameras nor lights.
  const bool skinned = !doc_.value("skins", json::array()).empty();
  if (skinned) {
    for (const json& skin : doc_["skins"]) {
      for (const int joint : skin["joints"]) {
        if (inScene[joint]) starts.push_back(joint);
      }
    }
  } else {
    const json& nodes = doc_["nodes"];
    for (const auto& channels : animations_) {
      for (const Channel& channel : channels) {
        const json& n = nodes[channel.node];
        const bool light = n.contains("extensions") &&
                           n["extensions"].contains("KHR_lights_punctual");
        if (inScene[channel.node] && !n.contains("camera") && !light) {
          starts.push_back(channel.node);
        }
      }
    }
  }
  if (starts.empty()) Fail("no skeleton");
  std::vector<int> parents;
  std::vector<char> plain;
  for (const auto& node : nodes_) {
    parents.push_back(node.parent);
    plain.push_back(node.plain);
  }
  // Hands the parent and plain flags of each node to `ChooseReferenceBones`, which returns a
  // per-node `bone` flag and an `ancestor` index.
  const kin::test::ReferenceBoneNodes chosen =
      kin::test::ChooseReferenceBones(parents, plain, starts, skinned);
  const std::vector<char>& bone = chosen.bone;
  const int ancestor = chosen.ancestor;
  // Pre-order from the root bone, children in file order.
  const json& nodes = doc_["nodes"];
  // Pre-order recursion: a bone's index is fixed before its children are added, so every bone's
  // parent index is smaller than its own. A child that is not a bone is skipped along with its
  // whole subtree. Unnamed nodes get "nodes[i]", matching the importer's generated names.
  std::function<void(int, int)> add = [&](int node, int parent) {
    const json& n = nodes[node];
    const std::string name = n.value("name", "");
    bones_.push_back(
        {name.empty() ? "nodes[" + std::to_string(node) + "]" : name, parent,
         node});
    const int self = static_cast<int>(bones_.size()) - 1;
    for (const int child : nodes_[node].children) {
      if (bone[child]) add(child, self);
    }
  };
  // With no common ancestor, a synthetic "root" bone with node -1 takes index 0, and each
  // top-level bone hangs under it.
  if (ancestor >= 0) {
    add(ancestor, -1);
  } else {
    bones_.push_back({"root", -1, -1});
    for (const int root : roots_) {
      if (bone[root]) add(root, 0);
    }
  }
}

std::string GltfReference::AnimationName(int animation) const {
  const std::string name =
      doc_["animations"][animation].value("name", std::string());
  // An unnamed first animation is called "animation_0".
  return name.empty() ? "animation_" + std::to_string(animation) : name;
}

// The latest last key over every read channel, never below 0. It relies on each channel's times
// being ascending.
double GltfReference::LastKey(int animation) const {
  double last = 0;
  for (const Channel& channel : animations_[animation]) {
    last = std::max(last, channel.times.back());
  }
  return last;
}

std::vector<Record> GltfReference::Pose(int animation, double seconds,
                                        double snap) const {
  const int count = static_cast<int>(nodes_.size());
  std::vector<std::array<double, 3>> translation(count), scale(count);
  std::vector<Quat> rotation(count);
  // Starts from each node's rest TRS; a later channel on the same node and part overwrites an
  // earlier one.
  for (int i = 0; i < count; ++i) {
    translation[i] = nodes_[i].translation;
    rotation[i] = nodes_[i].rotation;
    scale[i] = nodes_[i].scale;
  }
  for (const Channel& c : animations_[animation]) {
    const bool cubic = c.interpolation == "CUBICSPLINE";
    // Cubic keys store the value in the middle of each triple, at 3k + 1.
    auto value = [&](size_t k) { return c.values[cubic ? 3 * k + 1 : k]; };
    const size_t n = c.times.size();
    std::vector<double> v;
    size_t nearest = 0;
    for (size_t k = 1; k < n; ++k) {
      if (std::fabs(c.times[k] - seconds) <
          std::fabs(c.times[nearest] - seconds)) {
        nearest = k;
      }
    }
    // A key within `snap` of `seconds` is taken exactly, with no interpolation.
    if (std::fabs(c.times[nearest] - seconds) <= snap) {
      v = value(nearest);
    } else if (seconds < c.times[0]) {
      v = value(0);
    } else if (seconds > c.times[n - 1]) {
      v = value(n - 1);
    } else {
      size_t k = 0;
      while (!(c.times[k + 1] > seconds)) ++k;
      const double span = c.times[k + 1] - c.times[k];
      // For keys at 0 and 2.5 and seconds = 1, s = 0.4.
      const double s = (seconds - c.times[k]) / span;
      const std::vector<double>&a = value(k), &b = value(k + 1);
      v.resize(a.size());
      if (c.interpolation == "STEP") {
        v = a;
      } else if (cubic) {
        // Hermite with tangents scaled by the span: the out-tangent of key k sits at 3k + 2, and
        // the in-tangent of key k + 1 at 3(k + 1).
        const std::vector<double>& out = c.values[3 * k + 2];
        const std::vector<double>& in = c.values[3 * (k + 1)];
        const double s2 = s * s, s3 = s2 * s;
        for (size_t i = 0; i < a.size(); ++i) {
          v[i] = (2 * s3 - 3 * s2 + 1) * a[i] +
                 (s3 - 2 * s2 + s) * span * out[i] + (-2 * s3 + 3 * s2) * b[i] +
                 (s3 - s2) * span * in[i];
        }
      } else if (c.part == 1) {
        v = Slerp(a, b, s);
      } else {
        for (size_t i = 0; i < a.size(); ++i) v[i] = a[i] + s * (b[i] - a[i]);
      }
    }
    if (c.part == 0) translation[c.node] = {v[0], v[1], v[2]};
    // Rotations are normalised because cubic or linear blends of unit keys need not be unit.
    if (c.part == 1) rotation[c.node] = Normalize({v[0], v[1], v[2], v[3]});
    if (c.part == 2) scale[c.node] = {v[0], v[1], v[2]};
  }
  // Model space from the scene's top-level nodes down.
  std::vector<Matrix> model(count, Identity());
  std::vector<std::pair<int, Matrix>> stack;
  for (const int root : roots_) stack.emplace_back(root, Identity());
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    Matrix local;
    if (nodes_[node].hasMatrix) {
      const auto& m = nodes_[node].matrix;
      for (int i = 0; i < 3; ++i) {
        // Transposes column-major storage: element j * 4 + i is row i, column j, so elements 12 to
        // 14 become the translation.
        for (int j = 0; j < 4; ++j) local[i][j] = m[j * 4 + i];
      }
    } else {
      local = FromTrs(translation[node], rotation[node], scale[node]);
    }
    // Each child is pushed with its parent's finished model matrix, so the order of the
    // depth-first walk does not matter.
    model[node] = Compose(parent, local);
    for (const int child : nodes_[node].children) {
      stack.emplace_back(child, model[node]);
    }
  }
  std::vector<Record> records(bones_.size());
  std::vector<Quat> boneRotation(bones_.size());
  std::vector<std::array<double, 3>> bonePosition(bones_.size());
  for (size_t b = 0; b < bones_.size(); ++b) {
    // The synthetic root bone has no node and sits at the identity.
    const Matrix m = bones_[b].node >= 0 ? model[bones_[b].node] : Identity();
    // The bone's rotation drops any scale, shear or mirroring of its model matrix.
    boneRotation[b] = RotationOf(m);
    bonePosition[b] = {m[0][3], m[1][3], m[2][3]};
    const int parent = bones_[b].parent;
    if (parent < 0) {
      records[b] = {bonePosition[b], boneRotation[b]};
      continue;
    }
    // The parent bone was filled earlier because of the pre-order. A child's position is its
    // offset rotated back into the parent's frame, which undoes the parent's rotation but not its
    // scale. Its rotation is conj(parent) * child.
    const std::array<double, 3> offset = {
        bonePosition[b][0] - bonePosition[parent][0],
        bonePosition[b][1] - bonePosition[parent][1],
        bonePosition[b][2] - bonePosition[parent][2]};
    records[b] = {
        Unrotate(boneRotation[parent], offset),
        Normalize(Multiply(Conjugate(boneRotation[parent]), boneRotation[b]))};
  }
  return records;
}

}  // namespace gltf_reference
