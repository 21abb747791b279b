// How a clinic's prescriptions look: the template the administrator edits, with every default
// in one place. The template page, the stored record and the renderer all read it through here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace halvora::service {

struct PrescriptionStyle {
  std::string headerText;      // empty: the clinic's name
  std::string headerSubtitle;  // empty: the clinic's address
  std::string headerAlign = "center";
  int headerFontSize = 18;
  bool showClinicPhone = true;
  bool showClinicEmail = true;
  std::string doctorDesignation = "MBBS, MD";
  std::string paperSize = "A4";
  bool showSymptoms = true;
  bool showDiagnosis = true;
  bool showAdvice = true;
  bool showFee = true;
  bool showQrCode = true;
  std::string footerText = "Thank you for visiting us.";
  std::string footerAlign = "center";
  std::string accentColor = "#2563eb";
  std::string fontFamily = "Helvetica";
  std::string spacing = "normal";
  std::string watermarkText;  // empty: none
  int watermarkOpacity = 8;
  bool logoWatermarkEnabled = false;
};

// The style with the record's keys laid over the defaults; keys of the wrong type are ignored.
PrescriptionStyle styleFromJson(const nlohmann::json& record);
// Every key, as the template page reads it (watermarkText null when empty).
nlohmann::json styleToJson(const PrescriptionStyle& style);

}  // namespace halvora::service
