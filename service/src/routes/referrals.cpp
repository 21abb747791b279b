// The check of a referral code the registration page makes, before anyone is signed in.
//
//   GET /api/referrals/validate/:code -> {valid, code?, salesPersonName?}
// Valid means switched on and not past its expiry; case does not matter. An unknown or
// malformed code is simply not valid: the page lets the clinic sign up without it.
#include "app.hpp"
#include "storage/referrals.hpp"

namespace halvora::service {

void registerReferralRoutes(App& app) {
  app.router().add("GET", "/api/referrals/validate/:code", [&app](Request& req) {
    const auto& code = req.params.at("code");
    if (code.empty() || code.size() > 20) return Response::json(200, {{"valid", false}});
    auto found = ReferralStore(app.db()).active(code, app.now());
    if (!found) return Response::json(200, {{"valid", false}});
    return Response::json(
        200, {{"valid", true}, {"code", found->code}, {"salesPersonName", found->salesPersonName}});
  });
}

}  // namespace halvora::service
