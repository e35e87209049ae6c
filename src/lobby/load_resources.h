// LoadResources: warms the resource cache with the pictures a scene is about to need, so the
// first frame that shows them does not stall on reading files.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"

namespace slots {

class LoadResources : public ComponentOf<LoadResources> {
 public:
  // Resource folders (or single pictures), relative to the asset root.
  std::vector<std::string> resourcePath;

  // At creation: every picture under each path, in order, is loaded into the resource
  // cache (resources::LoadAll). The component keeps none of them; missing paths load nothing.
  void Awake() override;
};

}  // namespace slots
