// The signed-in user's own preferences.
//
//   GET   /api/users/me/preferences -> {name, email, phone, ...stored preferences, kioskUrl}
//   PATCH /api/users/me/preferences {any keys below} -> the whole record, as GET answers it
// Keys never stored answer null (or their documented default), so every screen can read the
// record without checks. A save merges the keys it carries: the settings page, the guided tour
// and the feedback prompt each write their own. Name, e-mail, phone and photo live on the
// account (they sign in and show in the team list); the rest in the preference record.
// A save that touches what the clinic's boards and kiosks show pushes "doctorPrefsUpdated".
#include "storage/preferences.hpp"

#include <algorithm>

#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "pdf/pdf_images.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/practice_caller.hpp"
#include "routes/preference_rules.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxTemplate = 300;
constexpr std::size_t kMaxPhotoBytes = 100000;
constexpr std::size_t kMaxSignatureBytes = 200 * 1024;
constexpr std::size_t kMaxManufacturers = 10;
constexpr std::size_t kMaxListItems = 200;
constexpr std::size_t kMaxCustomLabel = 50;
constexpr std::size_t kMaxClientState = 4096;

// What a waiting-room screen needs of a doctor. Never the e-mail, phone or signature: the kiosk
// stream is read by a public screen.
constexpr const char* kShownKeys[] = {"announcementLanguage",
                                      "voiceGender",
                                      "announcementTemplate",
                                      "nextPatientTemplate",
                                      "symptomInputMode",
                                      "symptomChecklist",
                                      "customSymptoms",
                                      "name",
                                      "degree",
                                      "specialization",
                                      "qualification",
                                      "profilePhotoUrl"};

const nlohmann::json& defaults() {
  static const nlohmann::json d = {{"announcementLanguage", nullptr},
                                   {"voiceGender", nullptr},
                                   {"announcementTemplate", nullptr},
                                   {"nextPatientTemplate", nullptr},
                                   {"prescriptionLanguage", nullptr},
                                   {"qualification", nullptr},
                                   {"degree", nullptr},
                                   {"specialization", nullptr},
                                   {"registrationNumber", nullptr},
                                   {"signatureData", nullptr},
                                   {"profilePhotoUrl", nullptr},
                                   {"followUpEnabled", true},
                                   {"symptomInputMode", "both"},
                                   {"symptomChecklist", nullptr},
                                   {"customSymptoms", nullptr},
                                   {"preferredManufacturers", nullptr}};
  return d;
}

// Null, or the trimmed text; empty text is null. Longer than `max` characters is refused.
nlohmann::json optionalText(const nlohmann::json& value, std::size_t max,
                            const std::string& label) {
  if (value.is_null()) return nullptr;
  if (!value.is_string()) invalidField(label + " must be text");
  auto text = trimBlanks(value.get<std::string>());
  if (text.empty()) return nullptr;
  if (utf8Length(text) > max)
    invalidField(label + " must be at most " + std::to_string(max) + " characters");
  return text;
}

template <std::size_t N>
nlohmann::json oneOf(const nlohmann::json& value, const char* const (&choices)[N],
                     const std::string& label) {
  if (value.is_null()) return nullptr;
  if (value.is_string() && std::any_of(std::begin(choices), std::end(choices), [&](const char* c) {
        return value.get<std::string>() == c;
      }))
    return value;
  invalidField("Unknown " + label);
}

// Bytes of a base64 text, or nullopt when it is not base64.
std::optional<std::size_t> base64Bytes(std::string_view data) {
  if (data.empty() || data.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/';
    if (c == '=' && i + 2 >= data.size()) {
      ++padding;
      continue;
    }
    if (!letter || padding) return std::nullopt;
  }
  return data.size() / 4 * 3 - padding;
}

