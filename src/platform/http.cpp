/*
 * Turns each request into a Transfer shared by the caller and whatever moves the data: one thread
 * running a libcurl multi loop, or the browser's fetch under Emscripten. The WebRequest factories
 * fill the Transfer and call Start, which takes a place in the request's kind and calls Submit.
 * Both builds supply their own Submit and WakeWorker, so the request code after them is common. A
 * transfer ends in Transfer::Finish, which gives the place back and publishes the results through
 * `done`; the getters look at that flag first. gKindMutex is the innermost lock: no other mutex is
 * taken while it is held.
 */
#include "platform/http.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>
#else
#include <curl/curl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/engine.h"
#include "platform/settings.h"

namespace slots {
namespace detail {

// Requests in flight per kind. A transfer takes its place when it starts and gives it back
// when it finishes, on whichever thread that happens.
std::mutex gKindMutex;
// std::less<> lets InFlight look a kind up by string_view without building a string. An entry is
// erased when its count falls to zero, so an absent kind means none in flight.
std::map<std::string, int, std::less<>> gInFlight;  // guarded by gKindMutex

// One request's state, shared by the caller's WebRequest and the worker. The worker fills
// the results and then sets `done` (release); readers look at the results only after seeing
// `done` (acquire), so no lock is needed for them.
struct Transfer {
  // What to do.
  bool isFile = false;
  std::string url;  // http(s) address, or the local path for a file read
  bool post = false;
  std::string body;  // the POST body, kept alive for libcurl
  std::string contentType;
  std::string kind;  // counted in gInFlight while it runs; empty: not counted
  size_t maxReplyBytes = WebRequest::kMaxReplyBytes;
  long connectMs = 0;
  long transferMs = 0;

  // Results.
  std::string reply;
  std::vector<std::pair<std::string, std::string>> replyHeaders;  // of the last reply only
  std::string error;
  long code = 0;
  std::atomic<bool> done{false};

  // Set by the caller's side; the worker drops the transfer when it sees it.
  std::atomic<bool> abandoned{false};

  // Worker-only.
#ifdef __EMSCRIPTEN__
  emscripten_fetch_t* fetch = nullptr;
#else
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // Set by OnReplyData, so that Complete can tell a stop at the size limit from any other write
  // error.
  bool tooLarge = false;
  char curlError[CURL_ERROR_SIZE] = {};
#endif

