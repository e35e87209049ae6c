// Pictures decoded ahead of their first draw. At launch the window's first scene is built on
// a worker while the display connection and the window come up on the main thread (opening
// the display reads the input method's compose table: tens of milliseconds); the pictures its
// first frame shows are decoded meanwhile, and the texture cache takes them from here rather
// than decoding them again.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace slots {
class Scene;
}

namespace slots::sdl {

// The picture files the scene's first frame draws: the Images of its canvases that show
// (hidden panels and what is under them skipped, as drawing does) and its world sprites, in
// drawing order, each once. Reads the scene and the resources only: the thread that owns them.
std::vector<std::string> ScenePictureFiles(Scene& scene);
// Starts decoding these files on up to four threads, the largest first; returns at once.
void PrefetchPictures(const std::vector<std::string>& files);
// The picture of this file (ARGB8888 when it could be converted), when it was prefetched
// (waiting for it while its decoding is under way), handed out once; null when it was not.
// Any thread.
SDL_Surface* TakePrefetched(const std::string& file);
// Files prefetched and not yet taken.
size_t PrefetchedLeft();
// Frees the pictures never taken (once the workers are done).
void DropPrefetched();

}  // namespace slots::sdl
