#include <cmath>

#include "fbx_scene_readers.h"

namespace fbx_reference {

void ReadProperties(const Node* properties,
                    std::map<std::string, std::vector<double>>* into) {
  if (properties == nullptr) return;
  const size_t first = properties->name == "Properties70" ? 4 : 3;
  for (const Node& p : properties->children) {
    if ((p.name != "P" && p.name != "Property") || p.values.empty() ||
        p.values[0].kind != Value::Kind::kText) {
      continue;
    }
    std::vector<double> numbers;
    for (size_t i = first; i < p.values.size(); ++i) {
      const Value& v = p.values[i];
      if (v.kind != Value::Kind::kInteger && v.kind != Value::Kind::kReal) {
        numbers.clear();
        break;
      }
      numbers.push_back(v.real);
    }
    if (!numbers.empty()) (*into)[p.values[0].text] = numbers;
  }
}

double FrameRateOf(const Node* globalSettings) {
  if (globalSettings == nullptr) return 0;
  std::map<std::string, std::vector<double>> settings;
  ReadProperties(globalSettings->Child("Properties70"), &settings);
  ReadProperties(globalSettings->Child("Properties60"), &settings);
  const auto mode = settings.find("TimeMode");
  if (mode == settings.end()) return 0;
  const int timeMode = static_cast<int>(mode->second[0]);
  if (timeMode == 14) {
    const auto custom = settings.find("CustomFrameRate");
    return custom != settings.end() && custom->second[0] > 0 ? custom->second[0]
                                                             : 0;
  }
  return TimeModeRate(timeMode);
}

std::string ObjectName(const std::string& raw) {
  const size_t binary = raw.find(std::string("\0\1", 2));
  if (binary != std::string::npos) return raw.substr(0, binary);
  const size_t ascii = raw.find("::");
  if (ascii != std::string::npos) return raw.substr(ascii + 2);
  return raw;
}

void NoteTransformLimits(const Model& model, std::vector<std::string>* notes) {
  const int inherit = static_cast<int>(model.Number("InheritType", 0));
  if (inherit < 0 || inherit > 2) {
    notes->push_back("model '" + model.name + "' has InheritType " +
                     std::to_string(inherit) +
                     ", which is not known: composed as type 1 (RSrs)");
  }
}

}  // namespace fbx_reference
