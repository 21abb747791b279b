/*
 * Walks a form-data body from delimiter to delimiter, turning each stretch into a FormPart, and
 * tells from method and path alone whether a request counts as an upload. parseMultipart finds the
 * boundary in the Content-Type header through headerParam, which also reads each part's field and
 * file name. Those names are copied, while data stays a view into request.body. A body that breaks
 * the format throws, so a caller never sees a partial list.
 */
#include "http/multipart.hpp"

#include <cctype>

#include "http/json_body.hpp"

namespace halvora::service {

namespace {

// A form with 32 parts passes; a 33rd is refused before it is stored.
constexpr std::size_t kMaxParts = 32;

std::string lowerTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

[[noreturn]] void malformed() {
  throw ApiError{400, "The upload could not be read. Please try again.", "INVALID_MULTIPART", {}};
}

// The value of `param` in a header value such as `form-data; name="file"; filename="a.pdf"`.
std::optional<std::string> headerParam(std::string_view value, std::string_view param) {
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    auto eq = value.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    // Only the key is lowered, so param must be given in lower case. The value keeps its case,
    // which the boundary needs because it is compared byte by byte.
    auto key = lowerTrim(value.substr(i, eq - i));
    std::size_t j = eq + 1;
    std::string v;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        // A backslash makes the next character literal, so "a\"b" reads as a"b and the inner quote
        // does not end the value.
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v.push_back(value[j++]);
      }
      if (j >= value.size()) return std::nullopt;  // unterminated quote
      ++j;
    } else {
      while (j < value.size() && value[j] != ';') v.push_back(value[j++]);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    }
    if (key == param) return v;
    // The search resumes after the value, so a semicolon inside quotes, as in filename="a;b.pdf",
    // does not start a new parameter.
    i = value.find(';', j);
  }
  return std::nullopt;
}

}  // namespace

std::vector<FormPart> parseMultipart(const Request& request) {
  auto type = request.header("content-type");
  if (!type || lowerTrim(type->substr(0, type->find(';'))) != "multipart/form-data")
    throw ApiError{400, "Send the file as multipart/form-data", "INVALID_MULTIPART", {}};
  auto boundary = headerParam(*type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) malformed();

  std::string_view body = request.body;
  const std::string delimiter = "--" + *boundary;
  // The body must open with the delimiter; text before it is refused.
  if (body.substr(0, delimiter.size()) != delimiter) malformed();
  std::size_t pos = delimiter.size();
  // The line break before a delimiter belongs to it, not to the data. With boundary X, delimiter
  // is 3 characters long and next is 5.
  const std::string next = "\r\n" + delimiter;
  std::vector<FormPart> parts;
  for (;;) {
    // At the top of each pass pos stands just past a delimiter. Whatever follows the closing one
    // is ignored, while a body that ends right here fails both checks and is refused.
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") malformed();
    pos += 2;
    auto headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos) malformed();
    FormPart part;
    bool formData = false;
    std::string_view headers = body.substr(pos, headersEnd - pos);
    while (!headers.empty()) {
      auto eol = headers.find("\r\n");
      auto line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) malformed();
      auto name = lowerTrim(line.substr(0, colon));
      auto value = line.substr(colon + 1);
      if (name == "content-disposition") {
        formData = lowerTrim(value.substr(0, value.find(';'))) == "form-data";
        auto fieldName = headerParam(value, "name");
        if (!fieldName) malformed();
        part.name = *fieldName;
        part.fileName = headerParam(value, "filename");
      } else if (name == "content-type") {
        part.contentType = lowerTrim(value.substr(0, value.find(';')));
      }
    }
    if (!formData) malformed();
    pos = headersEnd + 4;
    // A match right at pos is valid and gives a part with empty data.
    auto end = body.find(next, pos);
    if (end == std::string_view::npos) malformed();
    part.data = body.substr(pos, end - pos);
    // Text goes on into stored records and JSON answers, which hold UTF-8 only: a file name or
    // a plain field that is not UTF-8 is refused here rather than failing somewhere later.
    bool text = !part.fileName && (part.contentType.empty() || part.contentType == "text/plain");
    if ((part.fileName && !isValidUtf8(*part.fileName)) || (text && !isValidUtf8(part.data)) ||
        !isValidUtf8(part.name))
      throw ApiError{400, "The form's text is not valid UTF-8", "INVALID_TEXT", {}};
    if (parts.size() == kMaxParts) malformed();
    parts.push_back(std::move(part));
    pos = end + next.size();
  }
}

// Compares the path as received, without decoding, and skips empty segments, so /api//reports/7/
// counts just as /api/reports/7 does.
bool uploadTarget(std::string_view method, std::string_view target) {
  if (method != "POST") return false;
  target = target.substr(0, target.find('?'));
  auto segments = [&] {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < target.size()) {
      auto j = target.find('/', i);
      if (j == std::string_view::npos) j = target.size();
      if (j > i) out.push_back(target.substr(i, j - i));
      i = j + 1;
    }
    return out;
  }();
  // /api/reports/{patientId} and /api/kiosk/{orgId}/transcribe
  if (segments.size() == 3 && segments[0] == "api" && segments[1] == "reports") return true;
  return segments.size() == 4 && segments[0] == "api" && segments[1] == "kiosk" &&
         segments[3] == "transcribe";
}

// The pointer refers into parts, so it holds only while that vector lives unchanged.
const FormPart* findPart(const std::vector<FormPart>& parts, std::string_view name) {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace halvora::service
