// A clinic's WhatsApp message credits: its administrator reads the balance and the ledger and
// buys packs through the payment checkout; the platform's operators define the packs and see
// every organisation's balance.
//
//   GET  /api/whatsapp-credits/balance
//        -> {free, freeAllocated, paid, total, lowBalance, criticalBalance}
//   GET  /api/whatsapp-credits/packs          -> [{id, name, description, credits, price, sortOrder}]
//   GET  /api/whatsapp-credits/transactions?limit=1..100 (30)
//        -> [{id, txType, amount, createdAt, patientName?, packName?}], newest first
//   POST /api/whatsapp-credits/packs/{id}/create-order
//        -> {orderId, amount (paise, GST and fee included), currency, razorpayKeyId, pack}
//   POST /api/whatsapp-credits/verify-payment
//        {razorpayOrderId, razorpayPaymentId, razorpaySignature} -> {success, credits, balance}
//   GET/POST /api/whatsapp-credits/admin/packs, PATCH .../admin/packs/{id} {isActive},
//   GET  /api/whatsapp-credits/admin/usage   (superadmin)
// The balance flags warn before messages stop: low at 50 credits or fewer, critical at 10 or
// fewer. A payment is credited only when its signature is the merchant's HMAC-SHA256 of
// "order id|payment id", for an order of the caller's clinic, and once.

#include <cmath>

#include "delivery/checkout.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"
#include "storage/credit_packs.hpp"
#include "storage/whatsapp_credits.hpp"