  // Must run once per transfer, since each call gives back a place. The store to `done` comes
  // last: a reader that sees it finds the results complete and the place already free, so it can
  // start another request of the same kind at once. An empty `failure` means success; otherwise a
  // partly received reply is thrown away, while the status code and headers stay.
  void Finish(std::string failure) {
    error = std::move(failure);
    if (!error.empty()) reply.clear();
    if (!kind.empty()) {
      std::lock_guard lock(gKindMutex);
      auto it = gInFlight.find(kind);
      if (it != gInFlight.end() && --it->second <= 0) gInFlight.erase(it);
    }
    done.store(true, std::memory_order_release);
  }
};

}  // namespace detail

namespace {

using detail::Transfer;

// Reads the whole file in one go on the calling thread, which is the worker's except under
// Emscripten. Every way out calls Finish, so the caller must not finish the transfer again.
void ReadLocalFile(Transfer& t) {
  std::ifstream in(t.url, std::ios::binary);
  if (!in) {
    t.Finish("cannot open " + t.url + ": " + std::strerror(errno));
    return;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 when the size cannot be found, as with a stream that does not seek; this has to
  // be caught before the value is used as an unsigned size.
  if (size < 0 || !in) {
    t.Finish("cannot read " + t.url);
    return;
  }
  if (static_cast<uint64_t>(size) > WebRequest::kMaxReplyBytes) {
    t.Finish("file larger than the reply limit: " + t.url);
    return;
  }
  t.reply.resize(static_cast<size_t>(size));
  in.read(t.reply.data(), size);
  // A file that shrank after its size was taken gives fewer bytes than asked for, and the read
  // fails rather than leaving zero bytes at the end. An empty file passes, with 0 equal to 0.
  if (in.gcount() != size) {
    t.Finish("cannot read " + t.url);
    return;
  }
  t.Finish("");
}

#ifndef __EMSCRIPTEN__
class Worker;

// The worker is created on first use and destroyed with the other statics at exit. These
// plain globals (constant-initialised, never destroyed) let late callers find out that it
// is gone instead of touching a destroyed object.
std::mutex gWorkerMutex;
Worker* gWorker = nullptr;  // guarded by gWorkerMutex
bool gWorkerGone = false;   // guarded by gWorkerMutex

size_t OnReplyData(char* data, size_t size, size_t count, void* context) {
  auto* t = static_cast<Transfer*>(context);
  size_t n = size * count;
  // A reply may fill the limit exactly. With a limit of 65536 and 65000 bytes held, a piece of 536
  // is kept, while one of 600 would make 65600 and stops the transfer.
  if (t->reply.size() + n > t->maxReplyBytes) {
    t->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  t->reply.append(data, n);
  return n;
}

// One header line of a reply. A status line starts a new reply (a redirect's or a 100
// Continue), whose headers replace the ones before.
size_t OnReplyHeader(char* data, size_t size, size_t count, void* context) {
  auto* t = static_cast<Transfer*>(context);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // The blank line that ends the headers has no colon, so it falls through both branches and is
  // ignored. At most 256 headers are kept, which bounds the memory a long header block can take.
  if (line.starts_with("HTTP/")) {
    t->replyHeaders.clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos && t->replyHeaders.size() < 256) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->replyHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  // The full length is returned even for a line that was skipped, because libcurl treats any other
  // count as an error and ends the transfer.
  return n;
}

#endif

#ifdef __EMSCRIPTEN__
// The browser's form of the worker: the page's fetch, on the one thread, its callbacks run by
// the browser between frames. A local file is read at once.
std::vector<std::shared_ptr<Transfer>> gActive;  // fetches in flight

void Complete(emscripten_fetch_t* fetch) {
  auto* raw = static_cast<Transfer*>(fetch->userData);
  auto it = std::find_if(gActive.begin(), gActive.end(), [&](const auto& t) { return t.get() == raw; });
  // Closing an unfinished fetch can run its onerror callback. WakeWorker removes the transfer from
  // gActive before closing, so such a call finds nothing and leaves here, and Finish is not run
  // twice. `raw` is only compared until the search has found its owner.
  if (it == gActive.end()) return;
  std::shared_ptr<Transfer> t = std::move(*it);
  gActive.erase(it);
  t->code = fetch->status;
  std::string failure;
  if (fetch->status == 0) {
    failure = "no connection to the server";
  } else if (fetch->numBytes > t->maxReplyBytes) {
    failure = "reply larger than the limit of " + std::to_string(t->maxReplyBytes) + " bytes";
  } else if (fetch->status >= 300 && fetch->status < 400) {
    failure = "HTTP error " + std::to_string(fetch->status) + " (redirects are not followed)";
  } else if (fetch->status >= 400) {
    failure = "HTTP error " + std::to_string(fetch->status);
  } else {
    t->reply.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    std::string headers(emscripten_fetch_get_response_headers_length(fetch) + 1, '\0');
    headers.resize(emscripten_fetch_get_response_headers(fetch, headers.data(), headers.size()));
    // Takes one line per turn. For "a:1\nb:2" (7 characters) `to` is 3 and `from` becomes 4; then
    // no newline is found, `to` is capped at 7, `from` becomes 8 and the loop ends.
    for (size_t from = 0; from < headers.size() && t->replyHeaders.size() < 256;) {
      const size_t to = std::min(headers.find('\n', from), headers.size());
      std::string_view line(headers.data() + from, to - from);
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        t->replyHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
      }
      from = to + 1;
    }
  }
  t->fetch = nullptr;
  // Closing frees the fetch with its data and headers, so this comes after the reply and headers
  // have been copied out.
  emscripten_fetch_close(fetch);
  t->Finish(std::move(failure));
  WakeMainLoop();
}

void Submit(std::shared_ptr<Transfer> t) {
  if (t->isFile) {
    ReadLocalFile(*t);
    return;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, t->post ? "POST" : "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(t->transferMs);
  const char* headers[] = {"Content-Type", t->contentType.c_str(), nullptr};
  if (t->post) {
    attr.requestHeaders = headers;
    // The fetch uses this memory while it runs. The body belongs to the Transfer, which gActive
    // keeps alive even when the caller drops its request.
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
  }
  attr.userData = t.get();
  attr.onsuccess = Complete;
  attr.onerror = Complete;
  // Listed before the fetch starts, because Complete ignores a transfer that it cannot find in
  // gActive.
  gActive.push_back(t);
  t->fetch = emscripten_fetch(&attr, t->url.c_str());
}

// Aborts the fetches whose requests were dropped or aborted.
void WakeWorker() {
  for (auto it = gActive.begin(); it != gActive.end();) {
    std::shared_ptr<Transfer> t = *it;
    if (!t->abandoned.load()) {
      ++it;
      continue;
    }
    // Removed before the close below, so that a callback run by the close finds no transfer. The
    // local `t` keeps it alive until Finish.
    it = gActive.erase(it);
    if (t->fetch) emscripten_fetch_close(t->fetch);
    t->fetch = nullptr;
    t->Finish("aborted");
  }
}
#else
// Owns the libcurl multi handle and the thread that drives it. Other threads only queue a transfer
// or set its `abandoned` flag and then wake the loop; starting, ending and releasing libcurl
// handles all happen on the worker thread, so active_ needs no lock.
class Worker {
 public:
  Worker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // Beyond these, transfers wait for a connection instead of opening one; idle connections
    // kept for reuse stay few.
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(WebRequest::kMaxConnections));
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 4L);
    // Started last, in the body: Run uses multi_ at once, and also mutex_ and the lists, which are
    // declared after thread_ and would not yet exist if the thread were started in the initialiser
    // list.
    thread_ = std::thread([this] { Run(); });
  }

