// The clinic's prescription template, edited by its administrator.
//
//   GET   /api/clinic/template        -> every template key (defaults filled in), logoUrl,
//                                        logoData (always null), and the clinic's own name,
//                                        address, city, phone, e-mail and id
//   PATCH /api/clinic/template        {template keys} -> the same as GET
//   GET   /api/clinic/logos/{logoId}  -> the logo's bytes (no sign-in: the id is random and
//                                        changes with every new logo)
// A new logo arrives inline as logoData. The only logoUrl a save may carry is the one this
// service issued for the clinic's current logo; no other address is ever fetched.
#include <algorithm>

#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "pdf/pdf_images.hpp"
#include "pdf/prescription_style.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/practice_caller.hpp"
#include "storage/clinics.hpp"
#include "storage/prescription_templates.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxLogoBytes = 512000;
constexpr const char* kLogoPath = "/api/clinic/logos/";

ClinicCaller requireTemplateAdmin(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{
        403, "Only the clinic administrator can manage the prescription template", "FORBIDDEN", {}};
  return caller;
}

nlohmann::json text(const nlohmann::json& v, std::size_t max, const std::string& label) {
  if (v.is_null()) return "";
  if (!v.is_string()) invalidField(label + " must be text");
  auto t = trimBlanks(v.get<std::string>());
  if (utf8Length(t) > max)
    invalidField(label + " must be at most " + std::to_string(max) + " characters");
  return t;
}

nlohmann::json choice(const nlohmann::json& v, std::initializer_list<const char*> allowed,
                      const std::string& label) {
  if (v.is_string() && std::any_of(allowed.begin(), allowed.end(),
                                   [&](const char* a) { return v.get<std::string>() == a; }))
    return v;
  invalidField("Choose a valid " + label);
}

