/*
 * Preloads pictures at creation; an empty path list loads nothing.
 */
#include "lobby/load_resources.h"

#include "platform/resources.h"

namespace slots {

void LoadResources::Awake() {
  for (const std::string& path : resourcePath) resources::LoadAll(path);
}

}  // namespace slots
