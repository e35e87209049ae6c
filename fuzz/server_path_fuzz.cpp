// Avatar download paths: whatever the path, the server answers 404, 405 or exactly the one
// picture it stored; no other file is ever read. A planted file sits beside the pictures.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/avatar_codec.h"
#include "server/game_server.h"

namespace {

// Built once, on the first input, and reused by every later one; picture holds the only bytes a
// 200 answer may carry.
struct World {
  slots::MemoryStore store;
  std::unique_ptr<slots::GameService> service;
  std::string picture;
  std::filesystem::path dir;

  // The service goes before its folder does. remove_all takes an error code so that a failed
  // clean-up can't throw out of the destructor.
  ~World() {
    service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  World() {
    char folder[] = "/tmp/slots-path-fuzz-XXXXXX";
    // mkdtemp writes the chosen name over the X's, hence the writable array.
    if (!::mkdtemp(folder)) std::abort();
    dir = folder;
    slots::GameServiceDef def;
    def.avatarDir = dir;
    service = std::make_unique<slots::GameService>(def, store);
    std::ofstream(dir / "planted.jpg") << "planted";
    std::filesystem::create_directories(dir / "game");
    std::ofstream(dir / "game" / "planted.jpg") << "planted";
    // The owner uploads a picture through the service itself.
    const std::string jpeg = slots::SolidJpeg(8, 8, 1, 2, 3);
    slots::HttpRequest upload;
    upload.method = "POST";
    upload.path = std::string(slots::kUploadPath);
    upload.headers = {{"Content-Type", "multipart/form-data; boundary=b"}};
    upload.body =
        "--b\r\nContent-Disposition: form-data; name=\"game\"\r\n\r\ngame\r\n"
        "--b\r\nContent-Disposition: form-data; name=\"device\"\r\n\r\nowner\r\n"
        "--b\r\nContent-Disposition: form-data; name=\"fileUpload\"; filename=\"owner.jpg\"\r\n\r\n" +
        jpeg + "\r\n--b--\r\n";
    bool done = false;
    service->Handle(upload, [&](slots::HttpResponse r) { done = r.body == "Done"; });
    service->Flush();
    if (!done) std::abort();
    // The service picks the stored name, so the picture is whichever file isn't the planted one.
    // Its bytes are taken from disk, not from jpeg, since the stored file may differ from the
    // upload.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "game")) {
      if (entry.path().filename() != "planted.jpg") {
        std::ifstream in(entry.path(), std::ios::binary);
        picture.assign(std::istreambuf_iterator<char>(in), {});
      }
    }
    if (picture.empty()) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  slots::HttpRequest get;
  get.method = "GET";
  // Built with an explicit size, so zero bytes inside the input reach the service too.
  get.path = std::string(slots::kAvatarsPath) + std::string(reinterpret_cast<const char*>(data), size);
  int status = 0;
  std::string body;
  world.service->Handle(get, [&](slots::HttpResponse r) {
    status = r.status;
    body = r.sharedBody ? *r.sharedBody : std::move(r.body);
  });
  // With 200 the body must equal picture; otherwise the status must be 404 or 405. A request left
  // unanswered when Handle returns keeps status 0 and aborts too.
  if (status == 200 ? body != world.picture : status != 404 && status != 405) std::abort();
  return 0;
}
