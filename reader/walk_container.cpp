// Walker: the container header, the order of the top-level chunks, INFO
// and EVNT, and the checks at the end of the container.

#include <algorithm>

#include "reader/walker.h"

namespace kin::reader::walk {

// Any ReadFailure thrown by a Fetch during the walk ends the walk here. The issues already passed
// to the visitor and the counts already in outcome_ stay as they are, and the failure is added as
// one more issue at the offset that could not be read.
WalkOutcome Walker::Run() {
  outcome_.fileSize = source_.Size();
  try {
    WalkContainer();
  } catch (const ReadFailure& failure) {
    outcome_.readFailed = true;
    outcome_.readError = failure.message;
    Emit(
        IssueCode::kReadFailed, failure.offset, [] { return "VOXR"; },
        "the bytes could not be read: " + failure.message, "a read error",
        "readable bytes");
  }
  return outcome_;
}

void Walker::WalkContainer() {
  const uint64_t size = outcome_.fileSize;
  const PathFn containerPath = [] { return std::string("VOXR"); };
  // When the 4 tag bytes exist but are wrong, the wrong tag is reported instead of the short
  // length, so a file of another format is named as such.
  if (size < kContainerHeaderSize) {
    if (size >= 4 && !TagIs(ReadTag(0), kContainerTag)) {
      Emit(IssueCode::kBadContainerTag, 0, containerPath,
           "the file does not start with the container tag", Quoted(ReadTag(0)),
           Quoted(kContainerTag));
      return;
    }
    Emit(IssueCode::kFileTooShort, 0, containerPath,
         "the file is shorter than the container header", Bytes(size),
         "at least 12 bytes");
    return;
  }
  const Tag tag = ReadTag(0);
  if (!TagIs(tag, kContainerTag)) {
    Emit(IssueCode::kBadContainerTag, 0, containerPath,
         "the file does not start with the container tag", Quoted(tag),
         Quoted(kContainerTag));
    return;
  }
  const int32_t declared = I32(4);
  // The container's size counts the bytes after its size field.
  const uint64_t body = size - kChunkHeaderSize;
  // A mismatch is only reported; the walk still goes on, bounded as below.
  if (static_cast<int64_t>(declared) != static_cast<int64_t>(body)) {
    Emit(IssueCode::kContainerSizeMismatch, 4, containerPath,
         "the container size is not the file length - 8",
         std::to_string(declared), std::to_string(body));
  }
  // Walk the container as far as its size says, but never past the file.
  uint64_t end = size;
  // For example, a 100-byte file that declares 80 is walked to offset 88, and its last 12 bytes
  // are never read. If it declares 200, or less than one word, it is walked to its real end at
  // 100.
  if (declared >= kWordSize && static_cast<uint64_t>(declared) <= body) {
    end = kChunkHeaderSize + static_cast<uint64_t>(declared);
  }
  // A wrong form tag is reported but does not stop the walk, since the chunks after it can still
  // be framed.
  const Tag form = ReadTag(kChunkHeaderSize);
  if (!TagIs(form, kFormTag)) {
    Emit(IssueCode::kBadFormTag, kChunkHeaderSize, containerPath,
         "the container's form tag is wrong", Quoted(form), Quoted(kFormTag));
  }
  WalkTopLevel(end);
}

std::string Walker::ExpectedAt(int stage) {
  if (stage < kFrameStage) return Quoted(kStageTags[stage]);
  return "\"FRAM\" or the end of the container";
}

void Walker::WalkTopLevel(uint64_t end) {
  // `stage` is the earliest stage the next chunk may belong to, and it only moves forward. So
  // INFO, EVNT and SKEL are each read at most once and in that order, followed by any number of
  // FRAM chunks.
  int stage = kInfoStage;
  int32_t frameIndex = 0;
  // The offset of the first FRAM chunk beyond INFO's frame count, where a surplus of frames is
  // reported.
  std::optional<uint64_t> firstExtraFrame;
  uint64_t pos = kContainerHeaderSize;
  while (pos < end) {
    // Returning here, like returning after a failed header below, skips the missing-chunk and
    // frame-count checks at the end, because nothing after this point can be framed.
    if (end - pos < kChunkHeaderSize) {
      Emit(
          IssueCode::kChunkHeaderTruncated, pos, [] { return "VOXR"; },
          "bytes after the last chunk are too few for a chunk header",
          Bytes(end - pos), "a chunk of at least 8 bytes, or nothing");
      return;
    }
    const Tag tag = ReadTag(pos);
    const int tagStage = StageOf(tag);
    // The lambda reads frameIndex by reference. Emit calls it before frameIndex is incremented, so
    // the path names this chunk.
    const PathFn path = [&] {
      return tagStage == kFrameStage
                 ? "FRAM[" + std::to_string(frameIndex) + "]"
                 : TagName(tag);
    };
    const std::optional<Span> span = ReadHeader(pos, end, path);
    if (!span) return;
    pos = span->bodyEnd;
    if (tagStage < 0) {
      Emit(IssueCode::kUnexpectedChunk, span->tagOffset, path,
           "this chunk does not belong in the container", Quoted(tag),
           ExpectedAt(stage));
      continue;
    }
    // For example, a second INFO after EVNT, or a second EVNT, lands here. FRAM chunks never do,
    // because the frame stage is the last one.
    if (tagStage < stage) {
      Emit(IssueCode::kChunkOutOfOrder, span->tagOffset, path,
           "this chunk is repeated or comes after a later one", Quoted(tag),
           ExpectedAt(stage));
      continue;
    }
    // Each skipped stage is reported at the tag of the chunk that jumped over it. With INFO
    // expected and SKEL found, INFO and EVNT are both reported missing at SKEL's offset, and the
    // walk goes on from SKEL.
    for (int missing = stage; missing < tagStage; ++missing) {
      Emit(
          IssueCode::kMissingChunk, span->tagOffset,
          [missing] { return std::string(kStageTags[missing]); },
          std::string("the ") + kStageTags[missing] + " chunk is missing",
          Quoted(tag), Quoted(kStageTags[missing]));
    }
    switch (tagStage) {
      case kInfoStage:
        ReadInfo(*span, path);
        stage = kEventStage;
        break;
      case kEventStage:
        ReadEvents(*span, path);
        stage = kSkeletonStage;
        break;
      case kSkeletonStage:
        ReadSkeleton(*span, path);
        stage = kFrameStage;
        break;
      default:
        stage = kFrameStage;
        // Notes the FRAM chunk whose index equals the expected count, which is the first surplus
        // one: with a frame count of 2 it is FRAM[2]. A negative count is treated as 0.
        if (outcome_.infoRead && !firstExtraFrame &&
            frameIndex == std::max(frameCount_, 0)) {
          firstExtraFrame = span->tagOffset;
        }
        ReadFrame(*span, frameIndex, path);
        ++frameIndex;
        outcome_.frameChunkCount = frameIndex;
        break;
    }
  }
  // Only the stages the walk never reached are reported here. Zero FRAM chunks is a matter for the
  // frame-count check below.
  for (int missing = stage; missing < kFrameStage; ++missing) {
    Emit(
        IssueCode::kMissingChunk, end,
        [missing] { return std::string(kStageTags[missing]); },
        std::string("the ") + kStageTags[missing] + " chunk is missing",
        "the end of the container", Quoted(kStageTags[missing]));
  }
  // INFO can only be read before the first FRAM chunk. So when there are more frames than the
  // count, firstExtraFrame was already set as the walk passed index `expected`.
  if (outcome_.infoRead) {
    const int32_t expected = std::max(frameCount_, 0);
    if (frameIndex != expected) {
      const bool extra = frameIndex > expected;
      Emit(
          IssueCode::kFrameCountMismatch, extra ? *firstExtraFrame : end,
          [&] {
            return extra ? "FRAM[" + std::to_string(expected) + "]"
                         : std::string("VOXR");
          },
          "the number of FRAM chunks differs from INFO's frame count",
          std::to_string(frameIndex) + " FRAM chunks",
          std::to_string(expected) + " (INFO's frame count is " +
              std::to_string(frameCount_) + ")");
    }
  }
}

void Walker::ReadInfo(const Span& span, const PathFn& path) {
  if (!CheckVersion(span, path)) return;
  // The fields start after the 4-byte version word.
  Cursor cursor{span.bodyBegin + 4, span.bodyEnd};
  InfoFields info;
  int32_t valueA = 0;
  int32_t valueB = 0;
  // If any field cannot be read, infoRead stays false, and the frame-count and event-range checks
  // are skipped.
  if (!TakeString(cursor, path, "animation name", &info.name) ||
      !TakeI32(cursor, path, "frame count", &info.frameCount) ||
      !TakeI32(cursor, path, "first opaque word", &valueA) ||
      !TakeI32(cursor, path, "second opaque word", &valueB)) {
    return;
  }
  info.valueA = static_cast<uint32_t>(valueA);
  info.valueB = static_cast<uint32_t>(valueB);
  if (cursor.left() > 0) {
    Emit(IssueCode::kBodyTrailingBytes, cursor.pos, path,
         "bytes follow the last field of the chunk", Bytes(cursor.left()),
         "none after the second opaque word");
  }
  // Trailing bytes are reported but do not stop INFO's fields from being used.
  outcome_.infoRead = true;
  frameCount_ = info.frameCount;
  visitor_.OnInfo(info);
}

void Walker::ReadEvents(const Span& span, const PathFn& path) {
  if (!CheckVersion(span, path)) return;
  Cursor cursor{span.bodyBegin + 4, span.bodyEnd};
  const uint64_t countOffset = cursor.pos;
  int32_t declared = 0;
  if (!TakeI32(cursor, path, "event count", &declared)) return;
  int32_t count = 0;
  bool countable = true;
  // Entries are read until the chunk ends, not until the declared count, so the count field can be
  // checked against what the chunk really holds.
  while (cursor.left() > 0) {
    const PathFn entryPath = [&] {
      return "EVNT/event[" + std::to_string(count) + "]";
    };
    // There are fewer bytes left than the smallest entry (one with an empty name). After the
    // declared number of entries they are trailing bytes. Before it they are a cut-off entry, and
    // then the count cannot be judged.
    if (cursor.left() < EventEntrySize(0)) {
      if (count >= declared) {
        Emit(IssueCode::kBodyTrailingBytes, cursor.pos, path,
             "bytes follow the last event entry", Bytes(cursor.left()),
             "none after the " + std::to_string(count) + " entries");
      } else {
        Emit(IssueCode::kBodyTruncated, cursor.pos, entryPath,
             "the event entry runs past the end of the chunk",
             Bytes(cursor.left()) + " left", "at least 12 bytes");
        countable = false;
      }
      break;
    }
    const uint64_t entryOffset = cursor.pos;
    Event event;
    event.offset = I32(cursor.pos);
    event.value = U32(cursor.pos + 4);
    // The offset and value words come before the name.
    cursor.pos += kEventFieldsBeforeName;
    if (!TakeString(cursor, entryPath, "event name", &event.name)) {
      countable = false;
      break;
    }
    // Valid offsets run from 0 to frameCount_ - 1, so a frame count of zero or less puts every
    // event out of range.
    if (outcome_.infoRead &&
        (event.offset < 0 || event.offset >= frameCount_)) {
      Emit(IssueCode::kEventOutsideRange, entryOffset, entryPath,
           "the event lies outside the animation's frames",
           std::to_string(event.offset),
           frameCount_ > 0
               ? "0 to " + std::to_string(frameCount_ - 1)
               : std::string("no events (the frame range is empty)"));
    }
    visitor_.OnEvent(count, event);
    ++count;
    outcome_.eventCount = count;
  }
  // For example, a count of 3 with two whole entries and nothing after them gives a mismatch of 3
  // against 2. A count of 2 with two entries and 4 spare bytes gives only the trailing-bytes
  // issue.
  if (countable && count != declared) {
    Emit(IssueCode::kEventCountMismatch, countOffset, path,
         "the event count differs from the entries in the chunk",
         std::to_string(declared),
         std::to_string(count) + " (the entries the chunk holds)");
  }
}

}  // namespace kin::reader::walk

namespace kin::reader {

// Each call builds a new Walker, so no state carries over from one walk to the next.
WalkOutcome WalkFile(ByteSource& source, WalkVisitor& visitor,
                     const WalkOptions& options) {
  return walk::Walker(source, visitor, options).Run();
}

}  // namespace kin::reader
