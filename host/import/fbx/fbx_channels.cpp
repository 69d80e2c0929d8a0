#include "host/import/fbx/fbx_channels.h"

namespace kin::host::fbx {

const Node* ChannelNamed(const Node& parent, std::string_view name) {
  return parent.Child("Channel", name);
}

}  // namespace kin::host::fbx
