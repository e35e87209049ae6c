/*
 * Decodes a form upload in two steps: MultipartBoundary takes the boundary out of the
 * Content-Type, and DecodeMultipart cuts the body into parts at it. Both read key=value pairs
 * through Parameter, which returns copies with the quoting already undone. An empty boundary is
 * the first step's refusal and is refused again by the second, so one result can be passed
 * straight to the other. Nothing is kept between calls, and the parts own their bytes, so the body
 * need not outlive them.
 */
#include "server/multipart.h"

#include "server/web_server.h"

namespace slots {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of parameter `key` in "type; a=b; key="v"" (quoted-string escapes honoured);
// nullopt when absent or when a quote is left open.
std::optional<std::string> Parameter(std::string_view header, std::string_view key) {
  size_t i = header.find(';');
  if (i == std::string_view::npos) return std::nullopt;
  const size_t n = header.size();
  auto blank = [&](size_t k) { return header[k] == ' ' || header[k] == '\t'; };
  ++i;
  while (i < n) {
    while (i < n && blank(i)) ++i;
    const size_t nameStart = i;
    while (i < n && header[i] != '=' && header[i] != ';') ++i;
    const std::string_view name = Trim(header.substr(nameStart, i - nameStart));
    std::string value;
    if (i < n && header[i] == '=') {
      ++i;
      while (i < n && blank(i)) ++i;
      if (i < n && header[i] == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          char c = header[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          // A backslash gives way to the byte after it, so "a\"b" yields a"b and the inner quote
          // does not close the string.
          if (c == '\\' && i < n) c = header[i++];
          value += c;
        }
        if (!closed) return std::nullopt;
        while (i < n && header[i] != ';') ++i;
      } else {
        const size_t valueStart = i;
        while (i < n && header[i] != ';') ++i;
        value = std::string(Trim(header.substr(valueStart, i - valueStart)));
      }
    }
    // The first match wins, and a name with no '=' matches with an empty value.
    if (SameName(name, key)) return value;
    if (i < n) ++i;  // the ';'
  }
  return std::nullopt;
}

}  // namespace

std::string MultipartBoundary(std::string_view contentType) {
  if (!SameName(Trim(contentType.substr(0, contentType.find(';'))), "multipart/form-data")) return "";
  std::optional<std::string> boundary = Parameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return "";
  return *boundary;
}

std::optional<std::vector<FormPart>> DecodeMultipart(std::string_view boundary, std::string_view body,
                                                     size_t maxParts) {
  if (boundary.empty()) return std::nullopt;
  const std::string first = "--" + std::string(boundary);
  // The line break before a delimiter belongs to the delimiter, not to the data. The first one has
  // none, as the body starts with it.
  const std::string delimiter = "\r\n" + first;
  if (!body.starts_with(first)) return std::nullopt;
  size_t at = first.size();
  std::vector<FormPart> parts;
  // At the top of each turn `at` stands just past a delimiter: with boundary "x" the body starts
  // "--x", so it is 3, then 5 once the line break is skipped.
  for (;;) {
    std::string_view rest = body.substr(at);
    if (rest.starts_with("--")) return parts;  // the closing delimiter; what follows is ignored
    if (!rest.starts_with("\r\n")) return std::nullopt;
    at += 2;
    // Tested after the closing delimiter, so exactly maxParts parts are still accepted.
    if (parts.size() == maxParts) return std::nullopt;

    const size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos || headEnd - at > 4096) return std::nullopt;
    FormPart part;
    bool named = false;
    std::string_view head = body.substr(at, headEnd - at);
    while (!head.empty()) {
      const size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      // The last header line has no line break here, since the head stops before it; an empty rest
      // ends the loop.
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      std::string_view name = Trim(line.substr(0, colon));
      std::string_view value = Trim(line.substr(colon + 1));
      if (SameName(name, "Content-Disposition")) {
        if (!SameName(Trim(value.substr(0, value.find(';'))), "form-data")) return std::nullopt;
        std::optional<std::string> field = Parameter(value, "name");
        if (!field) return std::nullopt;
        part.name = std::move(*field);
        part.fileName = Parameter(value, "filename").value_or("");
        named = true;
      } else if (SameName(name, "Content-Type")) {
        part.contentType = std::string(value);
      }
    }
    if (!named) return std::nullopt;
    // Past the four bytes of the blank line. A part with no bytes has its delimiter right here and
    // gets empty data.
    const size_t dataStart = headEnd + 4;
    const size_t dataEnd = body.find(delimiter, dataStart);
    if (dataEnd == std::string_view::npos) return std::nullopt;
    part.data = std::string(body.substr(dataStart, dataEnd - dataStart));
    parts.push_back(std::move(part));
    at = dataEnd + delimiter.size();
  }
}

}  // namespace slots
