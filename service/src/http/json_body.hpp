// Reading JSON request bodies with clear 400 answers: malformed JSON, a body that is not an
// object, a missing field or a field of the wrong type all become an ApiError naming the field.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http/message.hpp"

namespace halvora::service {

// An empty body counts as an empty object (the renewal call posts "{}", some clients nothing).
nlohmann::json parseJsonObject(const std::string& body);

std::string requireString(const nlohmann::json& object, const char* field);
std::optional<std::string> optionalString(const nlohmann::json& object, const char* field);
std::optional<bool> optionalBool(const nlohmann::json& object, const char* field);

// A 400 VALIDATION_ERROR with this message.
[[noreturn]] void invalidField(const std::string& message);
// The text without leading and trailing blanks (spaces, tabs, line ends).
std::string trimBlanks(std::string s);

}  // namespace halvora::service
