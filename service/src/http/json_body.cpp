#include "http/json_body.hpp"

namespace halvora::service {

nlohmann::json parseJsonObject(const std::string& body) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded())
    throw ApiError{400, "Request body is not valid JSON", "INVALID_JSON", {}};
  if (!parsed.is_object())
    throw ApiError{400, "Request body must be a JSON object", "INVALID_JSON", {}};
  return parsed;
}

std::string requireString(const nlohmann::json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null())
    throw ApiError{400, std::string(field) + " is required", "VALIDATION_ERROR", {}};
  if (!it->is_string())
    throw ApiError{400, std::string(field) + " must be a string", "VALIDATION_ERROR", {}};
  return it->get<std::string>();
}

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
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

}  // namespace halvora::service
