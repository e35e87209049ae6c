/*
 * Decodes picture files on worker threads and holds the surfaces in one process-wide pool until
 * the drawing side asks for them. A scene is first walked for the files it shows, canvases before
 * world sprites; that list then starts the workers. Each file has one entry, guarded by the pool's
 * mutex, which its worker fills and a take waits for and removes. Dropping joins the workers
 * before it frees what is left, since a running worker still writes to its entry.
 */
#include "platform/sdl/picture_prefetch.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/resources.h"
#include "platform/sdl/front_end_local.h"

namespace slots::sdl {
namespace {

class Pool {
 public:
  // Joining comes first: workers use the members through `this`, and destroying a thread that is
  // still joinable ends the process.
  ~Pool() {
    Join();
    Drop();
  }

  void Start(const std::vector<std::string>& files) {
    std::vector<std::pair<std::uintmax_t, std::string>> bySize;
    {
      std::lock_guard lock(m_);
      for (const std::string& f : files) {
        if (entries_.contains(f)) continue;
        // The entry exists before any worker starts, so a take of a file still in the queue waits
        // instead of finding nothing.
        entries_.emplace(f, Entry{});
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(f, ec);
        // A file whose size cannot be read counts as 0 and sorts last; it is still tried.
        bySize.emplace_back(ec ? 0 : size, f);
      }
    }
    if (bySize.empty()) return;
    // SDL_image sets its decoders up on first use, unguarded: once here, not in every worker.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    // The frame waits for the last picture: the largest start first.
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Shared ownership, because the workers go on using the queue and the counter after this call
    // has returned.
    auto queue = std::make_shared<std::vector<std::string>>();
    for (auto& [size, f] : bySize) queue->push_back(std::move(f));
    auto next = std::make_shared<std::atomic<size_t>>(0);
    // hardware_concurrency may report 0, hence the lower bound of 1. With 8 cores and 2 files the
    // clamp gives 4 and the minimum 2 threads.
    const size_t threads = std::min<size_t>(queue->size(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::lock_guard lock(m_);
    for (size_t k = 0; k < threads; ++k) {
      workers_.emplace_back([this, queue, next] {
        for (size_t i; (i = next->fetch_add(1)) < queue->size();) {
          const std::string& file = (*queue)[i];
          SDL_Surface* s = IMG_Load(file.c_str());
          if (!s) std::fprintf(stderr, "sdl: cannot load \"%s\": %s\n", file.c_str(), IMG_GetError());
          // Drawing converts every picture to ARGB; from a PNG's RGB or RGBA that takes longer
          // than the plain copy it is from ARGB, so it is done here, off the first frame.
          if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
            if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0)) {
              SDL_FreeSurface(s);
              s = argb;
            }
          }
          std::lock_guard done(m_);
          Entry& e = entries_[file];
          e.surface = s;
          // Set after a failed load too, with a null surface; otherwise a take of that file would
          // wait forever.
          e.done = true;
          cv_.notify_all();
        }
      });
    }
  }

  // Erasing the entry hands the surface to the caller, who must free it. Null also means that the
  // decoding failed.
  SDL_Surface* Take(const std::string& file) {
    std::unique_lock lock(m_);
    auto it = entries_.find(file);
    if (it == entries_.end()) return nullptr;
    cv_.wait(lock, [&] { return it->second.done; });
    SDL_Surface* s = it->second.surface;
    entries_.erase(it);
    return s;
  }

  // Counts entries still being decoded and those that failed, not only finished pictures.
  size_t Left() {
    std::lock_guard lock(m_);
    return entries_.size();
  }

  void Join() {
    std::vector<std::thread> workers;
    {
      // The threads are swapped out under the lock but joined outside it: a worker needs the mutex
      // to store its result, so joining while holding it would deadlock.
      std::lock_guard lock(m_);
      workers.swap(workers_);
    }
    for (std::thread& t : workers) t.join();
  }

  void Drop() {
    std::lock_guard lock(m_);
    for (auto& [file, e] : entries_)
      if (e.surface) SDL_FreeSurface(e.surface);
    entries_.clear();
  }

 private:
  struct Entry {
    SDL_Surface* surface = nullptr;
    bool done = false;
  };
  std::mutex m_;
  std::condition_variable cv_;
  std::unordered_map<std::string, Entry> entries_;
  std::vector<std::thread> workers_;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

void AddFile(const Sprite& sprite, std::unordered_set<std::string>& seen, std::vector<std::string>& out) {
  const SpriteData* d = sprite.get();
  // The path is marked as seen before it is resolved, so one without a file is looked up only
  // once.
  if (!d || d->path.empty() || !seen.insert(d->path).second) return;
  if (auto file = resources::Resolve(d->path, {".png", ".jpg"})) out.push_back(file->string());
}

void WorldSprites(GameObject& o, std::unordered_set<std::string>& seen, std::vector<std::string>& out) {
  // An inactive object hides its whole subtree, while a disabled renderer skips only its own
  // sprite.
  if (!o.activeSelf()) return;
  if (Ref<SpriteRenderer> r = o.GetComponent<SpriteRenderer>(); r && r->enabled()) AddFile(r->sprite, seen, out);
  for (size_t i = 0; i < o.childCount(); ++i)
    if (ObjectRef child = o.GetChild(i)) WorldSprites(*child, seen, out);
}

}  // namespace

std::vector<std::string> ScenePictureFiles(Scene& scene) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  PanelLooks looks;  // a look of its own: the front end's first sees the panels as settled too
  for (GameObject* root : CanvasRoots(scene, [](int) { return true; })) {
    WalkCanvas(*root, looks, 0.0, [&](const UiNode& n) {
      if (Ref<Image> image = n.object->GetComponent<Image>(); image && image->enabled())
        AddFile(image->sprite, seen, out);
    });
  }
  for (const ObjectRef& root : scene.roots())
    if (root) WorldSprites(*root, seen, out);
  return out;
}

void PrefetchPictures(const std::vector<std::string>& files) { ThePool().Start(files); }

SDL_Surface* TakePrefetched(const std::string& file) { return ThePool().Take(file); }

size_t PrefetchedLeft() { return ThePool().Left(); }

void DropPrefetched() {
  ThePool().Join();
  ThePool().Drop();
}

}  // namespace slots::sdl
