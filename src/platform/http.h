// The HTTP client: form posts, multipart uploads, downloads and local file reads that run in
// the background and are polled from the main thread.
//
// Every call returns at once with a request that is still running; a single worker thread
// (libcurl) moves the data. Poll isDone(); once it is true the results below are final and
// never change. Nothing here ever blocks the caller. There is no retry.
// Dropping the last reference to a request that is still running aborts its transfer.
// At program exit the worker aborts whatever is still in flight and stops, so a hung server
// never keeps the program from ending.
//
// No exchange can use up descriptors or memory, whatever the server does: every transfer has
// a connect time-out and a whole-transfer time-out, a reply size limit of its own use, and
// belongs to a kind with a cap on the transfers in flight (a request that finds its kind full
// fails at once, "too many ... in flight", and costs nothing). At most kMaxConnections
// connections are open at once; transfers beyond that wait inside the worker, their time-outs
// running.
//
// Only http:// and https:// addresses are fetched; redirects are not followed (a 3xx reply is
// a failure); certificates are verified.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/picture.h"

namespace slots {

class Settings;

namespace detail {
struct Transfer;
}

// How one exchange may use the network. The defaults suit a small text exchange; the game's
// exchanges name their kind and set a cap of their own.
struct WebLimits {
  static constexpr double kDefaultConnectSeconds = 10;
  static constexpr double kDefaultTransferSeconds = 30;
  // A request starts only while fewer than maxInFlight (>= 1) requests of its kind are in
  // flight; otherwise it is done at once and failed. An empty kind is "other".
  std::string kind = "other";
  int maxInFlight = 64;
  size_t maxReplyBytes = 64u << 10;                  // bytes, at most WebRequest::kMaxReplyBytes; a longer reply fails
  double connectSeconds = kDefaultConnectSeconds;    // from the start to a connection
  double transferSeconds = kDefaultTransferSeconds;  // from the start to the last byte
};

class WebRequest {
  struct PassKey {};

 public:
  // Form fields, sent in this order.
  using Fields = std::vector<std::pair<std::string, std::string>>;

  // The one file part of a multipart post.
  struct FilePart {
    std::string fieldName;
    std::string fileName;
    std::string contentType;
    std::vector<uint8_t> bytes;
  };

  // The largest reply any use may ask for, and the connections open at once.
  static constexpr size_t kMaxReplyBytes = 64u << 20;
  static constexpr int kMaxConnections = 16;

  // How one exchange may use the network (see WebLimits).
  using Limits = WebLimits;
  static constexpr double kDefaultConnectSeconds = WebLimits::kDefaultConnectSeconds;
  static constexpr double kDefaultTransferSeconds = WebLimits::kDefaultTransferSeconds;
  // Settings keys of the two time-outs, in whole seconds; a value outside 1..600 or absent
  // gives the default.
  static constexpr std::string_view kConnectSecondsKey = "connectSeconds";
  static constexpr std::string_view kTransferSecondsKey = "transferSeconds";
  // `base` with the time-outs that `store` holds.
  static Limits WithStoredTimeouts(Limits base, const Settings& store);

  // Requests of `kind` started and not yet done (any thread).
  static int InFlight(std::string_view kind);
  // True when a request of `kind` would start now rather than fail for a full kind.
  static bool HasRoom(std::string_view kind, int maxInFlight);

  // POST with body "application/x-www-form-urlencoded" (see EncodeForm).
  static std::shared_ptr<WebRequest> PostForm(std::string_view url, const Fields& fields, const Limits& limits = {});
  // POST with body "multipart/form-data": the text fields in order, then the file part.
  // Text values are sent byte for byte; in names, '"', CR and LF are sent as %22, %0D, %0A.
  static std::shared_ptr<WebRequest> PostMultipart(std::string_view url, const Fields& fields, const FilePart& file,
                                                   const Limits& limits = {});
  static std::shared_ptr<WebRequest> Get(std::string_view url, const Limits& limits = {});
  // Reads a local file: a plain path, or a "file://" URL on this machine ("file:///a/b",
  // "file://localhost/a/b", percent-escapes decoded). Read by the worker, not the caller;
  // a file up to kMaxReplyBytes, not counted in any kind.
  static std::shared_ptr<WebRequest> GetFile(std::string_view pathOrFileUrl);

  explicit WebRequest(PassKey);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // True once the request has finished, with success or failure.
  bool isDone() const;
  // The reply body: empty until done and on failure. Valid as long as the request lives.
  const std::string& text() const;
  std::span<const uint8_t> bytes() const;
  // Empty while running and on success; otherwise why it failed. An HTTP status of 300 or
  // more is a failure ("HTTP error 404", "HTTP error 302 (redirects are not followed)").
  const std::string& error() const;
  // The last HTTP status received; 0 when none came (not done, no connection, local files).
  long responseCode() const;
  // The value of the last reply's first header of that name (case-insensitive, surrounding
  // blanks dropped); "" while running, when absent, and for local files. Kept on failure
  // too, so an error reply's headers can be read.
  std::string responseHeader(std::string_view name) const;
  // The reply decoded as a PNG or JPEG picture; the request's error when it failed.
  // Decodes on every call (on the caller's thread).
  PictureResult picture() const;

  // Stops the transfer if it is still running: soon after, it is done and failed ("aborted").
  void Abort();

 private:
  static std::shared_ptr<WebRequest> Start(std::shared_ptr<detail::Transfer> transfer, const Limits* limits);

  std::shared_ptr<detail::Transfer> transfer_;
};

// Form fields as a browser encodes them: name=value pairs joined by '&'; ASCII letters, digits
// and "*-._" stay, space becomes '+', every other byte becomes %XX (uppercase hex).
std::string EncodeForm(const WebRequest::Fields& fields);

}  // namespace slots