  // The order matters. Clearing gWorker first makes later submissions fail and later wake-ups do
  // nothing; then the loop is told to stop and woken, so that it does not sit out its poll. The
  // multi handle is cleaned up only after the join, because Run still removes its transfers from
  // it on the way out.
  ~Worker() {
    {
      std::lock_guard lock(gWorkerMutex);
      gWorker = nullptr;
      gWorkerGone = true;
    }
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
  }

  void Submit(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }

  void Wake() { curl_multi_wakeup(multi_); }

 private:
  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        // Leaves before taking the queue, so transfers that have not started stay in incoming_ and
        // are failed below the loop.
        if (stopping_) break;
        // Taking the whole queue at once keeps the lock short: a thread that submits does not wait
        // for file reads or transfer set-up.
        fresh.swap(incoming_);
      }
      for (auto& t : fresh) {
        // Aborted before it started: it has no libcurl handle and is not in active_, so Finish
        // alone is enough.
        if (t->abandoned.load()) {
          t->Finish("aborted");
        } else if (t->isFile) {
          ReadLocalFile(*t);
        } else {
          Begin(std::move(t));
        }
      }
      // Done before the transfers are driven, so an aborted one moves no more data.
      DropAbandoned();

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      // Complete removes the easy handle from the multi handle, after which `msg` is no longer
      // valid. Both of its fields are therefore read as arguments before the call.
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) Complete(msg->easy_handle, msg->data.result);
      }
      // Sleeps until a socket is ready, a libcurl timer is due, a wake-up comes or one second
      // passes. A wake-up sent while the loop was busy is not lost: it makes this call return at
      // once.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }

    // Shutting down: abort what is in flight and fail what never started.
    for (auto& t : active_) End(*t, "aborted: the program is closing");
    active_.clear();
    // Nothing can be queued after this point: stopping_ is set only after gWorker was cleared
    // under gWorkerMutex, which the free Submit holds while it queues.
    std::lock_guard lock(mutex_);
    for (auto& t : incoming_) t->Finish("aborted: the program is closing");
    incoming_.clear();
  }

  // Sets up an easy handle and joins it to the multi handle; Run then drives it. The handle keeps
  // pointers into the Transfer (context, error buffer, body), so the Transfer must stay at its
  // address and alive until End, which active_ ensures.
  void Begin(std::shared_ptr<Transfer> t) {
    CURL* easy = curl_easy_init();
    if (!easy) {
      t->Finish("cannot start a transfer");
      return;
    }
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnReplyData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnReplyHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->curlError);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, t->connectMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, t->transferMs);
    // A declared length over the limit fails before any of the body is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxReplyBytes));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "slots/1.0");
    if (t->post) {
      // No "Expect: 100-continue" round trip: the bodies are small and some servers stall on it.
      t->headers = curl_slist_append(t->headers, "Expect:");
      t->headers = curl_slist_append(t->headers, ("Content-Type: " + t->contentType).c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
      // The length is given because the body may hold zero bytes, where libcurl would otherwise
      // stop counting. libcurl does not copy what POSTFIELDS points at, so `body` must not change
      // during the transfer.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
    }
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
      // The transfer is not in active_ yet, so End is called directly; the parameter `t` keeps it
      // alive until the return.
      End(*t, "cannot start a transfer");
      return;
    }
    active_.push_back(std::move(t));
  }

  // Releases the transfer's libcurl handles and finishes it with `failure` (empty: success).
  void End(Transfer& t, std::string failure) {
    // The handle leaves the multi handle before it is destroyed, as libcurl requires, and the
    // header list is freed only after the handle that refers to it. Finish comes last, once the
    // worker has let go of everything.
    if (t.easy) {
      curl_multi_remove_handle(multi_, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
    t.Finish(std::move(failure));
  }

  // Works out the outcome, the most specific cause first. The size limit is tested before the
  // general error, since stopping in OnReplyData shows up as a plain write error. A status from
  // 300 up is a failure although libcurl reports success: 302 gives "HTTP error 302 (redirects are
  // not followed)".
  void Complete(CURL* easy, CURLcode result) {
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      Transfer& t = **it;
      if (t.easy != easy) continue;
      // Read while the handle still exists, and before failures are sorted out, so that a failed
      // request can also report its status.
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.code);
      std::string failure;
      if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        failure = "reply larger than the limit of " + std::to_string(t.maxReplyBytes) + " bytes";
      } else if (result != CURLE_OK) {
        failure = curl_easy_strerror(result);
        if (t.curlError[0] != '\0') failure += std::string(": ") + t.curlError;
      } else if (t.code >= 300 && t.code < 400) {
        failure = "HTTP error " + std::to_string(t.code) + " (redirects are not followed)";
      } else if (t.code >= 400) {
        failure = "HTTP error " + std::to_string(t.code);
      }
      // `t` refers to the object this list entry owns. If the caller has dropped its request, this
      // may be the last reference, and erasing without it would destroy the Transfer before End
      // uses it.
      std::shared_ptr<Transfer> keep = std::move(*it);
      active_.erase(it);
      End(t, std::move(failure));
      return;
    }
  }

  void DropAbandoned() {
    for (auto it = active_.begin(); it != active_.end();) {
      if ((*it)->abandoned.load()) {
        // End runs while the list still owns the transfer; the erase after it may destroy it.
        End(**it, "aborted");
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Between the constructor and the join it is used by the worker thread alone, except for
  // curl_multi_wakeup, which libcurl allows from any thread.
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;                            // guarded by mutex_
  std::vector<std::shared_ptr<Transfer>> incoming_;  // guarded by mutex_
  std::vector<std::shared_ptr<Transfer>> active_;    // worker thread only
};

// Hands the transfer to the worker, or fails it when the program is already closing.
void Submit(std::shared_ptr<Transfer> t) {
  // Held until the transfer is queued, so the worker cannot begin its destruction between the
  // check and the use. It also covers the creation of the worker below.
  std::lock_guard lock(gWorkerMutex);
  if (gWorkerGone) {
    t->Finish("aborted: the program is closing");
    return;
  }
  if (!gWorker) {
    static Worker worker;
    gWorker = &worker;
  }
  gWorker->Submit(std::move(t));
}

// With no worker yet, or none left, there is nothing running to abort and the call does nothing.
void WakeWorker() {
  std::lock_guard lock(gWorkerMutex);
  if (gWorker) gWorker->Wake();
}

#endif  // __EMSCRIPTEN__

// Adds 24 hex digits to the fixed prefix: four from the low 16 bits of each of six random numbers,
// lowest digit first, so low bits 0x1a2b give "b2a1". The mutex is there because callers on
// several threads share one random_device.
std::string RandomBoundary() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  static const char kHex[] = "0123456789abcdef";
  std::string b = "----slotsFormBoundary";
  for (int i = 0; i < 6; ++i) {
    uint32_t r = device();
    for (int k = 0; k < 4; ++k) b += kHex[(r >> (4 * k)) & 15];
  }
  return b;
}

// Names and file names in a part header, escaped as browsers do.
std::string QuotedPartName(std::string_view name) {
  // A raw quote would end the quoted value early, and a raw line break would end the header line:
  // a"b becomes a%22b.
  std::string out;
  for (char c : name) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// Each part is a delimiter line, its headers, a blank line and the content. The CRLF before the
// next delimiter belongs to the delimiter, so a value reaches the server without an added line
// break. The closing delimiter has two more dashes. `boundary` must not occur in the content,
// which PostMultipart checks first.
std::string MultipartBody(const WebRequest::Fields& fields, const WebRequest::FilePart& file,
                          const std::string& boundary) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + QuotedPartName(name) + "\"\r\n\r\n";
    body += value;
    body += "\r\n";
  }
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + QuotedPartName(file.fieldName) + "\"; filename=\"" +
          QuotedPartName(file.fileName) + "\"\r\n";
  body += "Content-Type: " + (file.contentType.empty() ? std::string("application/octet-stream") : file.contentType) +
          "\r\n\r\n";
  body.append(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

bool BoundaryOccurs(const std::string& boundary, const WebRequest::Fields& fields, const WebRequest::FilePart& file) {
  for (const auto& [name, value] : fields) {
    if (name.find(boundary) != std::string::npos || value.find(boundary) != std::string::npos) return true;
  }
  std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  return bytes.find(boundary) != std::string_view::npos || file.fieldName.find(boundary) != std::string::npos ||
         file.fileName.find(boundary) != std::string::npos;
}

// Gives 0 to 15, or -1 for a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///a/b" and "file://localhost/a/b" give "/a/b" (percent-escapes decoded); a plain
// path is returned as it is. Returns false for a file URL naming another machine.
bool LocalPathOf(std::string_view target, std::string* path) {
  constexpr std::string_view kScheme = "file://";
  if (target.size() < kScheme.size() || !std::equal(kScheme.begin(), kScheme.end(), target.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
      })) {
    *path = std::string(target);
    return true;
  }
  std::string_view rest = target.substr(kScheme.size());
  size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return false;
  if (slash == std::string_view::npos) return false;
  std::string_view encoded = rest.substr(slash);
  path->clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded: "%20" gives 2 * 16 + 0 = 32, a space.
    // Anything else, such as "%zz" or a "%2" at the very end, stays as it is.
    if (encoded[i] == '%' && i + 2 < encoded.size() && HexValue(encoded[i + 1]) >= 0 && HexValue(encoded[i + 2]) >= 0) {
      *path += static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
      i += 2;
    } else {
      *path += encoded[i];
    }
  }
  return true;
}

}  // namespace

