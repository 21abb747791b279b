// Each clinic's prescription template: its settings (a JSON object of the keys the clinic has
// saved) and its logo, a picture the administrator uploaded.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

struct StoredLogo {
  std::string id;      // random; the logo's address carries it
  std::string type;    // "image/png", "image/jpeg" or "image/svg+xml"
  std::string base64;  // the picture's bytes
};

// What a save does to the logo.
struct LogoChange {
  enum Kind { Keep, Replace, Remove } kind = Keep;
  std::string type, base64;  // for Replace
};

class PrescriptionTemplateStore {
 public:
  explicit PrescriptionTemplateStore(Database& db) : db_(db) {}

  // The saved keys; an empty object when the clinic never saved a template.
  nlohmann::json settings(const std::string& clinicId);
  std::optional<StoredLogo> logo(const std::string& clinicId);
  std::optional<StoredLogo> logoById(const std::string& logoId);
  // Replaces the settings and applies the logo change in one write.
  void save(const std::string& clinicId, const nlohmann::json& settings, const LogoChange& logo,
            std::int64_t now);

 private:
  Database& db_;
};

}  // namespace halvora::service
