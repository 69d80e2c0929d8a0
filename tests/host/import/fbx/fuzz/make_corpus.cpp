// Writes the FBX fuzzer's initial corpus: small valid binary files (both
// offset widths, every property type, raw and deflated arrays, nesting, a
// 5.0 file's flat records) from the tests' own writer, and small ASCII
// texts of 6.x (one with its keys on the lines below `Key:`) and 7.x.
// Usage: kin_fbx_make_corpus DIRECTORY (the committed corpus in
// tests/host/import/fbx/fuzz/corpus/ was made with it).
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fbx_records.h"

namespace {

using kin::test::fbx_records::BinaryFbxWriter;

std::string Binary(uint32_t version, bool deflate) {
  BinaryFbxWriter writer(version);
  writer.Begin("FBXHeaderExtension")
      .Begin("FBXVersion")
      .I(static_cast<int32_t>(version))
      .End()
      .End();
  writer.Begin("Objects");
  writer.Begin("Model")
      .L(100)
      .S(std::string("Bone\0\x01Model", 11))
      .S("LimbNode")
      .Begin("Properties70")
      .Begin("P")
      .S("Lcl Rotation")
      .S("Lcl Rotation")
      .S("")
      .S("A")
      .D(1)
      .D(2)
      .D(3)
      .End()
      .End()
      .End();
  writer.Begin("AnimationCurve")
      .L(200)
      .S(std::string("\0\x01"
                     "AnimCurve",
                     11));
  writer.Begin("KeyTime")
      .Array<int64_t>('l', {0, 46186158000, 92372316000}, deflate)
      .End();
  writer.Begin("KeyValueFloat").Array<double>('f', {0, 1.5, -2}, deflate).End();
  writer.Begin("KeyAttrFlags").Array<int>('i', {24840}, deflate).End();
  writer.Begin("KeyAttrDataFloat")
      .Array<double>('f', {0, 0, 0, 0}, deflate)
      .End();
  writer.Begin("Flags").Array<int>('b', {1, 0}, deflate).End();
  writer.Begin("Vertices").Array<double>('d', {0.5, -0.5}, deflate).End();
  writer.End();
  writer.Begin("Raw").R("\x01\x02").C(1).C('T').Y(-1).F(0.25f).End();
  writer.Begin("Empty").End();
  writer.End();
  writer.Begin("Connections").Begin("C").S("OO").L(100).L(0).End().End();
  return writer.Finish();
}

std::string SixBinary() {
  BinaryFbxWriter writer(6100);
  writer.Begin("Takes").Begin("Take").S("Take 001");
  writer.Begin("LocalTime").L(0).L(92372316000).End();
  writer.Begin("Channel").S("X");
  writer.Begin("KeyCount").I(2).End();
  writer.Begin("Key")
      .L(0)
      .D(1)
      .C('U')
      .C('s')
      .D(0)
      .D(0)
      .C('n')
      .L(46186158000)
      .D(2)
      .C('L')
      .End();
  writer.End().End().End();
  return writer.Finish();
}

// A 5.0 file: version word 3000, flat models with a Children list, rest
// transforms in their Transform channels, a skin link, a take of KeyVer
// 4002 keys and the top-level Settings.
std::string FiveBinary() {
  BinaryFbxWriter writer(3000);
  writer.Begin("FBXHeaderExtension").Begin("FBXVersion").I(5000).End().End();
  const auto transform = [&writer](double x) {
    writer.Begin("Channel").S("Transform").Begin("Channel").S("T");
    writer.Begin("Channel").S("X").Begin("Default").D(x).End().End();
    writer.End().End();
  };
  writer.Begin("Model").S("Box01");
  writer.Begin("Vertices").D(0).D(1).D(2).End();
  writer.Begin("Link").S("Bone01");
  writer.Begin("Indexes").I(0).End().Begin("Weights").D(1).End().End();
  transform(0);
  writer.End();
  writer.Begin("Model").S(std::string("Bone01\0\x01Model", 13));
  writer.Begin("Type").S("LimbNode").End();
  transform(1.5);
  writer.Begin("Children").S("Bone02").End();
  writer.End();
  writer.Begin("Model").S("Bone02").Begin("TypeFlags").S("Skeleton").End();
  transform(30);
  writer.End();
  writer.Begin("Takes").Begin("Take").S("Take 001");
  writer.Begin("LocalTime").L(0).L(30790772000).End();
  writer.Begin("Model").S("Bone02").Begin("Channel").S("Transform");
  writer.Begin("Channel").S("R").Begin("Channel").S("Z");
  writer.Begin("KeyVer").I(4002).End().Begin("KeyCount").I(2).End();
  writer.Begin("Key")
      .L(0)
      .D(35.8)
      .C('U')
      .C('s')
      .D(0)
      .D(0)
      .C('l')
      .D(0.3332)
      .L(15395386000)
      .D(-56.7)
      .C('U')
      .C('s')
      .D(0)
      .D(0)
      .C('n')
      .End();
  writer.End().End().End().End().End().End();
  writer.Begin("Settings").Begin("TimeMode").I(3).End();
  writer.Begin("FrameRate").S("30").End().End();
  return writer.Finish();
}

// 6.1 as Blender writes it: each Key list on the lines below its node.
const char* const kSixNextLineAscii =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\n"
    "Objects:  {\n\tModel: \"Model::Bone\", \"Limb\" {\n\t}\n}\n"
    "Connections:  {\n\tConnect: \"OO\", \"Model::Bone\", "
    "\"Model::Scene\"\n}\n"
    "Takes:  {\n\tTake: \"Default Take\" {\n"
    "\t\tLocalTime: 0,479181389250\n"
    "\t\tModel: \"Model::Bone\" {\n\t\t\tChannel: \"Transform\" {\n"
    "\t\t\t\tChannel: \"R\" {\n\t\t\t\t\tChannel: \"X\" {\n"
    "\t\t\t\t\t\tDefault: 90\n\t\t\t\t\t\tKeyVer: 4005\n"
    "\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\tKey: \n"
    "\t\t\t\t\t\t\t1924423250,90.000002504348856,L,\n"
    "\t\t\t\t\t\t\t3848846500,45,L\n"
    "\t\t\t\t\t\tColor: 1,0,0\n"
    "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";

const char* const kSevenAscii =
    "; FBX 7.5.0 project file\n"
    "FBXHeaderExtension:  {\n\tFBXVersion: 7500\n}\n"
    "Objects:  {\n"
    "\tAnimationCurve: 200, \"AnimCurve::\", \"\" {\n"
    "\t\tDefault: 0\n"
    "\t\tKeyTime: *3 {\n\t\t\ta: 0,46186158000,92372316000\n\t\t} \n"
    "\t\tKeyValueFloat: *3 {\n\t\t\ta: 0,1.5,-2e-3\n\t\t} \n"
    "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: 3\n\t\t} \n"
    "\t}\n"
    "\tModel: 100, \"Model::Bone\", \"LimbNode\" {\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",1,2,3\n"
    "\t\t}\n\t\tShading: Y\n\t}\n"
    "}\n"
    "Connections:  {\n\t;Model::Bone, Model::RootNode\n\tC: \"OO\",100,0\n}\n";

const char* const kSixAscii =
    "; FBX 6.1.0 project file\n"
    "; ----------------------------------------------------\n\n"
    "Objects:  {\n"
    "\tModel: \"Model::pCube1\", \"Mesh\" {\n"
    "\t\tVertices: -0.5,-0.5,0.5,0.5,\n-0.5,0.5\n"
    "\t\tPolygonVertexIndex: 0,1,-3\n"
    "\t\tShading: T\n"
    "\t\tCulling: \"CullingOff\"\n\t}\n}\n"
    "Takes:  {\n\tTake: \"Take 001\" {\n"
    "\t\tLocalTime: 0,92372316000\n"
    "\t\tChannel: \"X\" {\n\t\t\tKeyCount: 2\n"
    "\t\t\tKey: 0,0,U,s,-44.26,-43.92,a,0.2,0.2\n"
    "                                        ,15395386000,-2,L\n"
    "\t\t}\n\t}\n}\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kin_fbx_make_corpus DIRECTORY\n";
    return 1;
  }
  const std::vector<std::pair<std::string, std::string>> files = {
      {"binary-7400-raw.fbx", Binary(7400, false)},
      {"binary-7500-deflated.fbx", Binary(7500, true)},
      {"binary-6100-keys.fbx", SixBinary()},
      {"ascii-7500.fbx", kSevenAscii},
      {"ascii-6100.fbx", kSixAscii},
      {"binary-5000-flat.fbx", FiveBinary()},
      {"ascii-6100-keys-below.fbx", kSixNextLineAscii},
  };
  for (const auto& [name, bytes] : files) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
