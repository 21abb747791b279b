// Sign-in, renewal, sign-out and password recovery under /api/auth.
//
// Refresh cookies form chains: each sign-in starts one, each renewal replaces the cookie by a
// new one of the same chain. A replaced cookie is honoured for the grace setting (two windows
// share the cookie jar and may renew at the same moment); a later reuse looks like a stolen
// cookie and ends the whole chain. The chain remembers the role it was signed in with, so a
// renewal after a role change or deactivation answers ROLE_CHANGED / USER_DEACTIVATED.
#include <regex>

#include "app.hpp"
#include "crypto/passwords.hpp"
#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "routes/auth_session.hpp"

namespace halvora::service {

namespace {

constexpr const char* kRefreshCookie = "halvora_refresh";
constexpr const char* kPurposeLogin = "superadmin_login";
constexpr const char* kPurposeReset = "password_reset";
constexpr std::int64_t kCodeLifetime = 600;  // ten minutes
constexpr std::int64_t kResetTokenLifetime = 900;
constexpr std::int64_t kChallengeWindow = 1800;  // how long after sign-in a code may be resent
constexpr int kCodeAttempts = 5;

const char* kInvalidCredentials = "Invalid email/mobile number or password";
const char* kDeactivated = "Your account has been deactivated. Please contact your administrator.";

// Whether the caller reached us over https (through a TLS front that says so).
bool overHttps(const Request& req) {
  auto proto = req.header("x-forwarded-proto");
  return proto && (*proto == "https" || *proto == "HTTPS");
}

// The SameSite attribute for the refresh cookie. The desktop page (halvora://localhost) calls
// us cross-site, so it needs SameSite=None, said explicitly rather than left to each engine's
// default. Over https that goes with Secure. Over plain http (loopback) Secure cannot be set,
// since browsers drop Secure cookies there, and Chromium refuses SameSite=None without Secure:
// there a page of our own origin gets Lax, which its same-site calls carry.
std::string sameSite(const Request& req) {
  if (overHttps(req)) return "; SameSite=None; Secure";
  auto origin = req.header("origin");
  auto host = req.header("host");
  bool sameOrigin = !origin || (host && *origin == "http://" + std::string(*host));
  return sameOrigin ? "; SameSite=Lax" : "; SameSite=None";
}

std::string refreshCookie(const Request& req, const std::string& value, std::int64_t maxAge) {
  // HttpOnly keeps it from scripts; Path limits it to the auth endpoints.
  return std::string(kRefreshCookie) + "=" + value + "; Path=/api/auth; HttpOnly" + sameSite(req) +
         "; Max-Age=" + std::to_string(maxAge);
}

void clearRefreshCookie(const Request& req, Response& r) {
  r.headers.emplace_back("Set-Cookie", refreshCookie(req, "", 0));
}

}  // namespace

Response sessionAnswer(App& app, const Request& req, const User& user, std::string familyId,
                       std::int64_t chainEnd) {
  auto now = app.now();
  if (familyId.empty()) {
    familyId = randomHex(16);
    chainEnd = now + app.settings().refreshLifetime;
  }
  nlohmann::json claims = {
      {"sub", user.id}, {"role", user.role}, {"name", user.name}, {"sid", familyId}};
  if (user.clinicId) claims["clinicId"] = *user.clinicId;
  if (user.orgId) claims["orgId"] = *user.orgId;
  if (user.pharmaId) claims["pharmaId"] = *user.pharmaId;
  auto token = app.signer().issue(claims, kAudienceApi,
                                  std::chrono::seconds(app.settings().tokenLifetime), now);
  auto refresh = app.authStore().issueRefreshUntil(user.id, user.role, familyId, chainEnd, now);
  auto r = Response::json(200, {{"token", token}, {"user", userRecord(user)}});
  r.headers.emplace_back("Set-Cookie", refreshCookie(req, refresh, chainEnd - now));
  return r;
}

void requireCodeShape(const std::string& otp) {
  static const std::regex sixDigits("^[0-9]{6}$");
  if (!std::regex_match(otp, sixDigits))
    throw ApiError{400, "Enter the 6-digit code", "VALIDATION_ERROR", {}};
}

void requirePasswordPolicy(const std::string& password) {
  if (password.size() < 8)
    throw ApiError{400, "Password must be at least 8 characters", "VALIDATION_ERROR", {}};
  if (password.size() > 128)
    throw ApiError{400, "Password must be at most 128 characters", "VALIDATION_ERROR", {}};
}

namespace {

std::optional<User> findByIdentifier(App& app, const std::string& identifier) {
  auto [isPhone, value] = normaliseIdentifier(identifier);
  if (value.empty()) return std::nullopt;
  if (isPhone) {
    if (value.size() != 10) return std::nullopt;
    return app.users().findByPhone(value);
  }
  return app.users().findByEmail(value);
}

std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

void throwForCode(AuthStore::CodeCheck check) {
  switch (check) {
    case AuthStore::CodeCheck::Ok:
      return;
    case AuthStore::CodeCheck::Expired:
      throw ApiError{400, "The code has expired. Please request a new one.", "OTP_EXPIRED", {}};
    case AuthStore::CodeCheck::Missing:
    case AuthStore::CodeCheck::Wrong:
      throw ApiError{400, "Invalid verification code", "INVALID_OTP", {}};
  }
}

void sendLoginCode(App& app, const User& user) {
  auto code = app.authStore().createCode(user.id, kPurposeLogin, kCodeLifetime, app.now());
  app.outbox().send({user.email, "Your Halvora sign-in code",
                     "Your Halvora sign-in code is " + code +
                         ". It expires in 10 minutes. If you did not try to sign in, change your "
                         "password.",
                     code, std::nullopt});
}

Response login(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto identifier = body.contains("identifier") ? requireString(body, "identifier")
                                                : requireString(body, "email");
  auto password = requireString(body, "password");
  if (trimmed(identifier).empty() || password.empty())
    throw ApiError{400, "Enter your email or mobile number and password", "VALIDATION_ERROR", {}};
  SignInAttempt attempt(app, req, identifier);
  auto user = findByIdentifier(app, identifier);
  if (!user) {
    verifyAgainstDummy(password);
    attempt.failed();
    throw ApiError{401, kInvalidCredentials, "INVALID_CREDENTIALS", {}};
  }
  if (!verifyPassword(user->passwordHash, password)) {
    attempt.failed();
    throw ApiError{401, kInvalidCredentials, "INVALID_CREDENTIALS", {}};
  }
  attempt.succeeded();
  if (!user->isActive) throw ApiError{403, kDeactivated, "USER_DEACTIVATED", {}};
  if (!user->orgActive) throw ApiError{403, kOrgDeactivated, "ORG_DEACTIVATED", {}};
  if (user->role == "superadmin") {
    sendLoginCode(app, *user);
    return Response::json(200, {{"requiresOtp", true},
                                {"email", user->email},
                                {"message", "A verification code has been sent to your email"}});
  }
  return sessionAnswer(app, req, *user, "");
}

std::optional<User> superadminByEmail(App& app, const std::string& email) {
  auto user = app.users().findByEmail(trimmed(email));
  if (!user || user->role != "superadmin" || !user->isActive) return std::nullopt;
  return user;
}

Response verifySuperadminOtp(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = requireString(body, "email");
  auto otp = trimmed(requireString(body, "otp"));
  requireCodeShape(otp);
  SignInAttempt attempt(app, req, email);
  auto user = superadminByEmail(app, email);
  if (!user) {
    attempt.failed();
    throw ApiError{400, "Invalid verification code", "INVALID_OTP", {}};
  }
  auto check = app.authStore().useCode(user->id, kPurposeLogin, otp, kCodeAttempts, app.now());
  if (check != AuthStore::CodeCheck::Ok) attempt.failed();
  throwForCode(check);
  attempt.succeeded();
  return sessionAnswer(app, req, *user, "");
}

Response resendSuperadminOtp(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto user = superadminByEmail(app, requireString(body, "email"));
  // Only a sign-in that passed the password step may ask for another code; otherwise anyone
  // could flood an operator's mailbox.
  if (!user ||
      !app.authStore().hasOpenChallenge(user->id, kPurposeLogin, app.now() - kChallengeWindow))
    throw ApiError{400, "Please sign in again to get a new code", "NO_PENDING_SIGN_IN", {}};
  sendLoginCode(app, *user);
  return Response::json(200, {{"message", "A new code has been sent to your email"}});
}

Response refresh(App& app, Request& req) {
  auto fail = [&req](const char* error, const char* code) {
    auto r = Response::error(401, error, code);
    clearRefreshCookie(req, r);
    return r;
  };
  auto cookie = req.cookie(kRefreshCookie);
  if (!cookie || cookie->empty())
    return fail("Your session has ended. Please sign in again.", "NO_SESSION");
  auto now = app.now();
  auto rotation = app.authStore().rotate(*cookie, app.settings().refreshGrace, now);
  auto user = rotation.userId.empty() ? std::nullopt : app.users().findById(rotation.userId);
  // Deactivation revokes the chains, but the window must still learn why its renewal fails, or
  // it would stay on a page whose every call is refused: a chain whose user or organisation is
  // switched off says so, revoked or not.
  if (user && !user->removed && !user->mayWork()) {
    app.authStore().revokeFamily(rotation.familyId, now);
    return fail(user->isActive ? kOrgDeactivated : "Your account has been deactivated",
                "USER_DEACTIVATED");
  }
  if (rotation.kind != AuthStore::Rotation::Ok)
    return fail("Your session has ended. Please sign in again.",
                rotation.kind == AuthStore::Rotation::Reused ? "SESSION_REVOKED" : "NO_SESSION");
  if (!user || !user->mayWork()) {
    app.authStore().revokeFamily(rotation.familyId, now);
    return fail("Your account has been deactivated", "USER_DEACTIVATED");
  }
  if (user->role != rotation.role) {
    app.authStore().revokeFamily(rotation.familyId, now);
    return fail("Your account permissions were updated. Please sign in again.", "ROLE_CHANGED");
  }
  return sessionAnswer(app, req, *user, rotation.familyId, rotation.expiresAt);
}

Response logout(App& app, Request& req) {
  if (auto cookie = req.cookie(kRefreshCookie); cookie && !cookie->empty()) {
    auto family = app.authStore().familyOf(*cookie);
    app.authStore().revokeToken(*cookie, app.now());
    // The screens of this sign-in stop receiving patient data now.
    if (family) app.endLiveConnections({}, *family);
  }
  auto r = Response::json(200, {{"message", "Signed out"}});
  clearRefreshCookie(req, r);
  return r;
}

std::string lowerCase(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Response forgotPassword(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = trimmed(requireString(body, "email"));
  if (email.empty()) throw ApiError{400, "Enter your email address", "VALIDATION_ERROR", {}};
  // Limits are per address asked for, known or not, so a refusal reveals no accounts either.
  auto now = app.now();
  auto wait = app.limits().resetAddresses.wait("address:" + req.remoteAddress, now);
  if (wait == 0) wait = app.limits().resetRequests.take("email:" + lowerCase(email), now);
  if (wait > 0)
    throw RetryLater{wait,
                     "A code was sent recently. Please wait " + waitInWords(wait) +
                         " before asking for another one.",
                     "TOO_MANY_REQUESTS"};
  app.limits().resetAddresses.record("address:" + req.remoteAddress, now);
  // The answer is the same whether or not the address is known, so it reveals no accounts; the
  // look-up, the code and the mail happen after the answer, so its timing reveals none either.
  app.background().post([&app, email, now] {
    if (auto user = app.users().findByEmail(email); user && user->isActive) {
      auto code = app.authStore().createCode(user->id, kPurposeReset, kCodeLifetime, now);
      app.outbox().send({user->email, "Reset your Halvora password",
                         "Your Halvora password reset code is " + code +
                             ". It expires in 10 minutes. If you did not ask for it, ignore this "
                             "mail.",
                         code, std::nullopt});
    }
  });
  return Response::json(
      200, {{"message", "If an account exists for this email, a verification code has been sent"}});
}

Response verifyOtp(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = trimmed(requireString(body, "email"));
  auto otp = trimmed(requireString(body, "otp"));
  requireCodeShape(otp);
  // Wrong codes count per address asked for, across codes: a fresh code brings no fresh tries.
  auto key = "reset:" + lowerCase(email);
  if (auto wait = app.limits().resetCodes.retryAfter(key, app.now()); wait > 0)
    throw RetryLater{wait,
                     "Too many wrong codes: password reset for this account is paused for an "
                     "hour. Please try again in " +
                         waitInWords(wait) + ".",
                     "RESET_BLOCKED"};
  auto user = app.users().findByEmail(email);
  if (!user || !user->isActive) {
    app.limits().resetCodes.failed(key, app.now());
    throw ApiError{400, "Invalid verification code", "INVALID_OTP", {}};
  }
  auto check = app.authStore().useCode(user->id, kPurposeReset, otp, kCodeAttempts, app.now());
  if (check != AuthStore::CodeCheck::Ok) app.limits().resetCodes.failed(key, app.now());
  throwForCode(check);
  auto token = app.authStore().createResetToken(user->id, kResetTokenLifetime, app.now());
  return Response::json(200, {{"resetToken", token}, {"message", "Code verified"}});
}

Response resetWithToken(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto token = requireString(body, "resetToken");
  auto password = requireString(body, "newPassword");
  requirePasswordPolicy(password);  // before the token is spent, so a retry can fix it
  auto userId = app.authStore().consumeResetToken(token, app.now());
  if (!userId)
    throw ApiError{400,
                   "This reset request has expired or was already used. Please start over.",
                   "INVALID_RESET_TOKEN",
                   {}};
  app.users().setPassword(*userId, hashPassword(password), false);
  // Whoever knew the old password loses their sessions and their live screens.
  app.authStore().revokeAllForUser(*userId, app.now());
  app.endLiveConnections(*userId, {});
  return Response::json(200, {{"message", "Password has been reset"}});
}

Response changePassword(App& app, Request& req) {
  auto user = app.requireUser(req);
  auto body = parseJsonObject(req.body);
  auto current = requireString(body, "currentPassword");
  auto next = requireString(body, "newPassword");
  // A stolen token must not become a password guesser: wrong current passwords count against
  // the account and the address as failed sign-ins do.
  SignInAttempt attempt(app, req, user.email);
  // 400, not 401: a 401 would make the client renew its token and retry.
  if (!verifyPassword(user.passwordHash, current)) {
    attempt.failed();
    throw ApiError{400, "Current password is incorrect", "INVALID_PASSWORD", {}};
  }
  attempt.succeeded();
  if (current == next)
    throw ApiError{
        400, "New password must be different from current password", "VALIDATION_ERROR", {}};
  requirePasswordPolicy(next);
  app.users().setPassword(user.id, hashPassword(next), false);
  // Whoever else knew the old password loses their sessions and live screens; this one goes on.
  app.endOtherSessions(req, user.id);
  return Response::json(200, {{"message", "Password changed successfully"}});
}

Response me(App& app, Request& req) {
  return Response::json(200, {{"user", userRecord(app.requireUser(req))}});
}

}  // namespace

void registerAuthRoutes(App& app) {
  auto& r = app.router();
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("POST", "/api/auth/login", bind(login));
  r.add("POST", "/api/auth/verify-superadmin-otp", bind(verifySuperadminOtp));
  r.add("POST", "/api/auth/resend-superadmin-otp", bind(resendSuperadminOtp));
  r.add("POST", "/api/auth/refresh", bind(refresh));
  r.add("POST", "/api/auth/logout", bind(logout));
  r.add("POST", "/api/auth/forgot-password", bind(forgotPassword));
  r.add("POST", "/api/auth/verify-otp", bind(verifyOtp));
  r.add("POST", "/api/auth/reset-with-token", bind(resetWithToken));
  r.add("POST", "/api/auth/change-password", bind(changePassword));
  r.add("GET", "/api/auth/me", bind(me));
}

}  // namespace halvora::service