// A PNG, JPEG or WebP picture as a base64 data address, at most `maxBytes` once decoded.
nlohmann::json imageAddress(const nlohmann::json& value, std::size_t maxBytes,
                            const std::string& tooLarge) {
  if (value.is_null()) return nullptr;
  if (!value.is_string()) invalidField("The image must be a data address");
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return nullptr;
  static constexpr std::string_view kTypes[] = {"data:image/png;base64,", "data:image/jpeg;base64,",
                                                "data:image/webp;base64,"};
  for (auto prefix : kTypes) {
    if (!std::string_view(text).starts_with(prefix)) continue;
    auto bytes = base64Bytes(std::string_view(text).substr(prefix.size()));
    if (!bytes) invalidField("The image is not valid base64");
    if (*bytes > maxBytes) invalidField(tooLarge);
    // A signature is drawn on every prescription: its pixels are counted before it is kept.
    auto decoded = dataAddressBytes(text);
    auto size = decoded ? declaredSize(*decoded) : std::nullopt;
    if (!size) invalidField("The image could not be read");
    if (!size->fits()) invalidField("The image must be at most 4096 × 4096 pixels");
    return text;
  }
  invalidField("Only PNG, JPEG or WebP images are accepted");
}

nlohmann::json textList(const nlohmann::json& value, std::size_t maxItems, std::size_t maxLength,
                        const std::string& label) {
  if (value.is_null()) return nullptr;
  if (!value.is_array()) invalidField(label + " must be a list");
  if (value.size() > maxItems) invalidField(label + ": too many entries");
  auto out = nlohmann::json::array();
  for (const auto& item : value) {
    auto text = optionalText(item, maxLength, label);
    if (text.is_null()) invalidField(label + " entries must not be empty");
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

nlohmann::json customSymptoms(const nlohmann::json& value) {
  if (value.is_null()) return nullptr;
  if (!value.is_array() || value.size() > kMaxListItems)
    invalidField("Custom symptoms must be a list");
  auto out = nlohmann::json::array();
  for (const auto& item : value) {
    if (!item.is_object()) invalidField("Custom symptoms must be a list");
    auto id = optionalText(item.value("id", nlohmann::json()), kMaxCustomLabel + 10, "Symptom id");
    auto en = optionalText(item.value("en", nlohmann::json()), kMaxCustomLabel, "English label");
    auto hi = optionalText(item.value("hi", nlohmann::json()), kMaxCustomLabel, "Hindi label");
    if (id.is_null() || en.is_null() || hi.is_null())
      invalidField("A custom symptom needs an English and a Hindi label");
    out.push_back({{"id", id}, {"en", en}, {"hi", hi}, {"category", "custom"}});
  }
  return out.empty() ? nlohmann::json() : out;
}

nlohmann::json clientState(const nlohmann::json& value, const std::string& key) {
  if (!value.is_null() && !value.is_object()) invalidField(key + " must be an object");
  if (value.dump().size() > kMaxClientState) invalidField(key + " is too large");
  return value;
}

}  // namespace

nlohmann::json storedChanges(const nlohmann::json& body) {
  using Check = nlohmann::json (*)(const nlohmann::json&);
  static const std::pair<const char*, Check> kChecks[] = {
      {"announcementLanguage",
       [](const nlohmann::json& v) { return oneOf(v, kAnnouncementLanguages, "language"); }},
      {"voiceGender", [](const nlohmann::json& v) { return oneOf(v, kVoices, "voice"); }},
      {"announcementTemplate",
       [](const nlohmann::json& v) { return optionalText(v, kMaxTemplate, "The message"); }},
      {"nextPatientTemplate",
       [](const nlohmann::json& v) {
         return optionalText(v, kMaxTemplate, "The next-patient message");
       }},
      {"prescriptionLanguage",
       [](const nlohmann::json& v) {
         return oneOf(v, kPrescriptionLanguages, "prescription language");
       }},
      {"qualification",
       [](const nlohmann::json& v) { return optionalText(v, 100, "Qualification"); }},
      {"degree", [](const nlohmann::json& v) { return optionalText(v, 300, "Degrees"); }},
      {"specialization",
       [](const nlohmann::json& v) { return optionalText(v, 100, "Specialization"); }},
      {"registrationNumber",
       [](const nlohmann::json& v) { return optionalText(v, 50, "Registration number"); }},
      {"signatureData",
       [](const nlohmann::json& v) {
         return imageAddress(v, kMaxSignatureBytes, "Signature image must be under 200KB");
       }},
      {"followUpEnabled",
       [](const nlohmann::json& v) -> nlohmann::json {
         if (!v.is_boolean()) invalidField("followUpEnabled must be true or false");
         return v;
       }},
      {"symptomInputMode",
       [](const nlohmann::json& v) -> nlohmann::json {
         static constexpr const char* kModes[] = {"both", "checklist", "text"};
         if (v.is_null()) return "both";
         return oneOf(v, kModes, "symptom input mode");
       }},
      {"symptomChecklist",
       [](const nlohmann::json& v) {
         if (v.is_array() && v.empty()) return nlohmann::json::array();
         return textList(v, kMaxListItems, 64, "Symptom checklist");
       }},
      {"customSymptoms", customSymptoms},
      {"preferredManufacturers",
       [](const nlohmann::json& v) {
         auto list = textList(v, kMaxManufacturers, 100, "Preferred manufacturers");
         return list.is_array() && list.empty() ? nlohmann::json() : list;
       }},
      {"tourState", [](const nlohmann::json& v) { return clientState(v, "tourState"); }},
      {"feedbackState", [](const nlohmann::json& v) { return clientState(v, "feedbackState"); }},
  };
  auto changes = nlohmann::json::object();
  for (const auto& [key, check] : kChecks)
    if (auto it = body.find(key); it != body.end()) changes[key] = check(*it);
  return changes;
}

namespace {

struct OwnDetails {
  std::string name, email;
  std::optional<std::string> phone, photo;
};

// The account's details with the body's changes applied and checked.
OwnDetails ownDetails(App& app, const User& user, const nlohmann::json& body) {
  OwnDetails d{user.name, user.email, user.phone, user.profilePhotoUrl};
  if (body.contains("name")) {
    auto name = optionalText(body["name"], kMaxName, "Name");
    if (name.is_null()) invalidField("Name is required");
    d.name = name.get<std::string>();
  }
  if (body.contains("email")) {
    auto email = optionalText(body["email"], kMaxEmail, "Email");
    if (email.is_null()) invalidField("Email is required");
    d.email = email.get<std::string>();
    // Addresses sign in without regard to case; one spelling is kept.
    std::transform(d.email.begin(), d.email.end(), d.email.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!isEmailAddress(d.email)) invalidField("Enter a valid email address");
    auto holder = app.users().findByEmail(d.email);
    if (holder && holder->id != user.id)
      throw ApiError{409, "This email is already used by another account", "EMAIL_TAKEN", {}};
  }
  if (body.contains("phone")) {
    auto phone = optionalText(body["phone"], 15, "Phone");
    if (phone.is_null()) {
      d.phone.reset();
    } else if (phone == user.phone.value_or("")) {
      // Unchanged: an account made before numbers were checked still saves its other settings.
    } else {
      // Stored as sign-in compares it, so "+91 98765 43210" is the same number as 9876543210.
      auto [isPhone, digits] = normaliseIdentifier(phone.get<std::string>());
      if (!isPhone || !isIndianMobile(digits)) invalidField("Enter a valid 10-digit mobile number");
      auto holder = app.users().findByPhone(digits);
      if (holder && holder->id != user.id)
        throw ApiError{
            409, "This phone number is already used by another account", "PHONE_TAKEN", {}};
      d.phone = digits;
    }
  }
  if (body.contains("profilePhotoUrl")) {
    auto photo = imageAddress(body["profilePhotoUrl"], kMaxPhotoBytes,
                              "Photo too large. Max 100KB — use a smaller image.");
    d.photo = photo.is_null() ? std::nullopt : std::optional(photo.get<std::string>());
  }
  return d;
}

nlohmann::json recordOf(App& app, const User& user, const Request& req) {
  auto out = defaults();
  auto stored = PreferenceStore(app.db()).read(user.id);
  out.update(stored);
  out["name"] = user.name;
  out["email"] = user.email;
  out["phone"] = user.phone ? nlohmann::json(*user.phone) : nlohmann::json();
  out["profilePhotoUrl"] =
      user.profilePhotoUrl ? nlohmann::json(*user.profilePhotoUrl) : nlohmann::json();
  // The kiosk link is opened on other devices: it carries the service's public address, which
  // the page's own origin (the desktop program's internal one) is not.
  out["kioskUrl"] =
      user.orgId
          ? nlohmann::json(app.linkOrigin(req) + "/kiosk/" + *user.orgId + "?doctor=" + user.id)
          : nlohmann::json();
  return out;
}

Response myPreferences(App& app, Request& req) {
  auto user = app.requireUser(req);
  return Response::json(200, recordOf(app, user, req));
}

std::string lowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The e-mail and phone sign in: changing either takes the current password, so that a token
// taken from an open screen cannot move the account to an address of the taker's. Wrong
// passwords count as failed sign-ins do.
void requireCurrentPassword(App& app, const Request& req, const User& user,
                            const nlohmann::json& body) {
  auto current = optionalString(body, "currentPassword");
  if (!current || current->empty())
    throw ApiError{400,
                   "Enter your current password to change your sign-in email or phone",
                   "CURRENT_PASSWORD_REQUIRED",
                   {}};
  SignInAttempt attempt(app, req, user.email);
  // 400, not 401: a 401 would make the client renew its token and retry.
  if (!verifyPassword(user.passwordHash, *current)) {
    attempt.failed();
    throw ApiError{400, "Current password is incorrect", "INVALID_PASSWORD", {}};
  }
  attempt.succeeded();
}

// Tells the address the account signed in with until now, where its owner reads it even when
// someone else made the change.
void mailSignInChange(App& app, const User& before, const OwnDetails& after) {
  std::string what;
  if (lowerCase(after.email) != lowerCase(before.email))
    what += "Your sign-in email is now " + after.email + ".\n";
  if (after.phone != before.phone)
    what += after.phone ? "Your sign-in mobile number is now " + *after.phone + ".\n"
                        : std::string("Your sign-in mobile number was removed.\n");
  app.outbox().send({before.email, "Your Halvora sign-in details were changed",
                     "Hello " + before.name + ",\n\n" + what +
                         "\nYou were signed out everywhere else. If you did not make this change, "
                         "reset your password and tell your clinic administrator at once.",
                     std::nullopt, std::nullopt});
}

Response savePreferences(App& app, Request& req) {
  auto user = app.requireUser(req);
  auto body = parseJsonObject(req.body);
  auto changes = storedChanges(body);
  auto details = ownDetails(app, user, body);
  bool signInChanged =
      lowerCase(details.email) != lowerCase(user.email) || details.phone != user.phone;
  if (signInChanged) requireCurrentPassword(app, req, user, body);
  try {
    app.users().setOwnDetails(user.id, details.name, details.email, details.phone, details.photo);
  } catch (const std::exception&) {
    // Another account took the e-mail or phone since the check above.
    throw ApiError{
        409, "This email or phone number is already used by another account", "USER_TAKEN", {}};
  }
  PreferenceStore(app.db()).merge(user.id, changes, app.now());
  if (signInChanged) {
    mailSignInChange(app, user, details);
    app.endOtherSessions(req, user.id);
  }

  auto saved = app.users().findById(user.id).value_or(user);
  auto record = recordOf(app, saved, req);
  if (saved.clinicId) {
    nlohmann::json shown = {{"doctorId", saved.id}};
    for (const char* key : kShownKeys)
      if (body.contains(key)) shown[key] = record[key];
    if (shown.size() > 1)
      app.hub().publish("clinic:" + *saved.clinicId, "doctorPrefsUpdated", shown);
  }
  return Response::json(200, record);
}

}  // namespace

void registerPreferenceRoutes(App& app) {
  app.router().add("GET", "/api/users/me/preferences",
                   [&app](Request& req) { return myPreferences(app, req); });
  app.router().add("PATCH", "/api/users/me/preferences",
                   [&app](Request& req) { return savePreferences(app, req); });
}

}  // namespace halvora::service
