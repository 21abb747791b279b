// The caller's clinic as the workspaces read it.
//
//   GET /api/clinic/profile -> {id, name, address, consultationFee, announcementLanguage,
//                               prescriptionLanguage, voiceGender, pharmaBranding}
// Until the administrator's profile page stores its settings, every clinic carries the defaults
// a new clinic starts with (fee 500, announcements in Marathi with a female voice).
#include "routes/clinic_caller.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

void registerClinicProfileRoutes(App& app) {
  app.router().add("GET", "/api/clinic/profile", [&app](Request& req) {
    auto caller = requireClinicCaller(app, req);
    auto clinic = app.practice().clinicHeader(caller.clinicId);
    auto settings = clinicSettings(app, caller.clinicId);
    return Response::json(200, {{"id", caller.clinicId},
                                {"name", clinic.name},
                                {"address", clinic.place},
                                {"consultationFee", settings.consultationFee},
                                {"announcementLanguage", settings.announcementLanguage},
                                {"prescriptionLanguage", settings.prescriptionLanguage},
                                {"voiceGender", settings.voiceGender},
                                {"pharmaBranding", nullptr}});
  });
}

}  // namespace halvora::service
