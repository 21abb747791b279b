// A clinic's WhatsApp message credits, as its administrator sees them.
//
//   GET /api/whatsapp-credits/balance
//        -> {free, freeAllocated, paid, total, lowBalance, criticalBalance}
// The flags warn before messages stop: low at 50 credits or fewer, critical at 10 or fewer.
#include "routes/clinic_caller.hpp"
#include "storage/whatsapp_credits.hpp"

namespace halvora::service {

namespace {

constexpr std::int64_t kLowBalance = 50;
constexpr std::int64_t kCriticalBalance = 10;

ClinicCaller requireClinicAdmin(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only clinic administrators can manage WhatsApp credits", "FORBIDDEN",
                   {}};
  return caller;
}

Response balance(App& app, Request& req) {
  auto caller = requireClinicAdmin(app, req);
  auto b = WhatsAppCredits(app.db()).balance(caller.clinicId);
  return Response::json(200, {{"free", b.free},
                              {"freeAllocated", b.freeAllocated},
                              {"paid", b.paid},
                              {"total", b.total()},
                              {"lowBalance", b.total() <= kLowBalance},
                              {"criticalBalance", b.total() <= kCriticalBalance}});
}

}  // namespace

void registerWhatsAppCreditRoutes(App& app) {
  app.router().add("GET", "/api/whatsapp-credits/balance",
                   [&app](Request& req) { return balance(app, req); });
}

}  // namespace halvora::service