std::string EncodeForm(const WebRequest::Fields& fields) {
  static const char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view text) {
    // The bytes are taken as unsigned, so that one of 0x80 or more gives table indexes from 0 to
    // 15. The byte 0xC3 becomes "%C3", and "a b&c" becomes "a+b%26c".
    for (unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
          c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    // Testing the body is enough to find the first field, since even an empty name and value leave
    // a '=' behind.
    if (!body.empty()) body += '&';
    encode(body, name);
    body += '=';
    encode(body, value);
  }
  return body;
}

// Public so that std::make_shared can call it, while the type of its argument is private to the
// class.
WebRequest::WebRequest(PassKey) {}

// The worker holds its own reference to the Transfer, so it can finish the abort after this object
// is gone.
WebRequest::~WebRequest() {
  if (transfer_ && !transfer_->done.load(std::memory_order_acquire)) Abort();
}

namespace {

long Milliseconds(double seconds) {
  // Written this way round so that NaN is caught as well as zero and negative values; all give 1
  // ms. Below, 2.5 gives 2500, 0.0004 is raised from 0 to 1, and a day or more is held at
  // 86400000, which keeps the conversion to long in range.
  if (!(seconds > 0)) return 1;  // 0 would mean "no time-out" to libcurl
  return seconds >= 86400 ? 86400000L : std::max(1L, static_cast<long>(seconds * 1000));
}

int StoredSeconds(const Settings& store, std::string_view key, double def) {
  // An absent key reads as 0, which is outside 1..600, so it takes the same way to the default as
  // a stored 601.
  const int32_t v = store.GetInt(key, 0);
  return v >= 1 && v <= 600 ? v : static_cast<int>(def);
}

}  // namespace

