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

// The records as floats: frame n, bone k, value i at (n * bones + k) * 7 + i.
export function decodeRecords(base64) {
  const text = atob(base64);
  const view = new DataView(new ArrayBuffer(text.length));
  for (let i = 0; i < text.length; i++) view.setUint8(i, text.charCodeAt(i));
  const values = new Float32Array(text.length / 4);
  for (let i = 0; i < values.length; i++) {
    values[i] = view.getFloat32(4 * i, true);
  }
  return values;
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
// (from decodeRecords).
export class Poser {
  constructor(animation) {
    this.parents = animation.bones.map((bone) => bone.parent);
    this.records = animation.records;
    this.boneCount = this.parents.length;
    this.rotations = new Float64Array(4 * this.boneCount);
    this.local = new Float64Array(4);
  }

  // The model-space positions of frame `frame`, x, y, z per bone in file
  // order, into `out` (a Float64Array of 3 * bones).
  positions(frame, out) {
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
    return out;
  }
}

// The box around every finite joint position of every frame:
// {min: [x, y, z], max: [x, y, z], empty}.
export function motionBounds(poser, frameCount) {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  const positions = new Float64Array(3 * poser.boneCount);
  let empty = true;
  for (let n = 0; n < frameCount; n++) {
    poser.positions(n, positions);
    for (let k = 0; k < poser.boneCount; k++) {
      const x = positions[3 * k];
      const y = positions[3 * k + 1];
      const z = positions[3 * k + 2];
      if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) {
        continue;
      }
      empty = false;
      min[0] = Math.min(min[0], x);
      min[1] = Math.min(min[1], y);
      min[2] = Math.min(min[2], z);
      max[0] = Math.max(max[0], x);
      max[1] = Math.max(max[1], y);
      max[2] = Math.max(max[2], z);
    }
  }
  return empty ? { min: [-1, -1, -1], max: [1, 1, 1], empty } : { min, max, empty };
}
