#include "host/import/fbx/fbx_global_settings.h"

#include <cmath>
#include <cstdlib>

#include "host/import/fbx/fbx_properties.h"

namespace kin::host::fbx {
namespace {

// The node holding the settings: top level (7.x) or among the objects
// (6.x).
const Node* SettingsNode(const Document& document) {
  if (const Node* top = document.root().Child("GlobalSettings")) return top;
  if (const Node* objects = document.root().Child("Objects")) {
    return objects->Child("GlobalSettings");
  }
  return nullptr;
}

std::optional<SignedAxis> AxisOf(const PropertyTable& table, const char* axis,
                                 const char* sign) {
  const PropertyEntry* index = table.Find(axis);
  const PropertyEntry* direction = table.Find(sign);
  if (index == nullptr || direction == nullptr) return std::nullopt;
  const std::optional<int64_t> i = EntryInteger(*index, 0);
  const std::optional<int64_t> s = EntryInteger(*direction, 0);
  if (!i || !s || *i < 0 || *i > 2 || (*s != 1 && *s != -1)) {
    return std::nullopt;
  }
  return SignedAxis{static_cast<int>(*i), static_cast<int>(*s)};
}

// 6.x files without global settings: Version5 { Settings { FrameRate: "30"
// } }; 5.x files: Settings { FrameRate: "30" } at the top level.
std::optional<double> Version5FrameRate(const Document& document) {
  const Node* settings = nullptr;
  if (IsFlatVersion(document.version())) {
    settings = document.root().Child("Settings");
  } else if (const Node* version5 = document.root().Child("Version5")) {
    settings = version5->Child("Settings");
  }
  const Node* rate =
      settings != nullptr ? settings->Child("FrameRate") : nullptr;
  const Value* value = rate != nullptr ? rate->value(0) : nullptr;
  if (value == nullptr) return std::nullopt;
  double fps = 0;
  if (value->IsNumber()) {
    fps = value->AsDouble();
  } else if (value->type() == Value::Type::kString) {
    const std::string text(value->AsText());
    char* end = nullptr;
    fps = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return std::nullopt;
  }
  if (!std::isfinite(fps) || fps <= 0 || fps > 1e6) return std::nullopt;
  return fps;
}

}  // namespace

std::optional<double> FrameRateOfTimeMode(int64_t mode) {
  switch (mode) {
    case 1:
      return 120.0;
    case 2:
      return 100.0;
    case 3:
      return 60.0;
    case 4:
      return 50.0;
    case 5:
      return 48.0;
    case 6:
    case 7:  // 30 drop frame
      return 30.0;
    case 8:  // NTSC drop frame
    case 9:  // NTSC full frame
      return 30000.0 / 1001.0;
    case 10:  // PAL
      return 25.0;
    case 11:
      return 24.0;
    case 12:
      return 1000.0;
    case 13:  // film full frame
      return 24000.0 / 1001.0;
    case 15:
      return 96.0;
    case 16:
      return 72.0;
    case 17:
      return 60000.0 / 1001.0;
    case 18:
      return 120000.0 / 1001.0;
    default:
      return std::nullopt;
  }
}

GlobalSettings ReadGlobalSettings(const Document& document,
                                  std::vector<std::string>* warnings) {
  GlobalSettings settings;
  const Node* node = SettingsNode(document);
  const PropertyTable table =
      node != nullptr ? PropertyTable::Of(*node) : PropertyTable();

  const std::optional<SignedAxis> right =
      AxisOf(table, "CoordAxis", "CoordAxisSign");
  const std::optional<SignedAxis> up = AxisOf(table, "UpAxis", "UpAxisSign");
  const std::optional<SignedAxis> front =
      AxisOf(table, "FrontAxis", "FrontAxisSign");
  if (right && up && front) {
    const Axes axes{*right, *up, *front};
    if (IsValid(axes)) {
      settings.axes = axes;
    } else {
      warnings->push_back(
          "the file's axis settings (CoordAxis, UpAxis, FrontAxis) do not "
          "make a frame: its axes are taken as unknown");
    }
  }

  if (const PropertyEntry* unit = table.Find("UnitScaleFactor")) {
    const std::optional<double> centimetres = EntryNumber(*unit, 0);
    if (centimetres && *centimetres > 0) {
      settings.unitMetres = *centimetres / 100;
    }
  }

  std::optional<int64_t> mode;
  if (const PropertyEntry* entry = table.Find("TimeMode")) {
    mode = EntryInteger(*entry, 0);
  }
  std::optional<double> custom;
  if (const PropertyEntry* entry = table.Find("CustomFrameRate")) {
    custom = EntryNumber(*entry, 0);
    if (custom && (*custom <= 0 || *custom > 1e6)) custom.reset();
  }
  if (mode) settings.frameRate = FrameRateOfTimeMode(*mode);
  if (!settings.frameRate && mode && (*mode == 0 || *mode == 14)) {
    settings.frameRate = custom;
  }
  if (!settings.frameRate && !mode)
    settings.frameRate = Version5FrameRate(document);
  if (!settings.frameRate && mode && *mode != 0) {
    warnings->push_back("the file's time mode " + std::to_string(*mode) +
                        (*mode == 14 ? " (a custom frame rate) comes with no "
                                       "usable CustomFrameRate"
                                     : " is none FBX defines") +
                        ": its frame rate is taken as unknown");
  }

  const PropertyEntry* start = table.Find("TimeSpanStart");
  const PropertyEntry* stop = table.Find("TimeSpanStop");
  if (start != nullptr && stop != nullptr) {
    const std::optional<int64_t> a = EntryInteger(*start, 0);
    const std::optional<int64_t> b = EntryInteger(*stop, 0);
    if (a && b && *b > *a) {
      settings.spanStart = a;
      settings.spanStop = b;
    }
  }
  return settings;
}

}  // namespace kin::host::fbx