// Both time-outs in `base` are replaced, also when nothing is stored: a connectSeconds of 5
// becomes the default 10, not 5.
WebRequest::Limits WebRequest::WithStoredTimeouts(Limits base, const Settings& store) {
  base.connectSeconds = StoredSeconds(store, kConnectSecondsKey, kDefaultConnectSeconds);
  base.transferSeconds = StoredSeconds(store, kTransferSecondsKey, kDefaultTransferSeconds);
  return base;
}

int WebRequest::InFlight(std::string_view kind) {
  const std::string_view name = kind.empty() ? "other" : kind;
  std::lock_guard lock(detail::gKindMutex);
  auto it = detail::gInFlight.find(name);
  return it == detail::gInFlight.end() ? 0 : it->second;
}

// Only a snapshot: another thread may take the last place before the caller starts its request.
// Start checks again under the lock. A cap below 1 counts as 1.
bool WebRequest::HasRoom(std::string_view kind, int maxInFlight) { return InFlight(kind) < std::max(1, maxInFlight); }

// Returns a request in every case; a refused one is already done and failed. Null `limits` is the
// file read, which is neither counted nor given time-outs.
std::shared_ptr<WebRequest> WebRequest::Start(std::shared_ptr<Transfer> transfer, const Limits* limits) {
  auto request = std::make_shared<WebRequest>(PassKey{});
  request->transfer_ = transfer;
  if (limits) {
    const std::string kind = limits->kind.empty() ? "other" : limits->kind;
    transfer->maxReplyBytes = std::min(limits->maxReplyBytes, kMaxReplyBytes);
    transfer->connectMs = Milliseconds(limits->connectSeconds);
    transfer->transferMs = Milliseconds(limits->transferSeconds);
    // One lock covers the check and the increment, so two threads cannot both take the last place.
    // It is released before Submit, where the transfer may finish at once and Finish needs the
    // same mutex.
    std::lock_guard lock(detail::gKindMutex);
    int& inFlight = detail::gInFlight[kind];
    if (inFlight >= std::max(1, limits->maxInFlight)) {
      // Finish runs here with gKindMutex held, which works only because transfer->kind is still
      // empty. Set any earlier, it would make Finish lock the mutex again and give back a place
      // that was never taken.
      transfer->Finish("too many " + kind + " requests in flight");
      return request;
    }
    ++inFlight;
    transfer->kind = kind;
  }
  Submit(std::move(transfer));
  return request;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string_view url, const Fields& fields, const Limits& limits) {
  auto t = std::make_shared<Transfer>();
  t->url = std::string(url);
  t->post = true;
  t->contentType = "application/x-www-form-urlencoded";
  t->body = EncodeForm(fields);
  return Start(std::move(t), &limits);
}

