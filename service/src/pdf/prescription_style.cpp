/*
 * Converts a prescription style to and from its JSON record. Both directions walk the same list of
 * keys and members with their own callback, and each member's type decides how its value is read.
 */
#include "pdf/prescription_style.hpp"

namespace halvora::service {

namespace {

// One table of the keys, so that reading and writing cannot drift apart.
template <class F>
void eachField(PrescriptionStyle& s, F&& f) {
  // The keys are those of stored records: renaming one makes older records fall back to the
  // default for it.
  f("headerText", s.headerText);
  f("headerSubtitle", s.headerSubtitle);
  f("headerAlign", s.headerAlign);
  f("headerFontSize", s.headerFontSize);
  f("showClinicPhone", s.showClinicPhone);
  f("showClinicEmail", s.showClinicEmail);
  f("doctorDesignation", s.doctorDesignation);
  f("paperSize", s.paperSize);
  f("showSymptoms", s.showSymptoms);
  f("showDiagnosis", s.showDiagnosis);
  f("showAdvice", s.showAdvice);
  f("showFee", s.showFee);
  f("showQrCode", s.showQrCode);
  f("footerText", s.footerText);
  f("footerAlign", s.footerAlign);
  f("accentColor", s.accentColor);
  f("fontFamily", s.fontFamily);
  f("spacing", s.spacing);
  f("watermarkText", s.watermarkText);
  f("watermarkOpacity", s.watermarkOpacity);
  f("logoWatermarkEnabled", s.logoWatermarkEnabled);
}

}  // namespace

PrescriptionStyle styleFromJson(const nlohmann::json& record) {
  PrescriptionStyle style;
  // Anything but an object, such as null, gives the plain defaults.
  if (!record.is_object()) return style;
  eachField(style, [&](const char* key, auto& field) {
    using T = std::decay_t<decltype(field)>;
    auto it = record.find(key);
    if (it == record.end()) return;
    if constexpr (std::is_same_v<T, bool>) {
      if (it->is_boolean()) field = it->template get<bool>();
    } else if constexpr (std::is_same_v<T, int>) {
      // A number with a fraction part, even 18.0, is not an integer to the JSON library and leaves
      // the default.
      if (it->is_number_integer()) field = it->template get<int>();
    } else {
      if (it->is_string()) field = it->template get<std::string>();
      // A cleared watermark is stored as null.
      if (it->is_null()) field.clear();
    }
  });
  return style;
}

nlohmann::json styleToJson(const PrescriptionStyle& style) {
  // eachField needs a style it may change, so a const one is copied first.
  auto copy = style;
  nlohmann::json out = nlohmann::json::object();
  eachField(copy, [&](const char* key, const auto& field) { out[key] = field; });
  if (style.watermarkText.empty()) out["watermarkText"] = nullptr;
  return out;
}

}  // namespace halvora::service