namespace halvora::service {

namespace {

// The critical range lies inside the low one, so balanceJson can set both flags: a total of 8
// gives low and critical, 50 gives low alone, and 51 gives neither.
constexpr std::int64_t kLowBalance = 50;
constexpr std::int64_t kCriticalBalance = 10;

// Handlers take the clinic id from the returned caller, not from the request, which keeps each
// query within the administrator's own clinic. A "superadmin" is refused here, just as a clinic's
// "admin" is refused by requireOperator.
ClinicCaller requireClinicAdmin(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only clinic administrators can manage WhatsApp credits", "FORBIDDEN",
                   {}};
  return caller;
}

// Asks for a signed-in user only, not a clinic caller, because the operators' routes work across
// organisations and use no clinic id.
void requireOperator(App& app, const Request& req) {
  if (app.requireUser(req).role != "superadmin")
    throw ApiError{403, "Only platform administrators can manage credit packs", "FORBIDDEN", {}};
}

// Used only for prices shown in JSON: 49950 paise becomes 499.5. Stored prices and order amounts
// stay whole paise, and pricePaise makes the opposite conversion on input.
double rupees(std::int64_t paise) { return static_cast<double>(paise) / 100; }

// Both flags come from the total of free and paid credits, so a clinic with no free credits left
// but 60 paid ones gets no warning.
nlohmann::json balanceJson(const CreditBalance& b) {
  return {{"free", b.free},
          {"freeAllocated", b.freeAllocated},
          {"paid", b.paid},
          {"total", b.total()},
          {"lowBalance", b.total() <= kLowBalance},
          {"criticalBalance", b.total() <= kCriticalBalance}};
}

// A missing description is sent as null, so the key is present in each pack. isActive is added
// only when withState is set, which the operators' routes do and the clinic's list does not.
nlohmann::json packJson(const CreditPack& p, bool withState) {
  nlohmann::json j = {{"id", p.id},
                      {"name", p.name},
                      {"description", p.description ? nlohmann::json(*p.description) : nullptr},
                      {"credits", p.credits},
                      {"price", rupees(p.pricePaise)},
                      {"sortOrder", p.sortOrder}};
  if (withState) j["isActive"] = p.isActive;
  return j;
}

// The clinic's balance with this month's free credits given.
CreditBalance currentBalance(App& app, const ClinicCaller& caller) {
  // The allotment comes before the read; the other way round, the first request of a new month
  // would show the old balance. One request can reach this twice, as verifyPayment does, so it
  // relies on a second call in the same month adding nothing.
  applyMonthlyAllotment(app.db(), caller.clinicId, app.now());
  return app.deliveries().credits().balance(caller.clinicId);
}

// Signing in standInPay and checking in verifyPayment both go through this one merchant, so a
// signature made by the first is accepted by the second.
const CheckoutMerchant& merchant(App& app) {
  return CheckoutMerchant::standIn(app.settings().dataDir);
}

Response balance(App& app, Request& req) {
  auto caller = requireClinicAdmin(app, req);
  return Response::json(200, balanceJson(currentBalance(app, caller)));
}

Response packs(App& app, Request& req) {
  requireClinicAdmin(app, req);
  auto out = nlohmann::json::array();
  for (const auto& p : CreditPacks(app.db()).list(true)) out.push_back(packJson(p, false));
  return Response::json(200, out);
}

Response transactions(App& app, Request& req) {
  auto caller = requireClinicAdmin(app, req);
  // The limit is read digit by digit, so a sign, a blank or a letter resets it to 0 and the range
  // check below refuses it. An empty value also stays at 0, while "030" counts as 30.
  auto text = req.queryValue("limit").value_or("30");
  int limit = 0;
  for (char ch : text) {
    // Testing for more than 100 before the next digit is added keeps the value at 1009 or less, so
    // a long run of digits cannot overflow the int. "1000" gets through the loop as 1000 and fails
    // the range check; "10000" stops at its fifth digit.
    if (ch < '0' || ch > '9' || limit > 100) {
      limit = 0;
      break;
    }
    limit = limit * 10 + (ch - '0');
  }
  if (limit < 1 || limit > 100) invalidField("Limit must be a whole number from 1 to 100");
  // Done before the ledger is read, so that this month's free credits are listed even when the
  // clinic opens the ledger before its balance.
  applyMonthlyAllotment(app.db(), caller.clinicId, app.now());
  auto out = nlohmann::json::array();
  for (const auto& t : creditTransactions(app.db(), caller.clinicId, limit)) {
    // The stored time is multiplied by 1000 because it is in seconds and isoTimestamp takes
    // milliseconds. The patient and pack names are left out when there are none, rather than sent
    // as null.
    nlohmann::json j = {{"id", t.id},
                        {"txType", t.txType},
                        {"amount", t.amount},
                        {"createdAt", isoTimestamp(t.createdAt * 1000)}};
    if (t.patientName) j["patientName"] = *t.patientName;
    if (t.packName) j["packName"] = *t.packName;
    out.push_back(std::move(j));
  }
  return Response::json(200, out);
}

Response createOrder(App& app, Request& req) {
  auto caller = requireClinicAdmin(app, req);
  // No order comes back when the pack cannot be bought, and that becomes the 404. The answer is
  // built from the order itself, so the name, credits and amount the page shows are those the
  // order was made with.
  auto order = CreditPacks(app.db()).createOrder(caller.clinicId, req.params.at("id"), app.now());
  if (!order) throw ApiError{404, "This credit pack is not on sale", "NOT_FOUND", {}};
  return Response::json(200, {{"orderId", order->id},
                              {"amount", order->price.totalPaise()},
                              {"currency", "INR"},
                              {"razorpayKeyId", merchant(app).keyId()},
                              {"pack", {{"name", order->packName}, {"credits", order->credits}}}});
}

// The steps run from cheapest to final: find the order, check the signature, give the monthly
// credits, then mark the order paid. Nothing is credited before markPaid, and the balance in the
// answer is read after it, so it includes the purchase.
Response verifyPayment(App& app, Request& req) {
  auto caller = requireClinicAdmin(app, req);
  auto body = parseJsonObject(req.body);
  auto orderId = requireString(body, "razorpayOrderId");
  auto paymentId = requireString(body, "razorpayPaymentId");
  auto signature = requireString(body, "razorpaySignature");
  CreditPacks orders(app.db());
  // The search is limited to the caller's clinic, so another clinic's order id ends here with a
  // 404, before markFailed or markPaid could touch that order.
  auto order = orders.findOrder(caller.clinicId, orderId);
  if (!order) throw ApiError{404, "Order not found", "NOT_FOUND", {}};
  // An empty payment id is refused whatever its signature. The failure is recorded before the
  // throw, since nothing after the throw would run.
  if (paymentId.empty() || !merchant(app).verify(orderId, paymentId, signature)) {
    orders.markFailed(caller.clinicId, orderId, app.now());
    throw ApiError{400, "The payment could not be verified: its signature is not valid",
                   "INVALID_SIGNATURE", {}};
  }
  // A new month's free credits come before the purchase in the ledger.
  applyMonthlyAllotment(app.db(), caller.clinicId, app.now());
  // Credited and AlreadyCredited give the same answer, so a page that repeats its request after a
  // lost reply still sees success. OtherPayment means the order was settled by a different payment
  // id. UnknownOrder covers an order that was found above but is no longer there when it is
  // marked.
  switch (orders.markPaid(caller.clinicId, orderId, paymentId, app.now())) {
    case PaymentOutcome::Credited:
    case PaymentOutcome::AlreadyCredited:
      break;
    case PaymentOutcome::OtherPayment:
      throw ApiError{409, "This order has already been paid", "ALREADY_PAID", {}};
    case PaymentOutcome::UnknownOrder:
      throw ApiError{404, "Order not found", "NOT_FOUND", {}};
  }
  return Response::json(200, {{"success", true},
                              {"credits", order->credits},
                              {"balance", balanceJson(currentBalance(app, caller))}});
}

Response adminPacks(App& app, Request& req) {
  requireOperator(app, req);
  auto out = nlohmann::json::array();
  // Both flags are the reverse of those in packs: the operators' list is asked for with false and
  // shows each pack's isActive.
  for (const auto& p : CreditPacks(app.db()).list(false)) out.push_back(packJson(p, true));
  return Response::json(200, out);
}

// A price of one rupee or more with at most two decimals, in paise.
std::int64_t pricePaise(const nlohmann::json& v) {
  // The type is checked first because get<double>() throws on a string or null, which would lose
  // the field message.
  if (!v.is_number()) invalidField("Price must be a number");
  double rupees = v.get<double>();
  double paise = rupees * 100;
  // Decimal prices are rarely exact in binary: 19.99 * 100 gives just under 1999, which the
  // tolerance accepts and llround turns into 1999, where a plain cast would give 1998. A price of
  // 10.005 gives about 1000.5, far outside the tolerance, and is refused. The isfinite test
  // catches a number so large that multiplying by 100 overflows to infinity.
  if (!std::isfinite(paise) || std::fabs(paise - std::round(paise)) > 1e-6)
    invalidField("Price can have at most two decimals");
  // The bounds are in paise: 100 is one rupee and 1e11 is a billion rupees, which keeps the
  // rounded value well inside 64 bits.
  if (paise < 100 || paise > 1e11) invalidField("Price must be at least 1");
  return static_cast<std::int64_t>(std::llround(paise));
}

// Accepts min to 100,000,000 inclusive. The JSON type decides what is whole, so 5 passes but 5.0,
// "5" and null do not. The type test must stay first, because get would throw on a string.
std::int64_t wholeNumber(const nlohmann::json& v, const char* message, std::int64_t min) {
  if (!v.is_number_integer() || v.get<std::int64_t>() < min || v.get<std::int64_t>() > 100'000'000)
    invalidField(message);
  return v.get<std::int64_t>();
}

// Creates a pack when the body has no id, and updates the one named otherwise. The pack is built
// from its defaults and not from the stored record, so an optional field the body leaves out
// reaches save with its default value.
Response savePack(App& app, Request& req) {
  requireOperator(app, req);
  auto body = parseJsonObject(req.body);
  CreditPack pack;
  if (auto id = optionalString(body, "id")) pack.id = *id;
  pack.name = trimBlanks(optionalString(body, "name").value_or(""));
  if (pack.name.empty()) invalidField("Name is required");
  if (!body.contains("credits")) invalidField("Credits must be a whole number of 1 or more");
  pack.credits = wholeNumber(body["credits"], "Credits must be a whole number of 1 or more", 1);
  if (!body.contains("price")) invalidField("Price must be at least 1");
  pack.pricePaise = pricePaise(body["price"]);
  // A null sort order counts as absent. The presence test comes first because operator[] on a
  // missing key would add it to the body.
  if (body.contains("sortOrder") && !body["sortOrder"].is_null())
    pack.sortOrder =
        wholeNumber(body["sortOrder"], "Sort order must be a whole number of 0 or more", 0);
  if (auto d = optionalString(body, "description"); d && !trimBlanks(*d).empty())
    pack.description = trimBlanks(*d);
  // Noted before save, because a new pack receives its id there: the find below looks it up by
  // pack.id. Tested afterwards, the id would no longer be empty and a new pack would be answered
  // with 200 instead of 201.
  bool created = pack.id.empty();
  if (!CreditPacks(app.db()).save(pack, app.now()))
    throw ApiError{404, "Credit pack not found", "NOT_FOUND", {}};
  auto saved = CreditPacks(app.db()).find(pack.id);
  return Response::json(created ? 201 : 200, packJson(*saved, true));
}

Response setPackActive(App& app, Request& req) {
  requireOperator(app, req);
  auto body = parseJsonObject(req.body);
  auto active = optionalBool(body, "isActive");
  // This tests whether the field was sent, not its value: false is a valid request to take the
  // pack off sale, while a missing field is an error.
  if (!active) invalidField("isActive must be true or false");
  CreditPacks packs(app.db());
  if (!packs.setActive(req.params.at("id"), *active, app.now()))
    throw ApiError{404, "Credit pack not found", "NOT_FOUND", {}};
  // The pack is read back after the change, so the answer shows what is stored rather than what
  // was asked for.
  return Response::json(200, packJson(*packs.find(req.params.at("id")), true));
}

Response usage(App& app, Request& req) {
  requireOperator(app, req);
  auto out = nlohmann::json::array();
  // One entry per organisation, with the total added up here from free and paid credits.
  // freeAllocated is reported beside them but is not part of the total, and an organisation
  // without a name has no orgName key.
  for (const auto& u : creditUsageByOrganisation(app.db())) {
    nlohmann::json j = {{"orgId", u.orgId},
                        {"freeCredits", u.free},
                        {"freeAllocated", u.freeAllocated},
                        {"paidCredits", u.paid},
                        {"total", u.free + u.paid}};
    if (u.orgName) j["orgName"] = *u.orgName;
    out.push_back(std::move(j));
  }
  return Response::json(200, out);
}

// The stand-in provider's "Pay": the service pays an open order as the provider would and hands
// back the checkout's result, which the page then verifies by the ordinary route. It exists only
// while the service is its own provider; like the provider's own payment page it needs no
// sign-in, only the order's unguessable id.
Response standInPay(App& app, Request& req) {
  if (!merchant(app).isStandIn()) throw ApiError{404, "Not found", "NOT_FOUND", {}};
  auto body = parseJsonObject(req.body);
  auto orderId = requireString(body, "orderId");
  bool known = false;
  {
    // The inner block holds the read guard and the statement only for the lookup, so both are
    // released before the error or the signing below. An order passes in any status but 'paid', so
    // one whose payment failed can be tried again.
    auto guard = app.db().read();
    auto s = app.db().prepare(
        "SELECT 1 FROM whatsapp_credit_orders WHERE id = ?1 AND status <> 'paid'");
    s.bind(1, orderId);
    known = s.step();
  }
  if (!known) throw ApiError{404, "Order not found", "NOT_FOUND", {}};
  // Each call makes a new payment id and writes nothing to the order. The credits arrive only when
  // the page sends these three values to verifyPayment.
  auto paymentId = "pay_" + randomHex(10);
  return Response::json(200, {{"razorpayOrderId", orderId},
                              {"razorpayPaymentId", paymentId},
                              {"razorpaySignature", merchant(app).sign(orderId, paymentId)}});
}

// The stand-in checkout: a script with the provider's constructor, and its own payment frame.
constexpr const char* kCheckoutScript = R"JS((function () {
  var base = new URL(document.currentScript ? document.currentScript.src : location.href);
  var frameOrigin = base.origin;
  var framePath = base.pathname.replace(/checkout\.js$/, 'checkout-frame');
  function Checkout(options) {
    this.options = options || {};
    this.listeners = {};
  }
  Checkout.prototype.on = function (event, handler) {
    this.listeners[event] = handler;
  };
  Checkout.prototype.open = function () {
    var self = this;
    var o = self.options;
    var frame = document.createElement('iframe');
    frame.title = 'Payment checkout';
    frame.src = frameOrigin + framePath + '?order=' + encodeURIComponent(o.order_id || '') +
      '&amount=' + encodeURIComponent(o.amount || 0) + '&name=' + encodeURIComponent(o.name || '') +
      '&description=' + encodeURIComponent(o.description || '');
    // Set through the style object: pages whose policy refuses inline style attributes allow it.
    Object.assign(frame.style, { position: 'fixed', inset: '0', width: '100%', height: '100%', border: '0',
      zIndex: '2147483647', background: 'rgba(15,23,42,.55)' });
    function close() {
      window.removeEventListener('message', onMessage);
      frame.remove();
    }
    function onMessage(event) {
      if (event.origin !== frameOrigin || event.source !== frame.contentWindow) return;
      var m = event.data || {};
      if (m.type === 'paid') {
        close();
        if (o.handler) o.handler(m.result);
      } else if (m.type === 'failed') {
        if (self.listeners['payment.failed']) self.listeners['payment.failed']({ error: { description: m.description } });
      } else if (m.type === 'cancelled') {
        close();
        if (o.modal && o.modal.ondismiss) o.modal.ondismiss();
      }
    }
    window.addEventListener('message', onMessage);
    document.body.appendChild(frame);
  };
  window.Razorpay = Checkout;
})();
)JS";

