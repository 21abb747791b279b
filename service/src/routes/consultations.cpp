// A patient's consultations and the printable prescription of one.
//
//   GET /api/consultations/{patientId}   -> the patient's consultations, newest first
//   GET /api/consultations/{id}/pdf      -> application/pdf
#include "pdf/consultation_document.hpp"
#include "routes/practice_caller.hpp"

namespace halvora::service {

namespace {

Response listConsultations(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto list = nlohmann::json::array();
  // The store's order is kept as it comes. With no consultations the answer is an empty list, not
  // a 404.
  for (const auto& c : app.practice().consultationsOf(*user.clinicId, req.params["patientId"]))
    list.push_back(consultationRecord(c));
  return Response::json(200, list);
}

// The lookup takes the caller's clinic along with the id and relies on requirePracticeCaller
// having returned a user with a clinic. The PDF is rendered anew on each request, and no-store
// keeps browsers from holding a copy of the patient's prescription.
Response consultationPdf(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto consultation = app.practice().consultation(*user.clinicId, req.params["id"]);
  if (!consultation) throw ApiError{404, "Consultation not found", "NOT_FOUND", {}};
  Response r;
  r.status = 200;
  r.body = renderPrescriptionPdf(
      consultationDocument(app.db(), app.practice(), *consultation, app.linkOrigin(req)));
  r.setHeader("Content-Type", "application/pdf");
  r.setHeader("Content-Disposition",
              "inline; filename=\"prescription-" + consultation->id + ".pdf\"");
  r.setHeader("Cache-Control", "no-store");
  return r;
}

}  // namespace

void registerConsultationRoutes(App& app) {
  auto& r = app.router();
  // The same position holds a patient id in this route and a consultation id in the next; the
  // trailing "pdf" segment tells them apart.
  r.add("GET", "/api/consultations/:patientId",
        [&app](Request& req) { return listConsultations(app, req); });
  r.add("GET", "/api/consultations/:id/pdf",
        [&app](Request& req) { return consultationPdf(app, req); });
}

}  // namespace halvora::service
