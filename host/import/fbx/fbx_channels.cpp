#include "host/import/fbx/fbx_channels.h"

namespace kin::host::fbx {

const Node* ChannelNamed(const Node& parent, std::string_view name) {
  for (const Node& child : parent.children()) {
    if (child.name() != "Channel") continue;
    const Value* value = child.value(0);
    if (value != nullptr && value->type() == Value::Type::kString &&
        value->AsText() == name) {
      return &child;
    }
  }
  return nullptr;
}

}  // namespace kin::host::fbx
