// Reading "multipart/form-data" bodies (the avatar upload): the parts, in order, with their
// names, file names and bytes. Strict: a body that does not follow the format is refused as
// a whole rather than read in part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slots {

struct FormPart {
  std::string name;         // the "name" of its Content-Disposition
  std::string fileName;     // its "filename", "" when it has none
  std::string contentType;  // "" when it has none
  std::string data;         // the bytes, as sent
};

// The boundary of a "multipart/form-data; boundary=..." content type (quoted or not), or ""
// when the type is another one or the boundary is missing or longer than 70 bytes.
std::string MultipartBoundary(std::string_view contentType);

// The parts of a body with that boundary. nullopt when the body does not start with the
// first delimiter, a part's header is broken or longer than 4 KiB, there are more than
// maxParts parts, or the closing delimiter is missing.
std::optional<std::vector<FormPart>> DecodeMultipart(std::string_view boundary, std::string_view body,
                                                     size_t maxParts = 16);

}  // namespace slots
