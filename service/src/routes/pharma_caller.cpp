/*
 * Decides whether a request comes from a member of an active pharma partner, shapes partner and
 * member records as JSON, and reads trimmed text fields from request bodies. The admin check
 * builds on the member check, so a caller is tested for sign-in, membership, company state and
 * admin role in that order. The field readers are layered in the same way, with the e-mail reader
 * going through the required-text one. Nothing is kept between calls.
 */
#include "routes/pharma_caller.hpp"

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"

namespace halvora::service {

PharmaCaller requirePharmaCaller(App& app, const Request& request) {
  auto user = app.requireUser(request);
  auto forbidden = [] {
    return ApiError{403, "Only a pharma partner's team can do this", "FORBIDDEN", {}};
  };
  // The role alone is not enough: an account tied to a clinic or marked as sponsored is refused
  // even with a pharma role. The pharmaId test also guards the dereference below.
  if ((user.role != "pharma_admin" && user.role != "pharma_rep") || user.clinicId ||
      user.pharmaSponsored || !user.pharmaId)
    throw forbidden();
  auto company = PharmaStore(app.db()).find(*user.pharmaId);
  if (!company) throw forbidden();
  // An inactive partner gets its own code, so a client can tell it from the plain FORBIDDEN given
  // to outsiders and to accounts whose company is not found.
  if (!company->isActive)
    throw ApiError{403, "Your company's partnership is not active", "PHARMA_INACTIVE", {}};
  // `user` is moved from here, so the role must be read through `caller.user` afterwards.
  PharmaCaller caller{std::move(user), company->id, false};
  caller.isAdmin = caller.user.role == "pharma_admin";
  return caller;
}

PharmaCaller requirePharmaAdmin(App& app, const Request& request) {
  auto caller = requirePharmaCaller(app, request);
  if (!caller.isAdmin)
    throw ApiError{403, "Only your company's admin can do this", "FORBIDDEN", {}};
  return caller;
}

nlohmann::json companyRecord(const PharmaCompany& c, const PharmaCounts& counts) {
  const auto& d = c.details;
  nlohmann::json j = {
      {"id", c.id},
      {"name", d.name},
      {"brandName", d.brandName},
      {"contactEmail", d.contactEmail},
      {"contactPhone", d.contactPhone},
      {"address", d.address},
      {"city", d.city},
      {"state", d.state},
      {"pincode", d.pincode},
      {"brandingConfig",
       {{"showInSidebar", d.branding.showInSidebar},
        {"showOnPrescription", d.branding.showOnPrescription},
        {"showOnKiosk", d.branding.showOnKiosk}}},
      {"isActive", c.isActive},
      {"activeDoctors", counts.activeDoctors},
      {"activeClinics", counts.activeClinics},
      {"activeReps", counts.activeReps},
  };
  // Optional values are left out when unset, not sent as null.
  if (d.brandTagline) j["brandTagline"] = *d.brandTagline;
  if (d.gstin) j["gstin"] = *d.gstin;
  return j;
}

nlohmann::json memberRecord(const PharmaMember& m) {
  nlohmann::json j = {
      {"id", m.user.id},
      {"name", m.user.name},
      {"email", m.user.email},
      {"role", m.user.role},
      {"isTeamLead", m.isTeamLead},
      {"isActive", m.user.isActive},
      {"mustChangePassword", m.user.mustChangePassword},
  };
  if (m.user.phone) j["phone"] = *m.user.phone;
  if (m.territory) {
    j["territory"] = {{"state", m.territory->state}};
    if (m.territory->district) j["territory"]["district"] = *m.territory->district;
  }
  return j;
}

std::string requiredText(const nlohmann::json& body, const char* field, std::size_t max) {
  auto value = trimBlanks(requireString(body, field));
  if (value.empty()) invalidField(std::string(field) + " is required");
  // Length is measured in bytes after trimming, so surrounding blanks do not count against `max`.
  if (value.size() > max)
    invalidField(std::string(field) + " must be at most " + std::to_string(max) + " characters");
  return value;
}

std::optional<std::string> optionalText(const nlohmann::json& body, const char* field,
                                        std::size_t max) {
  auto value = optionalString(body, field);
  if (!value) return std::nullopt;
  auto trimmed = trimBlanks(*value);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.size() > max)
    invalidField(std::string(field) + " must be at most " + std::to_string(max) + " characters");
  return trimmed;
}

std::string requiredEmail(const nlohmann::json& body, const char* field) {
  auto email = requiredText(body, field, 254);
  if (!isEmailAddress(email)) invalidField(std::string(field) + " must be a valid email address");
  return email;
}

}  // namespace halvora::service
