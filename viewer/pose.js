// The animation as `kin view` embeds it, and the model-space joint
// positions of a frame, computed in double precision from the file's
// records without three.js.
//
// A record is position x, y, z and rotation x, y, z, w, relative to the
// parent bone (the root's to the model). A bone's model-space transform is
// its record composed onto its parent's model-space transform:
//   P = P_parent + R_parent(p),  R = R_parent * q.
// The rotation of a record is its quaternion divided by its length; a
// quaternion of length 0, or holding NaN or an infinity, is the identity.
// Positions holding NaN or an infinity stay so, and so do the positions of
// the bones below them.

// The records as floats, decoded from base64 a piece at a time so that a
// long animation's first frame can be shown before the rest is read:
// `values` holds frame n, bone k, value i at (n * bones + k) * 7 + i, and
// `frames` frames of it are decoded so far. Given only the start of the
// base64 (`partial`), it decodes what that holds until setText() gives the
// whole.
export class RecordDecoder {
  constructor(base64, frameCount, boneCount, partial = false) {
    this.text = base64;
    this.partial = partial;
    this.frameBytes = boneCount * 28;
    this.totalBytes = frameCount * this.frameBytes;
    this.values = new Float32Array(this.totalBytes / 4);
    this.bytes = new Uint8Array(this.values.buffer);
    this.littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    this.done = 0; // bytes decoded
    this.frames = 0;
  }

  // Decodes about `bytes` more bytes (at least through the end of the next
  // frame when `wholeFrame`); returns the number of whole frames decoded.
  decode(bytes, wholeFrame = false) {
    let until = Math.min(this.done + bytes, this.totalBytes);
    if (wholeFrame && this.frameBytes > 0) {
      until = Math.max(until, Math.min((this.frames + 1) * this.frameBytes, this.totalBytes));
    }
    // Whole groups of 12 bytes (16 characters, 3 values) but for the end.
    until = Math.min(Math.ceil(until / 12) * 12, this.totalBytes);
    if (this.partial) until = Math.min(until, Math.floor(this.text.length / 16) * 12);
    if (until > this.done) {
      const chars = this.text.substring((this.done / 3) * 4, Math.ceil(until / 3) * 4);
      const piece = atob(chars);
      for (let i = 0; i < until - this.done; i++) {
        this.bytes[this.done + i] = piece.charCodeAt(i);
      }
      if (!this.littleEndian) {
        const view = new DataView(this.values.buffer);
        for (let at = this.done; at < until; at += 4) {
          this.values[at / 4] = view.getFloat32(at, true);
        }
      }
      this.done = until;
    }
    this.frames = this.frameBytes > 0 ? Math.floor(this.done / this.frameBytes) : 0;
    if (this.done === this.totalBytes) this.text = null;
    return this.frames;
  }

  // More of the base64, or (`partial` false) the whole of it, of which the
  // text given so far was the start.
  setText(base64, partial = false) {
    this.text = base64;
    this.partial = partial;
  }

  get complete() {
    return this.done === this.totalBytes;
  }
}

// The unit quaternion of the record at `at` (its rotation starts at at + 3)
// into out[0..3].
function recordRotation(records, at, out) {
  const x = records[at + 3];
  const y = records[at + 4];
  const z = records[at + 5];
  const w = records[at + 6];
  const length = Math.sqrt(x * x + y * y + z * z + w * w);
  if (!Number.isFinite(length) || length === 0) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    return;
  }
  out[0] = x / length;
  out[1] = y / length;
  out[2] = z / length;
  out[3] = w / length;
}

// Poses one frame. `animation` has `bones` (each {parent}) and `records`
// (RecordDecoder's values).
export class Poser {
  constructor(animation) {
    this.parents = animation.bones.map((bone) => bone.parent);
    this.records = animation.records;
    this.boneCount = this.parents.length;
    this.rotations = new Float64Array(4 * this.boneCount);
    this.local = new Float64Array(4);
  }

