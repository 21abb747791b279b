// Reading JSON request bodies with clear 400 answers: malformed JSON, a body that is not an
// object, a missing field or a field of the wrong type all become an ApiError naming the field.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace halvora::service {

// How deep arrays and objects may nest in a request body or a hub message. Far above what any
// client sends.
inline constexpr int kMaxJsonDepth = 32;
// Whether the JSON text nests arrays and objects at most `maxDepth` deep (brackets inside strings
// do not count). Looks at the text only, so it is safe on any input, valid JSON or not.
bool jsonNestingWithin(std::string_view text, int maxDepth);

// An empty body counts as an empty object (the renewal call posts "{}", some clients nothing).
nlohmann::json parseJsonObject(const std::string& body);

std::string requireString(const nlohmann::json& object, const char* field);
std::optional<std::string> optionalString(const nlohmann::json& object, const char* field);
std::optional<bool> optionalBool(const nlohmann::json& object, const char* field);

// A 400 VALIDATION_ERROR with this message.
[[noreturn]] void invalidField(const std::string& message);
// The text without leading and trailing blanks (spaces, tabs, line ends).
std::string trimBlanks(std::string s);
// Typed text without control characters (NUL, line ends, escape...): what a search looks for.
std::string withoutControlCharacters(std::string s);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace halvora::service