std::shared_ptr<WebRequest> WebRequest::PostMultipart(std::string_view url, const Fields& fields, const FilePart& file,
                                                      const Limits& limits) {
  auto t = std::make_shared<Transfer>();
  t->url = std::string(url);
  t->post = true;
  std::string boundary = RandomBoundary();
  while (BoundaryOccurs(boundary, fields, file)) boundary = RandomBoundary();
  t->contentType = "multipart/form-data; boundary=" + boundary;
  t->body = MultipartBody(fields, file, boundary);
  return Start(std::move(t), &limits);
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string_view url, const Limits& limits) {
  auto t = std::make_shared<Transfer>();
  t->url = std::string(url);
  return Start(std::move(t), &limits);
}

std::shared_ptr<WebRequest> WebRequest::GetFile(std::string_view pathOrFileUrl) {
  auto t = std::make_shared<Transfer>();
  t->isFile = true;
  if (!LocalPathOf(pathOrFileUrl, &t->url)) {
    // A refused address does not reach the worker: the request is finished before the caller gets
    // it.
    auto request = std::make_shared<WebRequest>(PassKey{});
    t->Finish("not a file on this machine: " + std::string(pathOrFileUrl));
    request->transfer_ = std::move(t);
    return request;
  }
  return Start(std::move(t), nullptr);
}