// The style and script are separate files because the policy sent with this page allows them only
// from its own origin and would block inline ones. Their relative names resolve beside
// checkout-frame, so they must match the registered routes, and kFrameScript finds the elements by
// the ids given here. The empty data: icon spares a favicon request.
constexpr const char* kFramePage = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Payment checkout</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="checkout-frame.css"></head>
<body><main role="dialog" aria-labelledby="t"><h1 id="t">Test payment</h1>
<p id="what"></p><p id="amount"></p>
<div class="actions"><button id="pay" type="button">Pay</button>
<button id="fail" type="button">Fail</button>
<button id="cancel" type="button">Cancel</button></div>
<p id="note" role="status"></p></main>
<script src="checkout-frame.js"></script></body></html>
)HTML";

constexpr const char* kFrameStyle = R"CSS(body{margin:0;display:flex;align-items:center;justify-content:center;min-height:100vh;font-family:system-ui,sans-serif}
main{background:#fff;border-radius:12px;padding:24px;min-width:300px;box-shadow:0 10px 30px rgba(0,0,0,.3)}
h1{font-size:18px;margin:0 0 8px}.actions{display:flex;gap:8px;margin-top:16px}
button{padding:8px 16px;border-radius:8px;border:1px solid #ccc;background:#fff;cursor:pointer}
#pay{background:#10b981;color:#fff;border-color:#10b981}
)CSS";

// Takes the order and the texts from the query that the checkout script put in the frame's
// address, and shows them through textContent, so markup in them is not interpreted. The amount is
// in paise, so 59000 is shown as 590 rupees, and it is for display only: Pay sends just the order
// id. The service's camelCase fields are renamed to the snake_case ones that the provider's
// checkout hands to its handler. After "failed" the frame stays open, so Pay can be pressed again;
// "paid" and "cancelled" close it.
constexpr const char* kFrameScript = R"JS((function () {
  var q = new URLSearchParams(location.search);
  var order = q.get('order') || '';
  document.getElementById('what').textContent = (q.get('name') || '') + ': ' + (q.get('description') || '');
  var amount = Number(q.get('amount') || 0) / 100;
  document.getElementById('amount').textContent = 'Amount: \u20b9' + amount.toLocaleString('en-IN', { maximumFractionDigits: 2 });
  function tell(message) { parent.postMessage(message, '*'); }
  document.getElementById('pay').addEventListener('click', function () {
    fetch('stand-in/pay', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ orderId: order }) })
      .then(function (r) { return r.json().then(function (body) { return { ok: r.ok, body: body }; }); })
      .then(function (r) {
        if (r.ok) tell({ type: 'paid', result: { razorpay_order_id: r.body.razorpayOrderId, razorpay_payment_id: r.body.razorpayPaymentId, razorpay_signature: r.body.razorpaySignature } });
        else document.getElementById('note').textContent = r.body.error || 'Payment failed';
      });
  });
  document.getElementById('fail').addEventListener('click', function () {
    tell({ type: 'failed', description: 'Payment declined by the test bank' });
  });
  document.getElementById('cancel').addEventListener('click', function () { tell({ type: 'cancelled' }); });
})();
)JS";