nlohmann::json whole(const nlohmann::json& v, int min, int max, const std::string& label) {
  if (!v.is_number_integer() || v.get<int>() < min || v.get<int>() > max)
    invalidField(label + " must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max));
  return v;
}

nlohmann::json flag(const nlohmann::json& v, const std::string& key) {
  if (!v.is_boolean()) invalidField(key + " must be true or false");
  return v;
}

nlohmann::json colour(const nlohmann::json& v) {
  auto ok = v.is_string() && v.get_ref<const std::string&>().size() == 7 &&
            v.get_ref<const std::string&>()[0] == '#' &&
            std::all_of(v.get_ref<const std::string&>().begin() + 1,
                        v.get_ref<const std::string&>().end(),
                        [](unsigned char c) { return std::isxdigit(c); });
  if (!ok) invalidField("Accent color must be # followed by six hexadecimal digits, e.g. #2563eb");
  return v;
}

// The template keys of a request, checked, laid over what the clinic saved before.
nlohmann::json checkedSettings(const nlohmann::json& body, nlohmann::json stored) {
  using Check = nlohmann::json (*)(const nlohmann::json&);
  static const std::pair<const char*, Check> kChecks[] = {
      {"headerText", [](const nlohmann::json& v) { return text(v, 200, "Clinic name / title"); }},
      {"headerSubtitle", [](const nlohmann::json& v) { return text(v, 500, "Subtitle"); }},
      {"headerAlign",
       [](const nlohmann::json& v) {
         return choice(v, {"left", "center", "right"}, "header alignment");
       }},
      {"headerFontSize",
       [](const nlohmann::json& v) { return whole(v, 12, 28, "Header font size"); }},
      {"showClinicPhone", [](const nlohmann::json& v) { return flag(v, "showClinicPhone"); }},
      {"showClinicEmail", [](const nlohmann::json& v) { return flag(v, "showClinicEmail"); }},
      {"doctorDesignation",
       [](const nlohmann::json& v) { return text(v, 200, "Doctor designation"); }},
      {"paperSize",
       [](const nlohmann::json& v) {
         return choice(v, {"A4", "A5"}, "paper size");
       }},
      {"showSymptoms", [](const nlohmann::json& v) { return flag(v, "showSymptoms"); }},
      {"showDiagnosis", [](const nlohmann::json& v) { return flag(v, "showDiagnosis"); }},
      {"showAdvice", [](const nlohmann::json& v) { return flag(v, "showAdvice"); }},
      {"showFee", [](const nlohmann::json& v) { return flag(v, "showFee"); }},
      {"showQrCode", [](const nlohmann::json& v) { return flag(v, "showQrCode"); }},
      {"footerText", [](const nlohmann::json& v) { return text(v, 500, "Footer text"); }},
      {"footerAlign",
       [](const nlohmann::json& v) {
         return choice(v, {"left", "center", "right"}, "footer alignment");
       }},
      {"accentColor", colour},
      {"fontFamily",
       [](const nlohmann::json& v) {
         return choice(v, {"Helvetica", "Times", "Courier"}, "font family");
       }},
      {"spacing",
       [](const nlohmann::json& v) {
         return choice(v, {"compact", "normal", "spacious"}, "spacing");
       }},
      {"watermarkText",
       [](const nlohmann::json& v) -> nlohmann::json {
         auto t = text(v, 50, "Watermark");
         return t.get_ref<const std::string&>().empty() ? nlohmann::json() : t;
       }},
      {"watermarkOpacity",
       [](const nlohmann::json& v) { return whole(v, 2, 25, "Watermark opacity"); }},
      {"logoWatermarkEnabled",
       [](const nlohmann::json& v) { return flag(v, "logoWatermarkEnabled"); }},
  };
  for (const auto& [key, check] : kChecks)
    if (auto it = body.find(key); it != body.end()) stored[key] = check(*it);
  return stored;
}

// A logo sent inline: a data address of a PNG, JPEG or SVG picture, recognised by its bytes
// whatever type the address claims.
LogoChange newLogo(const std::string& address) {
  // Base64 spends four characters on three bytes; the address's head is short.
  if (address.size() > (kMaxLogoBytes + 2) / 3 * 4 + 100) invalidField("Logo must be under 500KB");
  auto bytes = dataAddressBytes(address);
  if (!bytes) invalidField("The logo must be sent as a base64 data address");
  if (bytes->size() > kMaxLogoBytes) invalidField("Logo must be under 500KB");
  auto type = pictureType(*bytes);
  if (!type) invalidField("The logo must be a PNG, JPEG or SVG image");
  auto size = declaredSize(*bytes);
  if (!size) invalidField("The logo could not be read");
  if (!size->fits()) invalidField("The logo must be at most 4096 × 4096 pixels");
  return {LogoChange::Replace, type, address.substr(address.find(',') + 1)};
}

// The logo part of a save: a new logo, the current one kept, or none.
LogoChange logoChange(const nlohmann::json& body, const std::optional<StoredLogo>& current) {
  auto data = body.value("logoData", nlohmann::json());
  if (data.is_string() && !data.get_ref<const std::string&>().empty())
    return newLogo(data.get<std::string>());
  if (!data.is_null() && !data.is_string()) invalidField("The logo must be sent as a data address");
  auto url = body.find("logoUrl");
  if (url == body.end()) return {};
  if (url->is_null() || (url->is_string() && url->get_ref<const std::string&>().empty()))
    return {LogoChange::Remove, {}, {}};
  // The address this service gave out, with whichever origin the page reached it by.
  auto path = url->is_string() ? url->get<std::string>() : std::string();
  if (auto scheme = path.find("://"); scheme != std::string::npos)
    path = path.substr(std::min(path.size(), path.find('/', scheme + 3)));
  if (current && path == kLogoPath + current->id) return {};
  invalidField("The logo address is not one this service issued. Choose the logo again.");
}

nlohmann::json templateRecord(App& app, const Request& req, const std::string& clinicId) {
  PrescriptionTemplateStore store(app.db());
  auto out = styleToJson(styleFromJson(store.settings(clinicId)));
  auto logo = store.logo(clinicId);
  out["logoUrl"] =
      logo ? nlohmann::json(app.publicOrigin(req) + kLogoPath + logo->id) : nlohmann::json();
  out["logoData"] = nullptr;
  auto clinic = ClinicStore(app.db()).record(clinicId).value_or(nlohmann::json::object());
  out["clinicId"] = clinicId;
  out["clinicName"] = clinic.value("name", nlohmann::json());
  out["clinicAddress"] = clinic.value("address", nlohmann::json());
  out["clinicCity"] = clinic.value("city", nlohmann::json());
  out["clinicPhone"] = clinic.value("phone", nlohmann::json());
  out["clinicEmail"] = clinic.value("email", nlohmann::json());
  return out;
}

Response saveTemplate(App& app, Request& req) {
  auto caller = requireTemplateAdmin(app, req);
  auto body = parseJsonObject(req.body);
  PrescriptionTemplateStore store(app.db());
  auto settings = checkedSettings(body, store.settings(caller.clinicId));
  auto logo = logoChange(body, store.logo(caller.clinicId));
  store.save(caller.clinicId, settings, logo, app.now());
  return Response::json(200, templateRecord(app, req, caller.clinicId));
}

Response serveLogo(App& app, Request& req) {
  auto logo = PrescriptionTemplateStore(app.db()).logoById(req.params["logoId"]);
  std::string bytes;
  if (!logo || !base64Decode(logo->base64, bytes))
    throw ApiError{404, "Logo not found", "NOT_FOUND", {}};
  Response r;
  r.body = std::move(bytes);
  r.setHeader("Content-Type", logo->type);
  // An SVG may carry scripts: opened on its own it must run nothing and load nothing.
  r.setHeader("Content-Security-Policy", "default-src 'none'");
  r.setHeader("X-Content-Type-Options", "nosniff");
  r.setHeader("Cache-Control", "private, max-age=86400");
  return r;
}

}  // namespace

void registerClinicTemplateRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/clinic/template", [&app](Request& req) {
    return Response::json(200, templateRecord(app, req, requireTemplateAdmin(app, req).clinicId));
  });
  r.add("PATCH", "/api/clinic/template", [&app](Request& req) { return saveTemplate(app, req); });
  r.add("GET", "/api/clinic/logos/:logoId", [&app](Request& req) { return serveLogo(app, req); });
}

}  // namespace halvora::service
