// The reference's reading: one scene written as FBX 7.x ASCII, 7.x binary
// (32- and 64-bit record offsets, arrays plain and deflated), 6.1 ASCII and
// 5.x binary and ASCII gives one animation; clip windows (and where a stack
// without one takes its window from) and frame rates; and what it refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "fbx_test_scenes.h"
#include "reference_test_support.h"

namespace fbx_reference_test {
namespace {

using fbx_test_file::Linear;

using fbx_test_scenes::Rig;

void ExpectSameAnimation(const fbx_reference::FbxReference& a,
                         const fbx_reference::FbxReference& b) {
  ASSERT_EQ(a.Bones().size(), b.Bones().size());
  ASSERT_EQ(a.Clips().size(), b.Clips().size());
  for (size_t c = 0; c < a.Clips().size(); ++c) {
    EXPECT_EQ(a.Clips()[c].name, b.Clips()[c].name);
    ASSERT_EQ(a.FrameCount(c), b.FrameCount(c));
    for (int f = 0; f < a.FrameCount(c); ++f) {
      const auto ra = a.Frame(c, f), rb = b.Frame(c, f);
      for (size_t bone = 0; bone < ra.size(); ++bone) {
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(ra[bone].position[i], rb[bone].position[i], 1e-9)
              << "clip " << c << " frame " << f << " bone " << bone;
        }
        ExpectSameRotation({ra[bone].rotation[0], ra[bone].rotation[1],
                            ra[bone].rotation[2], ra[bone].rotation[3]},
                           rb[bone].rotation);
      }
    }
  }
}

TEST(Reading, BinaryFilesOfEveryLayoutReadAsTheAsciiFile) {
  const SceneSpec scene = Rig(true);
  const auto ascii = Load(fbx_test_file::Ascii7(scene));
  EXPECT_EQ(7400, ascii.Version());
  // The curves move: no file is still.
  EXPECT_NE(ascii.Frame(0, 0)[0].position[0], ascii.Frame(0, 5)[0].position[0]);
  for (const auto& [version, deflate] :
       {std::pair{7400, false}, std::pair{7400, true}, std::pair{7500, false},
        std::pair{7500, true}}) {
    SCOPED_TRACE("binary " + std::to_string(version) +
                 (deflate ? ", deflated" : ", plain"));
    const auto binary =
        Load(fbx_test_file::Binary7(scene, version, deflate), "scene.fbx");
    EXPECT_EQ(version, binary.Version());
    ExpectSameAnimation(ascii, binary);
  }
}

TEST(Reading, FbxSixTakesReadAsFbxSevenStacks) {
  const SceneSpec scene = Rig(false);
  ExpectSameAnimation(Load(fbx_test_file::Ascii7(scene)),
                      Load(fbx_test_file::Ascii6(scene)));
  EXPECT_EQ(6100, Load(fbx_test_file::Ascii6(scene)).Version());
}

TEST(Reading, FbxFiveFlatRecordsReadAsFbxSevenObjects) {
  // Models at the top level, their tree from Children lists, their rest
  // transforms from channel defaults, joints from Link records, takes of
  // KeyVer 4002 (5000) and 4005 (5800) keys, the frame rate from Settings.
  const SceneSpec scene = fbx_test_scenes::Flat();
  const auto seven = Load(fbx_test_file::Ascii7(scene));
  for (const fbx_test_file::Flat5& flat :
       {fbx_test_file::Flat5{5000, 4002, false},
        fbx_test_file::Flat5{5800, 4005, true}}) {
    SCOPED_TRACE(flat.version);
    const auto records = fbx_test_file::Records5(scene, flat);
    const auto binary = Load(fbx_test_file::Binary5(records));
    EXPECT_EQ(flat.version, binary.Version());
    EXPECT_EQ(24, binary.FramesPerSecond());
    ExpectSameAnimation(seven, binary);
    ExpectSameAnimation(seven,
                        Load(fbx_test_file::Ascii5(records, flat.version)));
  }
  // The skin's two joints and the chain below them are the bones.
  ASSERT_EQ(3u, seven.Bones().size());
  EXPECT_EQ("Hips", seven.Bones()[0].name);
  EXPECT_EQ("ThighEnd", seven.Bones()[2].name);
}

TEST(Clips, AWindowMayStartBeforeZeroAtACustomRate) {
  // 12.5 frames per second (custom), from -1 s to 1 s: 26 frames, frame n
  // at -1 + n / 12.5 s; the curve's value is its time in seconds.
  SceneSpec scene =
      OneModel({CurveSpec{{Linear(-10 * fbx_test_file::kTicksPerSecond, -10),
                           Linear(10 * fbx_test_file::kTicksPerSecond, 10)}}},
               -fbx_test_file::kTicksPerSecond, fbx_test_file::kTicksPerSecond);
  scene.timeMode = 14;
  scene.customFrameRate = 12.5;
  const auto reference = Load(scene);
  EXPECT_DOUBLE_EQ(12.5, reference.FramesPerSecond());
  ASSERT_EQ(26, reference.FrameCount(0));
  for (int n : {0, 1, 12, 25}) {
    EXPECT_NEAR(-1 + n / 12.5, reference.Frame(0, n)[0].position[0], 1e-12)
        << "frame " << n;
  }
}

struct WindowCase {
  const char* name;
  std::string stack;     // the stack's window properties
  std::string takes;     // a Takes section, or nothing
  std::string timeSpan;  // GlobalSettings' time span properties
  int64_t start, stop;   // the clip's window in ticks
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class StackWindow : public ::testing::TestWithParam<WindowCase> {};

// A property line of a stack or of GlobalSettings.
std::string Time(const std::string& name, int64_t ticks) {
  return "\t\t\tP: \"" + name + "\", \"KTime\", \"Time\", \"\"," +
         std::to_string(ticks) + "\n";
}

std::string TakeSection(const std::string& name, int64_t start, int64_t stop) {
  return "Takes:  {\n\tCurrent: \"" + name + "\"\n\tTake: \"" + name +
         "\" {\n\t\tLocalTime: " + std::to_string(start) + "," +
         std::to_string(stop) + "\n\t}\n}\n";
}

TEST_P(StackWindow, ComesFromTheFirstSourceWithTwoDifferentEnds) {
  const WindowCase& c = GetParam();
  std::string text = fbx_test_file::Ascii7(
      OneModel({CurveSpec{{Linear(0, 0), Linear(Frames(96), 4)}}}, 0, 0));
  const std::string written =
      "\t\t\tP: \"LocalStart\", \"KTime\", \"\", \"\", 0\n"
      "\t\t\tP: \"LocalStop\", \"KTime\", \"\", \"\", 0\n";
  const size_t window = text.find(written);
  ASSERT_NE(std::string::npos, window);
  text.replace(window, written.size(), c.stack);
  const std::string rate =
      "\t\tP: \"CustomFrameRate\", \"double\", \"\", \"\", -1\n";
  const size_t settings = text.find(rate);
  ASSERT_NE(std::string::npos, settings);
  text.insert(settings + rate.size(), c.timeSpan);
  text += c.takes;
  const auto reference = Load(text);
  ASSERT_EQ(1u, reference.Clips().size());
  EXPECT_EQ(c.start, reference.Clips()[0].start);
  EXPECT_EQ(c.stop, reference.Clips()[0].stop);
}

const int64_t kOne = Frames(24), kTwo = Frames(48), kThree = Frames(72);
const std::string kSpan =
    Time("TimeSpanStart", Frames(6)) + Time("TimeSpanStop", Frames(90));

INSTANTIATE_TEST_SUITE_P(
    Sources, StackWindow,
    ::testing::Values(
        WindowCase{"LocalStopAloneStartsAtZero", Time("LocalStop", kTwo),
                   TakeSection("Take", kOne, kThree), kSpan, 0, kTwo},
        WindowCase{"LocalStartAndStop",
                   Time("LocalStart", kOne) + Time("LocalStop", kTwo),
                   TakeSection("Take", 0, kThree), kSpan, kOne, kTwo},
        WindowCase{"NoneTakesTheTakeOfTheSameName", "",
                   TakeSection("Take", kOne, kThree), kSpan, kOne, kThree},
        WindowCase{"ZeroTakesTheTakeOfTheSameName",
                   Time("LocalStart", 0) + Time("LocalStop", 0) +
                       Time("ReferenceStart", 0) + Time("ReferenceStop", kTwo),
                   TakeSection("Take", kOne, kThree), kSpan, kOne, kThree},
        WindowCase{"EqualEndsTakeTheReferenceWindow",
                   Time("LocalStart", kOne) + Time("LocalStop", kOne) +
                       Time("ReferenceStart", kOne) +
                       Time("ReferenceStop", kThree),
                   TakeSection("Other", 0, kTwo), kSpan, kOne, kThree},
        WindowCase{"OtherwiseTheFilesTimeSpan", "", "", kSpan, Frames(6),
                   Frames(90)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clips, TheLastFrameIsTheLastAtOrBeforeTheStop) {
  const struct {
    int64_t stop;
    int frames;
  } kCases[] = {
      {Frames(24), 25}, {Frames(24.5), 25}, {Frames(23.9999), 25}, {0, 1}};
  for (const auto& c : kCases) {
    const auto reference = Load(OneModel(
        {CurveSpec{{Linear(0, 0), Linear(Frames(48), 1)}}}, 0, c.stop));
    EXPECT_EQ(c.frames, reference.FrameCount(0)) << "stop " << c.stop;
  }
  // At 60 frames per second, 1 s is 61 frames.
  SceneSpec scene = OneModel({CurveSpec{{Linear(0, 0), Linear(Frames(48), 1)}}},
                             0, Frames(24));
  scene.timeMode = 3;
  EXPECT_EQ(61, Load(scene).FrameCount(0));
}

TEST(Reading, RefusesWhatItCannotRead) {
  const std::string binary = fbx_test_file::Binary7(Rig(true), 7500, true);
  // Cut short inside a record.
  EXPECT_THROW(Load(binary.substr(0, binary.size() / 2)), std::runtime_error);
  // A key letter no FBX 6 file here uses.
  std::string six = fbx_test_file::Ascii6(Rig(false));
  const size_t key = six.find(",L\n");
  ASSERT_NE(std::string::npos, key);
  six.replace(key, 3, ",Q\n");
  try {
    Load(six);
    ADD_FAILURE() << "an unknown key letter was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("'Q'")) << e.what();
  }
  // Key attributes that cover fewer keys than there are.
  std::string seven = fbx_test_file::Ascii7(Rig(false));
  const std::string three = "KeyAttrRefCount: *3 {\n\t\t\ta: 1,1,1";
  const size_t counts = seven.find(three);
  ASSERT_NE(std::string::npos, counts);
  seven.replace(counts, three.size(), "KeyAttrRefCount: *3 {\n\t\t\ta: 1,1,0");
  EXPECT_THROW(Load(seven), std::runtime_error);
}

}  // namespace
}  // namespace fbx_reference_test