bool WebRequest::isDone() const { return transfer_->done.load(std::memory_order_acquire); }

const std::string& WebRequest::text() const {
  static const std::string kEmpty;
  // Until `done` is seen the worker may still be appending to the reply, so the caller gets a
  // separate empty string instead.
  return isDone() ? transfer_->reply : kEmpty;
}

std::span<const uint8_t> WebRequest::bytes() const {
  const std::string& reply = text();
  return {reinterpret_cast<const uint8_t*>(reply.data()), reply.size()};
}

const std::string& WebRequest::error() const {
  static const std::string kEmpty;
  return isDone() ? transfer_->error : kEmpty;
}

long WebRequest::responseCode() const { return isDone() ? transfer_->code : 0; }

std::string WebRequest::responseHeader(std::string_view name) const {
  if (!isDone()) return "";
  for (const auto& [key, value] : transfer_->replyHeaders) {
    // The sizes are compared first because std::equal reads as many characters from `name` as
    // `key` has.
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return "";
}

PictureResult WebRequest::picture() const {
  if (!isDone()) return {{}, "the request has not finished"};
  if (!transfer_->error.empty()) return {{}, transfer_->error};
  return DecodePicture(bytes());
}

void WebRequest::Abort() {
  // The flag is set before the wake-up, so the pass that follows sees it. A transfer that finishes
  // first keeps its result, since it has then left the list that is searched for abandoned ones.
  transfer_->abandoned.store(true);
  WakeWorker();
}

}  // namespace slots
