// The browser decodes pictures on the one thread it has, as the frame first wants them
// (TextureCache): there is nothing to fetch ahead, and these are the desktop's calls doing
// nothing.
#include "platform/sdl/picture_prefetch.h"

namespace slots::sdl {

std::vector<std::string> ScenePictureFiles(Scene&) { return {}; }
void PrefetchPictures(const std::vector<std::string>&) {}
SDL_Surface* TakePrefetched(const std::string&) { return nullptr; }
size_t PrefetchedLeft() { return 0; }
void DropPrefetched() {}

}  // namespace slots::sdl
