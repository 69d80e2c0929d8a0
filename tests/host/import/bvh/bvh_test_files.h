// Small BVH texts for the BVH reader's tests, and reading them.
#ifndef KIN_TESTS_HOST_IMPORT_BVH_BVH_TEST_FILES_H_
#define KIN_TESTS_HOST_IMPORT_BVH_BVH_TEST_FILES_H_

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/bvh/bvh_header.h"
#include "host/import/bvh/bvh_lines.h"
#include "tests/support/temp_dir.h"

namespace kin::host::bvh::testing {

// A file in a test's directory, open for reading while this lives.
class OpenFile {
 public:
  OpenFile(const test_files::TempDir& dir, const std::string& text)
      : path_(dir.Write("test.bvh", text)),
        fd_(open(path_.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() { close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_;
};

// The header of `text`.
inline Result<Header> HeaderOf(const std::string& text) {
  test_files::TempDir dir;
  OpenFile file(dir, text);
  LineReader lines(file.fd(), 0, 1);
  return ReadHeader(&lines);
}

// A hierarchy of a ROOT with six channels (positions first, then Z, X and
// Y rotations), a JOINT under it with the rotation channels `order` and an
// End Site, and `rows` rows of `frames` announced, each row's numbers from
// `value(row, column)`.
template <typename Value>
std::string TwoJointFile(int frames, int rows, const std::string& order,
                         Value value, const std::string& frameTime = "0.04") {
  std::ostringstream text;
  text << "HIERARCHY\nROOT Hips\n{\n\tOFFSET 1 2 3\n"
       << "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
          "Yrotation\n"
       << "\tJOINT Chest\n\t{\n\t\tOFFSET 0 5.5 0\n\t\tCHANNELS 3 " << order
       << "\n\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 2 0\n\t\t}\n\t}\n}\n"
       << "MOTION\nFrames: " << frames << "\nFrame Time: " << frameTime << "\n";
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 9; ++column) {
      text << (column > 0 ? " " : "") << value(row, column);
    }
    text << "\n";
  }
  return text.str();
}

// A file of `rows` rows of random angles, positions and channel orders,
// numbers written in the ways BVH writers write them; the same `stream`
// gives the same file.
inline std::string RandomFile(int rows, unsigned stream) {
  std::mt19937 random(stream);
  std::uniform_real_distribution<float> angle(-200, 200);
  std::uniform_int_distribution<int> pick(0, 9);
  std::string text =
      "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 90 0\n"
      "  CHANNELS 6 Zposition Xposition Yposition Yrotation Xrotation "
      "Zrotation\n"
      "  JOINT A\n  {\n    OFFSET 0 10 0\n"
      "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "    JOINT B\n    {\n      OFFSET 0 10 0\n"
      "      CHANNELS 4 Xrotation Yrotation Xrotation Zrotation\n"
      "      End Site\n      {\n        OFFSET 0 5 0\n      }\n    }\n  }\n"
      "  JOINT C\n  {\n    OFFSET 5 0 0\n"
      "    CHANNELS 3 Xposition Yposition Zposition\n"
      "    JOINT D\n    {\n      OFFSET 0 -5 0\n"
      "      CHANNELS 2 Yrotation Zrotation\n    }\n  }\n}\n"
      "MOTION\nFrames: " +
      std::to_string(rows) + "\nFrame Time: 0.0083333\n";
  for (int row = 0; row < rows; ++row) {
    if (pick(random) == 0) text += "  \t\n";  // blank lines are no rows
    for (int column = 0; column < 18; ++column) {
      float value = angle(random);
      switch (pick(random)) {
        case 0:
          value = 0;
          break;
        case 1:
          value = 90.0f * static_cast<float>(pick(random) - 5);
          break;
        case 2:
          value = std::round(value);
          break;
        default:
          break;
      }
      char word[64];
      std::snprintf(word, sizeof word, pick(random) < 5 ? "%.6f" : "%.4g",
                    static_cast<double>(value));
      text += (column > 0 ? " " : "") + std::string(word);
    }
    text += row % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

}  // namespace kin::host::bvh::testing

#endif  // KIN_TESTS_HOST_IMPORT_BVH_BVH_TEST_FILES_H_