Response standInFile(App& app, const char* body, const char* type) {
  // The same gate as in standInPay, so with another provider the script, page and style all answer
  // 404 along with the payment itself.
  if (!merchant(app).isStandIn()) throw ApiError{404, "Not found", "NOT_FOUND", {}};
  Response r;
  r.body = body;
  r.setHeader("Content-Type", type);
  // With no-store a browser fetches the files anew each time, so the page, its script and its
  // style cannot come from different releases.
  r.setHeader("Cache-Control", "no-store");
  r.setHeader("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace

// The handlers keep a reference to app, so it must outlive the router that holds them.
void registerWhatsAppCreditRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/whatsapp-credits/balance", [&app](Request& req) { return balance(app, req); });
  r.add("GET", "/api/whatsapp-credits/packs", [&app](Request& req) { return packs(app, req); });
  r.add("GET", "/api/whatsapp-credits/transactions",
        [&app](Request& req) { return transactions(app, req); });
  r.add("POST", "/api/whatsapp-credits/verify-payment",
        [&app](Request& req) { return verifyPayment(app, req); });
  r.add("POST", "/api/whatsapp-credits/packs/:id/create-order",
        [&app](Request& req) { return createOrder(app, req); });
  r.add("GET", "/api/whatsapp-credits/admin/packs",
        [&app](Request& req) { return adminPacks(app, req); });
  r.add("POST", "/api/whatsapp-credits/admin/packs",
        [&app](Request& req) { return savePack(app, req); });
  r.add("PATCH", "/api/whatsapp-credits/admin/packs/:id",
        [&app](Request& req) { return setPackActive(app, req); });
  r.add("GET", "/api/whatsapp-credits/admin/usage", [&app](Request& req) { return usage(app, req); });
  r.add("POST", "/api/whatsapp-credits/stand-in/pay",
        [&app](Request& req) { return standInPay(app, req); });
  // The script finds its frame by replacing "checkout.js" at the end of its own address with
  // "checkout-frame", so these two routes must share one path prefix.
  r.add("GET", "/api/whatsapp-credits/checkout.js", [&app](Request&) {
    return standInFile(app, kCheckoutScript, "text/javascript; charset=utf-8");
  });
  r.add("GET", "/api/whatsapp-credits/checkout-frame", [&app](Request&) {
    auto r = standInFile(app, kFramePage, "text/html; charset=utf-8");
    // Its own page: its script and style only, framed by anyone (it holds nothing of value).
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                "img-src data:");
    return r;
  });
  r.add("GET", "/api/whatsapp-credits/checkout-frame.js", [&app](Request&) {
    return standInFile(app, kFrameScript, "text/javascript; charset=utf-8");
  });
  r.add("GET", "/api/whatsapp-credits/checkout-frame.css", [&app](Request&) {
    return standInFile(app, kFrameStyle, "text/css; charset=utf-8");
  });
}

}  // namespace halvora::service
