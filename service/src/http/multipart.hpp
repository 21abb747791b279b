// multipart/form-data request bodies (RFC 7578), as browsers send file uploads. Parts refer
// into the request body, so the request must outlive them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace halvora::service {

struct FormPart {
  std::string name;
  std::optional<std::string> fileName;  // present for file fields
  std::string contentType;              // as declared by the sender, lower case, no parameters
  std::string_view data;
};

// The parts of a multipart/form-data body; throws ApiError 400 for any other body or a
// malformed one.
std::vector<FormPart> parseMultipart(const Request& request);

// Requests that carry a file (report uploads, voice recordings) and may exceed the ordinary
// body limit.
bool uploadTarget(std::string_view method, std::string_view target);

// The first part of that name, if any.
const FormPart* findPart(const std::vector<FormPart>& parts, std::string_view name);

}  // namespace halvora::service
