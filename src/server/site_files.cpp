/*
 * Loads a directory of web files into memory once and answers requests from that copy. Open does
 * the costly work up front, working out each file's type, ETag and, where it pays, gzip form, and
 * stores them under the path a browser asks for. Serve then only looks up a path and chooses
 * between the stored forms; it is const, and files_ is not changed after Open. A nullopt from
 * Serve leaves the request to the caller.
 */
#include "server/site_files.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace slots {
namespace {

// gzip at the best level; "" when zlib fails.
std::string Gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // Room for the worst case, so the single Z_FINISH call below can end the stream; the string is
  // cut to the written length afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string();
}

// FNV-1a over the bytes, as the quoted hexadecimal ETag.
std::string EtagOf(const std::string& data) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  char text[24];
  // Two quotes, 16 digits and the terminator take 19 of the 24 bytes. The quotes are part of the
  // tag, as Serve compares the request's header with the whole string.
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
  return text;
}

bool TakesGzip(const HttpRequest& request) {
  const std::string accepted = request.header("Accept-Encoding");
  return accepted.find("gzip") != std::string::npos;
}

}  // namespace

std::string_view SiteFiles::TypeOf(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ogg", "audio/ogg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
  };
  // Suffixes are matched with their case, so "a.PNG" falls through to the general type.
  for (const auto& [ext, type] : kTypes)
    if (name.ends_with(ext)) return type;
  return "application/octet-stream";
}

std::unique_ptr<SiteFiles> SiteFiles::Open(const std::filesystem::path& dir, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dir / "index.html", ec))
    return fail("no index.html in " + dir.string() + " (build it with scripts/web)");
  std::unique_ptr<SiteFiles> site(new SiteFiles());
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string rel = std::filesystem::relative(it->path(), dir, ec).generic_string();
    if (ec || rel.empty() || rel.ends_with(".stamp")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Catches a file that did not open. An empty file passes: copying no bytes marks `bytes` as
    // failed, not `in`.
    if (!in) return fail("cannot read " + it->path().string());
    File file;
    file.type = std::string(TypeOf(rel));
    file.plain = bytes.str();
    file.etag = EtagOf(file.plain);
    // Pictures and sounds are compressed already; the rest shrinks.
    if (!rel.ends_with(".ogg") && !rel.ends_with(".png") && !rel.ends_with(".jpg")) {
      std::string gz = Gzip(file.plain);
      // Kept only when it saves more than a tenth: 1000 bytes must shrink below 900. An empty file
      // never qualifies.
      if (!gz.empty() && gz.size() < file.plain.size() - file.plain.size() / 10) file.gzip = std::move(gz);
    }
    site->files_.emplace("/" + rel, std::move(file));
  }
  if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
  return site;
}

std::optional<HttpResponse> SiteFiles::Serve(const HttpRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
  const std::string_view path = request.path == "/" ? std::string_view("/index.html") : request.path;
  const auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  const File& file = it->second;
  HttpResponse response;
  response.contentType = file.type;
  // Set before the ETag test, so a 304 carries them too.
  response.headers = {{"ETag", file.etag},
                      {"Cache-Control", "no-cache"},
                      {"Vary", "Accept-Encoding"},
                      {"X-Content-Type-Options", "nosniff"}};
  if (request.header("If-None-Match") == file.etag) {
    response.status = 304;
    return response;
  }
  const bool gzip = !file.gzip.empty() && TakesGzip(request);
  if (gzip) response.headers.emplace_back("Content-Encoding", "gzip");
  // HEAD gets the same headers as GET, Content-Encoding included, but no body.
  if (request.method == "GET") response.body = gzip ? file.gzip : file.plain;
  return response;
}

}  // namespace slots
