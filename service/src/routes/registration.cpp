// A new clinic signs itself up: the doctor proves their e-mail with a mailed code, then
// registers the organisation, its clinic and themselves as its administrator, and is signed in.
//
//   POST /api/auth/register/send-otp   {email}       -> {message}
//   POST /api/auth/register/verify-otp {email, otp}  -> {message, verified}
//   POST /api/auth/register {name, email, phone, password, clinicName, city, state, district?,
//                            taluka?, referralCode? | referralSource?} -> {token, user}
// A passed check lasts 30 minutes and is spent by the registration. Codes and their requests
// are limited per address asked for and per client address (AbuseLimits), so a code cannot be
// guessed by asking for fresh ones.
#include <algorithm>
#include <cctype>

#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "locations.hpp"
#include "routes/auth_session.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/practice_caller.hpp"
#include "storage/referrals.hpp"

namespace halvora::service {

namespace {

constexpr std::int64_t kCodeLifetime = 600;         // ten minutes
constexpr std::int64_t kVerificationWindow = 1800;  // a passed check is good for 30 minutes
constexpr int kCodeAttempts = 5;
constexpr const char* kSources[] = {"friend", "website", "social_media", "google", "other"};

std::string lowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The address in the one spelling it is kept in; 400 unless it looks like an e-mail address.
std::string emailOf(const nlohmann::json& body) {
  auto email = lowerCase(trimBlanks(requireString(body, "email")));
  if (email.empty()) invalidField("Email is required");
  if (email.size() > 254 || !isEmailAddress(email)) invalidField("Enter a valid email address");
  return email;
}

// Trimmed text of at most `max` characters; empty answers nullopt, or 400 when required.
std::optional<std::string> textField(const nlohmann::json& body, const char* key, std::size_t max,
                                     const std::string& label, bool required) {
  auto value = optionalString(body, key);
  auto text = value ? trimBlanks(*value) : std::string();
  if (text.empty()) {
    if (required) invalidField(label + " is required");
    return std::nullopt;
  }
  if (utf8Length(text) > max)
    invalidField(label + " must be at most " + std::to_string(max) + " characters");
  return text;
}

Response sendCode(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = emailOf(body);
  auto now = app.now();
  auto& limits = app.limits();
  auto wait = limits.registrationAddresses.take("address:" + req.remoteAddress, now);
  if (wait > 0)
    throw RetryLater{wait,
                     "Too many verification codes were asked for from this network. Please try "
                     "again in " +
                         waitInWords(wait) + ".",
                     "TOO_MANY_REQUESTS"};
  // An address with an account is told so (the page offers the sign-in) before the address's
  // own code budget is touched: it sends no mail. The client address limit above still bounds
  // how many addresses one caller can try.
  if (app.users().findByEmail(email))
    throw ApiError{409, "An account with this email already exists", "EMAIL_EXISTS", {}};
  wait = limits.registrationRequests.take("email:" + email, now);
  if (wait > 0)
    throw RetryLater{wait,
                     "A code was sent recently. Please wait " + waitInWords(wait) +
                         " before asking for another one.",
                     "TOO_MANY_REQUESTS"};
  auto code = app.registrations().createCode(email, kCodeLifetime, now);
  app.outbox().send({email, "Verify your email for Halvora",
                     "Your Halvora verification code is " + code +
                         ". It expires in 10 minutes. If you did not register a clinic, ignore "
                         "this mail.",
                     code, std::nullopt});
  return Response::json(200, {{"message", "A verification code has been sent to your email"}});
}

Response verifyCode(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = emailOf(body);
  auto otp = trimBlanks(requireString(body, "otp"));
  requireCodeShape(otp);
  auto now = app.now();
  // Wrong codes count per address across codes: a fresh code brings no fresh tries.
  auto key = "register:" + email;
  if (auto wait = app.limits().registrationCodes.retryAfter(key, now); wait > 0)
    throw RetryLater{wait,
                     "Too many wrong codes: verification of this email is paused for an hour. "
                     "Please try again in " +
                         waitInWords(wait) + ".",
                     "REGISTRATION_BLOCKED"};
  auto check = app.registrations().verify(email, otp, kCodeAttempts, now);
  switch (check) {
    case RegistrationStore::CodeCheck::Ok:
      return Response::json(200, {{"message", "Email verified"}, {"verified", true}});
    case RegistrationStore::CodeCheck::Expired:
      app.limits().registrationCodes.failed(key, now);
      throw ApiError{400, "The code has expired. Please request a new one.", "OTP_EXPIRED", {}};
    case RegistrationStore::CodeCheck::Wrong:
    case RegistrationStore::CodeCheck::Missing:
      break;
  }
  app.limits().registrationCodes.failed(key, now);
  throw ApiError{400, "Invalid verification code", "INVALID_OTP", {}};
}

Response registerClinic(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  RegistrationStore::NewClinic c;
  // The sizes are those the clinic record and the account settings keep.
  c.adminName = *textField(body, "name", 100, "Full name", true);
  c.email = emailOf(body);
  auto [isPhone, phone] = normaliseIdentifier(requireString(body, "phone"));
  if (!isPhone || !isIndianMobile(phone))
    invalidField("Please enter a valid 10-digit Indian mobile number");
  c.phone = phone;
  auto password = requireString(body, "password");
  requirePasswordPolicy(password);
  c.clinicName = *textField(body, "clinicName", 120, "Clinic name", true);
  c.city = *textField(body, "city", 100, "City", true);
  auto state = *textField(body, "state", 100, "State", true);
  const auto& places = Locations::shipped();
  auto known = std::find_if(places.states().begin(), places.states().end(), [&](const auto& s) {
    return lowerCase(s) == lowerCase(state);
  });
  if (known == places.states().end()) invalidField("Choose a valid state");
  c.state = *known;
  c.district = textField(body, "district", 100, "District", false);
  c.taluka = textField(body, "taluka", 100, "Taluka", false);
  auto source = textField(body, "referralSource", 20, "Referral source", false);
  if (source && std::none_of(std::begin(kSources), std::end(kSources),
                             [&](const char* s) { return *source == s; }))
    invalidField("Choose how you heard about us from the list");
  // A code that is not valid (mistyped, switched off, expired) never blocks the sign-up: the
  // clinic registers unlinked.
  auto code = optionalString(body, "referralCode");
  auto now = app.now();
  if (code && !trimBlanks(*code).empty() && trimBlanks(*code).size() <= 20)
    if (auto found = ReferralStore(app.db()).active(trimBlanks(*code), now))
      c.referralCodeId = found->id;
  if (!c.referralCodeId) c.referralSource = source;
  c.timeZone = app.settings().timeZone;
  c.passwordHash = hashPassword(password);

  auto result = app.registrations().registerClinic(c, now - kVerificationWindow, now);
  switch (result.outcome) {
    case RegistrationStore::Outcome::Unverified:
      throw ApiError{400, "Please verify your email before creating your account",
                     "EMAIL_NOT_VERIFIED", {}};
    case RegistrationStore::Outcome::EmailTaken:
      throw ApiError{409, "An account with this email already exists", "EMAIL_EXISTS", {}};
    case RegistrationStore::Outcome::PhoneTaken:
      throw ApiError{409, "An account with this phone number already exists", "PHONE_EXISTS", {}};
    case RegistrationStore::Outcome::Registered:
      break;
  }
  auto user = app.users().findById(result.userId);
  if (!user) throw ApiError{500, "Registration failed. Please try again.", "INTERNAL", {}};
  auto answer = sessionAnswer(app, req, *user, "");
  answer.status = 201;
  return answer;
}

}  // namespace

void registerRegistrationRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/auth/register/send-otp", [&app](Request& req) { return sendCode(app, req); });
  r.add("POST", "/api/auth/register/verify-otp",
        [&app](Request& req) { return verifyCode(app, req); });
  r.add("POST", "/api/auth/register", [&app](Request& req) { return registerClinic(app, req); });
}

}  // namespace halvora::service
