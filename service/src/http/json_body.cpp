/*
 * Turns a request body into a JSON object, reads its fields with their types checked, and offers a
 * few plain text helpers. parseJsonObject lets jsonNestingWithin look at the text before the
 * parser does, and the field readers then work on the object it returns. A bad body or field
 * leaves as an ApiError with status 400, so a handler can read its fields in sequence without
 * testing each for failure.
 */
#include "http/json_body.hpp"

#include <cstdint>

namespace halvora::service {

// Counts openers minus closers: with maxDepth 2, "[[1]]" passes and "[[[" fails at the third
// bracket. Whether the brackets pair up correctly is left to the parser.
bool jsonNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string and brackets after it stay text.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

nlohmann::json parseJsonObject(const std::string& body) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
  // The parser itself copes with any depth, but copying, comparing or printing a value recurses
  // once per level: a body of a few hundred thousand brackets would overflow a handler's stack
  // wherever it is used. Refused before it is parsed at all.
  if (!jsonNestingWithin(body, kMaxJsonDepth))
    throw ApiError{400, "Request body is nested too deeply", "INVALID_JSON", {}};
  // With exceptions off, a syntax error comes back as a discarded value, which the next check
  // turns into a 400.
  auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded())
    throw ApiError{400, "Request body is not valid JSON", "INVALID_JSON", {}};
  if (!parsed.is_object())
    throw ApiError{400, "Request body must be a JSON object", "INVALID_JSON", {}};
  return parsed;
}

// A null counts as missing, but an empty string is accepted; a handler that needs actual text must
// check for it.
std::string requireString(const nlohmann::json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null())
    throw ApiError{400, std::string(field) + " is required", "VALIDATION_ERROR", {}};
  if (!it->is_string())
    throw ApiError{400, std::string(field) + " must be a string", "VALIDATION_ERROR", {}};
  return it->get<std::string>();
}

// Absent and null both give nullopt, so the caller cannot tell them apart.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw ApiError{400, std::string(field) + " must be a string", "VALIDATION_ERROR", {}};
  return it->get<std::string>();
}

std::optional<bool> optionalBool(const nlohmann::json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean())
    throw ApiError{400, std::string(field) + " must be true or false", "VALIDATION_ERROR", {}};
  return it->get<bool>();
}

void invalidField(const std::string& message) {
  throw ApiError{400, message, "VALIDATION_ERROR", {}};
}

std::string trimBlanks(std::string s) {
  // On an all-blank text the search gives npos and everything is erased; the next line then
  // computes npos + 1 = 0 and erases nothing more.
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

// Bytes from 0x80 up are kept, so multi-byte UTF-8 characters survive.
std::string withoutControlCharacters(std::string s) {
  std::erase_if(s, [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  return s;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra;
    std::uint32_t min, value;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, value = c & 0x07;
    } else {
      return false;
    }
    // The index of the last continuation byte must lie inside the text, or the sequence is cut
    // short.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      value = (value << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace halvora::service
