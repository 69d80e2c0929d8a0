// The one list of the reader's problem codes.
//
// `KIN_ISSUE_CODES(X)` expands to `X(enumerator, name, severity, meaning)`
// once per code, in the order of their numbers: the `IssueCode` enumerator,
// the code's stable text (what `kin validate` prints), its `Severity`
// enumerator, and one line on what the code means, word for word as in the
// codes table of README.md (a test compares the two). The enum in
// reader/issue.h and `CodeName`, `SeverityOf` and `CodeMeaning` are all built
// from it. A new code goes at the end, so that no code's number changes; a
// name is never changed or reused.
#ifndef KIN_READER_ISSUE_CODES_H_
#define KIN_READER_ISSUE_CODES_H_

#define KIN_ISSUE_CODES(X)                                                  \
  /* errors */                                                              \
  X(kFileTooShort, "FILE_TOO_SHORT", kError,                                \
    "fewer than the 12 bytes of the container header")                      \
  X(kBadContainerTag, "BAD_CONTAINER_TAG", kError,                          \
    "the file does not start with \"VOXR\" (nothing else is checked)")      \
  X(kContainerSizeMismatch, "CONTAINER_SIZE_MISMATCH", kError,              \
    "the container size is not the file length − 8")                        \
  X(kBadFormTag, "BAD_FORM_TAG", kError, "the form tag is not \"ANIM\"")    \
  X(kChunkHeaderTruncated, "CHUNK_HEADER_TRUNCATED", kError,                \
    "fewer than 8 bytes are left in the parent for a chunk header")         \
  X(kChunkSizeTooSmall, "CHUNK_SIZE_TOO_SMALL", kError,                     \
    "a size is negative or below 4 (no room for the version word)")         \
  X(kChunkSizeNotAligned, "CHUNK_SIZE_NOT_ALIGNED", kError,                 \
    "a size is not a multiple of 4")                                        \
  X(kChunkOutsideParent, "CHUNK_OUTSIDE_PARENT", kError,                    \
    "a chunk runs past the end of its parent")                              \
  X(kBadVersion, "BAD_VERSION", kError, "a version word is not 100")        \
  X(kUnexpectedChunk, "UNEXPECTED_CHUNK", kError,                           \
    "a tag where it does not belong (an unknown tag, BONE outside "         \
    "SKEL/BONE, FRAM in a BONE, ...)")                                      \
  X(kChunkOutOfOrder, "CHUNK_OUT_OF_ORDER", kError,                         \
    "INFO, EVNT or SKEL repeated, or after a later chunk")                  \
  X(kMissingChunk, "MISSING_CHUNK", kError, "INFO, EVNT or SKEL absent")    \
  X(kBodyTruncated, "BODY_TRUNCATED", kError,                               \
    "a field runs past the end of its chunk")                               \
  X(kBodyTrailingBytes, "BODY_TRAILING_BYTES", kError,                      \
    "bytes left in INFO or EVNT after their fields")                        \
  X(kStringOutsideChunk, "STRING_OUTSIDE_CHUNK", kError,                    \
    "a padded-string length is negative or runs past the chunk")            \
  X(kStringLengthNotAligned, "STRING_LENGTH_NOT_ALIGNED", kError,           \
    "a padded-string length is not a multiple of 4")                        \
  X(kEventCountMismatch, "EVENT_COUNT_MISMATCH", kError,                    \
    "EVNT's count differs from the entries it holds")                       \
  X(kChildCountMismatch, "CHILD_COUNT_MISMATCH", kError,                    \
    "a BONE's child count differs from the BONE chunks nested in it")       \
  X(kRootBoneCount, "ROOT_BONE_COUNT", kError,                              \
    "SKEL does not hold exactly one BONE")                                  \
  X(kFrameSizeMismatch, "FRAME_SIZE_MISMATCH", kError,                      \
    "a FRAM chunk's size is not 8 + 28 × bones")                            \
  X(kFrameOffsetMismatch, "FRAME_OFFSET_MISMATCH", kError,                  \
    "the n-th FRAM chunk does not carry offset n")                          \
  X(kFrameCountMismatch, "FRAME_COUNT_MISMATCH", kError,                    \
    "the number of FRAM chunks is not INFO's frame count (none when it is " \
    "zero or negative)")                                                    \
  X(kReadFailed, "READ_FAILED", kError, "the bytes could not be read")      \
  /* warnings */                                                            \
  X(kStringFillNotZero, "STRING_FILL_NOT_ZERO", kWarning,                   \
    "a fill byte after a text is not zero")                                 \
  X(kStringOverpadded, "STRING_OVERPADDED", kWarning,                       \
    "more than 3 fill bytes after a text")                                  \
  X(kEventOutsideRange, "EVENT_OUTSIDE_RANGE", kWarning,                    \
    "an event offset outside 0 … frame count − 1")                          \
  X(kNonFiniteValue, "NON_FINITE_VALUE", kWarning,                          \
    "a position or rotation value is NaN or infinite")

#endif  // KIN_READER_ISSUE_CODES_H_
