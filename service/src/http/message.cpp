/*
 * Looks up headers, cookies and query values, builds JSON answers, and converts percent-encoded
 * text. Header names are compared without regard to case in requests and responses alike.
 * Response::error builds its body and passes it to Response::json, so errors carry the same
 * content type and caching headers as other JSON answers. parseTarget cuts a raw target into
 * pieces and has percentDecode decode each one.
 */
#include "http/message.hpp"

#include <algorithm>
#include <cctype>

namespace halvora::service {

namespace {
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The first header of that name wins. The returned view points into the stored value, so it must
// not outlive the request or a change to its headers.
std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return std::string_view(v);
  return std::nullopt;
}

// Searches every Cookie header and returns the first match; cookie names, unlike header names, are
// case-sensitive.
std::optional<std::string> Request::cookie(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (!iequals(k, "cookie")) continue;
    std::string_view rest = v;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      auto part = trim(rest.substr(0, semi));
      // Without a semicolon this was the last part, and rest must become empty: npos + 1 wraps to
      // 0, which would repeat the same part forever.
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      auto eq = part.find('=');
      if (eq == std::string_view::npos) continue;
      // Only the first "=" separates, so "b=x=y" gives the value "x=y".
      if (trim(part.substr(0, eq)) == name) return std::string(trim(part.substr(eq + 1)));
    }
  }
  return std::nullopt;
}

std::optional<std::string> Request::queryValue(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// Replaces the first header of that name, keeping its stored spelling, or appends a new one.
// Headers that may repeat have to be appended to the list directly.
void Response::setHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers)
    if (iequals(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return std::string_view(v);
  return std::nullopt;
}

Response Response::json(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  // Invalid UTF-8 in a string is written as the replacement character; the default handler would
  // throw while the answer is being built.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  r.setHeader("Content-Type", "application/json; charset=utf-8");
  r.setHeader("Cache-Control", "no-store");
  return r;
}

Response Response::error(int status, std::string_view error, std::string_view code,
                         std::string_view message) {
  nlohmann::json body = {{"error", error}};
  if (!code.empty()) body["code"] = code;
  if (!message.empty()) body["message"] = message;
  return json(status, body);
}

std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must be present: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 =
      // 65, the letter A.
      if (i + 2 >= in.size()) return std::nullopt;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Meant for a single component, since "/" and "&" are encoded too. A space becomes "%20" and a
// plus "%2B", so the result decodes the same whichever way plusIsSpace is set.
std::string percentEncode(std::string_view in) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so that bytes above 0x7F give a table index from 0 to 15.
  for (unsigned char c : in) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Use the outputs only after true: a broken query is noticed when path is already set and query
// may be partly filled.
bool parseTarget(std::string_view target, std::string& path,
                 std::map<std::string, std::string>& query) {
  auto q = target.find('?');
  // Split before decoding, so an encoded "%3F" stays part of the path and does not start the
  // query.
  auto rawPath = target.substr(0, q);
  auto decoded = percentDecode(rawPath, false);
  if (!decoded || decoded->empty() || decoded->front() != '/') return false;
  // A "%00" decodes to a NUL, at which C-style file functions would end the path early.
  if (decoded->find('\0') != std::string::npos) return false;
  path = std::move(*decoded);
  query.clear();
  if (q == std::string_view::npos) return true;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    auto part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    auto key = percentDecode(part.substr(0, eq), true);
    // A key without "=" gets an empty value, while a broken encoding in either half rejects the
    // whole target.
    auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                              : percentDecode(part.substr(eq + 1), true);
    if (!key || !value) return false;
    query.emplace(std::move(*key), std::move(*value));  // the first occurrence wins
  }
  return true;
}

}  // namespace halvora::service