  // The model-space positions of frame `frame`, x, y, z per bone in file
  // order, into `out` (a Float64Array of 3 * bones); with `turns` (a
  // Float64Array of 4 * bones), each bone's model-space rotation x, y, z, w
  // into it.
  positions(frame, out, turns = null) {
    const { parents, records, rotations, local } = this;
    for (let k = 0; k < this.boneCount; k++) {
      const at = (frame * this.boneCount + k) * 7;
      const px = records[at];
      const py = records[at + 1];
      const pz = records[at + 2];
      recordRotation(records, at, local);
      const parent = parents[k];
      if (parent < 0 || parent >= k) {
        out[3 * k] = px;
        out[3 * k + 1] = py;
        out[3 * k + 2] = pz;
        rotations.set(local, 4 * k);
        continue;
      }
      const ax = rotations[4 * parent];
      const ay = rotations[4 * parent + 1];
      const az = rotations[4 * parent + 2];
      const aw = rotations[4 * parent + 3];
      // p rotated by the parent's rotation: p + 2w(u x p) + 2u x (u x p).
      const tx = 2 * (ay * pz - az * py);
      const ty = 2 * (az * px - ax * pz);
      const tz = 2 * (ax * py - ay * px);
      out[3 * k] = out[3 * parent] + px + aw * tx + (ay * tz - az * ty);
      out[3 * k + 1] = out[3 * parent + 1] + py + aw * ty + (az * tx - ax * tz);
      out[3 * k + 2] = out[3 * parent + 2] + pz + aw * tz + (ax * ty - ay * tx);
      const [bx, by, bz, bw] = local;
      rotations[4 * k] = aw * bx + ax * bw + ay * bz - az * by;
      rotations[4 * k + 1] = aw * by - ax * bz + ay * bw + az * bx;
      rotations[4 * k + 2] = aw * bz + ax * by - ay * bx + az * bw;
      rotations[4 * k + 3] = aw * bw - ax * bx - ay * by - az * bz;
    }
    if (turns) turns.set(rotations);
    return out;
  }
}

// The box around every finite joint position of the frames added so far:
// `box()` gives {min: [x, y, z], max: [x, y, z], empty}.
export class MotionBounds {
  constructor(poser) {
    this.poser = poser;
    this.min = [Infinity, Infinity, Infinity];
    this.max = [-Infinity, -Infinity, -Infinity];
    this.positions = new Float64Array(3 * poser.boneCount);
    this.frames = 0; // frames 0 .. frames - 1 are in the box
  }

  // Adds frames up to (not including) `end`.
  addUntil(end) {
    const { positions, min, max } = this;
    for (; this.frames < end; this.frames++) {
      this.poser.positions(this.frames, positions);
      for (let k = 0; k < this.poser.boneCount; k++) {
        const x = positions[3 * k];
        const y = positions[3 * k + 1];
        const z = positions[3 * k + 2];
        if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) {
          continue;
        }
        min[0] = Math.min(min[0], x);
        min[1] = Math.min(min[1], y);
        min[2] = Math.min(min[2], z);
        max[0] = Math.max(max[0], x);
        max[1] = Math.max(max[1], y);
        max[2] = Math.max(max[2], z);
      }
    }
  }

  box() {
    const empty = !(this.min[0] <= this.max[0]);
    return empty
      ? { min: [-1, -1, -1], max: [1, 1, 1], empty }
      : { min: this.min.slice(), max: this.max.slice(), empty };
  }
}

// The model-space directions of bone `k`'s x, y and z axes, from its
// rotation in `turns` (Poser.positions' x, y, z, w per bone, unit
// length), into out[at .. at + 8]: x axis, then y, then z.
export function boneAxes(turns, k, out, at = 0) {
  const x = turns[4 * k];
  const y = turns[4 * k + 1];
  const z = turns[4 * k + 2];
  const w = turns[4 * k + 3];
  out[at] = 1 - 2 * (y * y + z * z);
  out[at + 1] = 2 * (x * y + z * w);
  out[at + 2] = 2 * (x * z - y * w);
  out[at + 3] = 2 * (x * y - z * w);
  out[at + 4] = 1 - 2 * (x * x + z * z);
  out[at + 5] = 2 * (y * z + x * w);
  out[at + 6] = 2 * (x * z + y * w);
  out[at + 7] = 2 * (y * z - x * w);
  out[at + 8] = 1 - 2 * (x * x + y * y);
  return out;
}
