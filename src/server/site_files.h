// The web game's files, served beside the game's paths (slots-server --web DIR): the page,
// its script, the .wasm, the asset packs and the sounds of a web build (scripts/web).
//
// Every file under DIR is read once, at the start, into memory (with a gzip form where that is
// smaller): a request never touches the file system, so no path it names can reach a file
// outside DIR. Only GET and HEAD of a file that is there are answered; "/" is index.html; any
// other request goes on to the game's own paths.
//
// Answers carry the file's type, an ETag (If-None-Match gives 304), "Cache-Control: no-cache"
// (a browser keeps the files and asks again each visit: the names carry no version), and the
// gzip form when the browser takes it (Vary: Accept-Encoding).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/web_server.h"

namespace slots {

class SiteFiles {
 public:
  // Reads every file under `dir`; nullptr with the reason in *error when there is no
  // index.html or a file cannot be read.
  static std::unique_ptr<SiteFiles> Open(const std::filesystem::path& dir, std::string* error = nullptr);

  // The answer for a file of the site; nullopt for a request it does not serve.
  std::optional<HttpResponse> Serve(const HttpRequest& request) const;

  // The MIME type served for a file name ("application/octet-stream" when not known).
  static std::string_view TypeOf(std::string_view name);

  size_t fileCount() const { return files_.size(); }

 private:
  struct File {
    std::string type;
    std::string etag;
    std::string plain;
    std::string gzip;  // empty when it would not be smaller
  };
  std::map<std::string, File, std::less<>> files_;  // by path, "/index.html"
};

}  // namespace slots
