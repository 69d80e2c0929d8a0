// Constants and size arithmetic of the KIN animation file format.
//
// A KIN file is one container chunk tagged "VOXR" whose body starts with the
// form tag "ANIM" and holds, in order, one INFO, one EVNT and one SKEL chunk
// and then one FRAM chunk per frame. Every chunk is a four-letter tag, an
// int32 size counting the bytes after the size field, and a body; every body
// except the container's opens with the version word `ChunkVersion`. All
// scalars are 32-bit little-endian; reals are IEEE single precision. A text
// is stored as a padded string: a length word holding the text's length
// rounded up to a multiple of 4, the text, and zero bytes up to that length.
//
// This header is the one statement of those facts for the writers, the
// reader and the exporter host alike: sizes below are in bytes, and every
// function is exact for any length a caller can hold in memory (the results
// are 64-bit, so that a caller can compare them with `kMaxFilePosition`
// before anything is written).
#ifndef KIN_CHUNKFILE_FORMAT_H_
#define KIN_CHUNKFILE_FORMAT_H_

#include <cstdint>

namespace kin {

inline constexpr char kContainerTag[] = "VOXR";
inline constexpr char kFormTag[] = "ANIM";
inline constexpr char kInfoTag[] = "INFO";
inline constexpr char kEventTag[] = "EVNT";
inline constexpr char kSkeletonTag[] = "SKEL";
inline constexpr char kBoneTag[] = "BONE";
inline constexpr char kFrameTag[] = "FRAM";

// Opens every chunk body except the container's.
inline constexpr int32_t ChunkVersion = 100;

// One scalar: an int32, a real, a tag or a version word.
inline constexpr int kWordSize = 4;

// A chunk's tag and size fields, which its size does not count.
inline constexpr int kChunkHeaderSize = 2 * kWordSize;

// The container's tag, size and form tag.
inline constexpr int kContainerHeaderSize = 3 * kWordSize;

// Reals in one bone record of a FRAM chunk: position x, y, z, then the
// rotation quaternion x, y, z, w.
inline constexpr int kRealsPerBoneRecord = 7;
inline constexpr int kBoneRecordSize = kWordSize * kRealsPerBoneRecord;

// Bytes of a FRAM chunk body before its bone records: version and offset.
inline constexpr int kFrameBodyHeaderSize = 2 * kWordSize;

// INFO's fields after the name: frame count and the two opaque words.
inline constexpr int kInfoFieldsAfterName = 3 * kWordSize;

// An EVNT entry's fields before its name: frame offset and value.
inline constexpr int kEventFieldsBeforeName = 2 * kWordSize;

// The largest put position the format can describe: positions and sizes are
// signed 32-bit values.
inline constexpr int64_t kMaxFilePosition = INT32_MAX;

// The stored length of a text of `length` bytes: `length` rounded up to a
// multiple of 4.
constexpr uint64_t PaddedLength(uint64_t length) {
  return length / 4 * 4 + (length % 4 != 0 ? 4 : 0);
}

// A whole padded string holding `length` bytes of text: the length word,
// the text and its fill.
constexpr uint64_t PaddedStringSize(uint64_t length) {
  return kWordSize + PaddedLength(length);
}

// A whole INFO chunk whose name is `nameLength` bytes long.
constexpr uint64_t InfoChunkSize(uint64_t nameLength) {
  return kChunkHeaderSize + kWordSize + PaddedStringSize(nameLength) +
         kInfoFieldsAfterName;
}

// One EVNT entry whose name is `nameLength` bytes long.
constexpr uint64_t EventEntrySize(uint64_t nameLength) {
  return kEventFieldsBeforeName + PaddedStringSize(nameLength);
}

// A whole EVNT chunk holding `entryBytes` of entries (a sum of
// `EventEntrySize`): header, version, count, entries.
constexpr uint64_t EventChunkSize(uint64_t entryBytes) {
  return kChunkHeaderSize + 2 * kWordSize + entryBytes;
}

// A whole BONE chunk named with `nameLength` bytes, without the chunks of
// its children: header, version, name and child count.
constexpr uint64_t BoneChunkSize(uint64_t nameLength) {
  return kChunkHeaderSize + kWordSize + PaddedStringSize(nameLength) +
         kWordSize;
}

// A whole SKEL chunk holding `boneBytes` of BONE chunks (a sum of
// `BoneChunkSize`): header, version, bones.
constexpr uint64_t SkeletonChunkSize(uint64_t boneBytes) {
  return kChunkHeaderSize + kWordSize + boneBytes;
}

// The size field of a FRAM chunk with one record for each of `bones` bones.
constexpr uint64_t FrameBodySize(uint64_t bones) {
  return kFrameBodyHeaderSize + kBoneRecordSize * bones;
}

// A whole FRAM chunk with one record for each of `bones` bones.
constexpr uint64_t FrameChunkSize(uint64_t bones) {
  return kChunkHeaderSize + FrameBodySize(bones);
}

// A whole file: the container header, INFO with a name of `nameLength`
// bytes, EVNT with `eventBytes` of entries, SKEL with `boneBytes` of BONE
// chunks, and `frames` FRAM chunks of `bones` records each. It fits the
// format when it is at most `kMaxFilePosition`.
constexpr uint64_t FileSize(uint64_t nameLength, uint64_t eventBytes,
                            uint64_t boneBytes, uint64_t bones,
                            uint64_t frames) {
  return kContainerHeaderSize + InfoChunkSize(nameLength) +
         EventChunkSize(eventBytes) + SkeletonChunkSize(boneBytes) +
         frames * FrameChunkSize(bones);
}

}  // namespace kin

#endif  // KIN_CHUNKFILE_FORMAT_H_
