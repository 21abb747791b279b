// Buying WhatsApp credits: orders at the pack's price of the moment, payments credited only
// with the merchant's signature, for the caller's clinic, once; the monthly free credits; the
// operators' packs.
#include <thread>

#include "delivery/checkout.hpp"
#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"
#include "storage/credit_packs.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Adds an operator, who manages the packs, and an administrator of the second clinic, whose orders
// must stay out of adminId's reach.
struct CreditsTest : PracticeFixture {
  std::string operatorId, otherAdminId;

  void SetUp() override {
    // Has to come first: the lines below use the app and the second clinic's ids.
    PracticeFixture::SetUp();
    operatorId = app->users().findByEmail("superadmin@demo.halvora.in")->id;
    otherAdminId = app->users().createUser(NewUser{"Sahyadri Admin", "admin@sahyadri.in",
                                                   std::nullopt, "admin", "x", otherClinicId,
                                                   otherOrgId, std::nullopt, false, true});
  }

  // Uses EXPECT because a fatal ASSERT works only in functions returning void. After a failure the
  // error body is returned, and the caller's read of "orderId" then fails too.
  nlohmann::json order(const std::string& packId, const std::string& user) {
    auto r = call("POST", "/api/whatsapp-credits/packs/" + packId + "/create-order", user);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  }
  // Signs for the tests with the merchant kept in the test's own folder, whose signatures the app
  // accepts.
  const CheckoutMerchant& merchant() { return CheckoutMerchant::standIn(dir.path); }
  // The signature covers the order and the payment id together, so changing either one calls for a
  // new signature.
  nlohmann::json paid(const std::string& orderId, const std::string& paymentId) {
    return {{"razorpayOrderId", orderId},
            {"razorpayPaymentId", paymentId},
            {"razorpaySignature", merchant().sign(orderId, paymentId)}};
  }
  Response verify(const nlohmann::json& result, const std::string& user) {
    return call("POST", "/api/whatsapp-credits/verify-payment", user, result.dump());
  }
  // Leaves out the free credits, so the monthly allocation cannot blur the figures the payment
  // tests compare.
  std::int64_t paidCredits(const std::string& clinic) {
    return app->deliveries().credits().balance(clinic).paid;
  }
  // Counts ledger entries apart from the balance, so a purchase written twice shows up even if the
  // balance is right. COUNT(*) gives a row even when nothing matches, so the result of step()
  // needs no check.
  int purchases(const std::string& clinic) {
    auto s = app->db().prepare(
        "SELECT COUNT(*) FROM whatsapp_credit_transactions WHERE clinic_id = ?1 AND "
        "tx_type = 'topup_purchase'");
    s.bind(1, clinic);
    s.step();
    return static_cast<int>(s.integer(0));
  }
};

}  // namespace

TEST_F(CreditsTest, AnOrderIsCreditedOnceWithTheMerchantsSignature) {
  auto packs = json(call("GET", "/api/whatsapp-credits/packs", adminId));
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0]["credits"], 1000);
  EXPECT_EQ(packs[0]["price"], 499.0);
  EXPECT_EQ(packs[1]["sortOrder"], 2);

  auto o = order("value-3000", adminId);
  // ₹1499 + GST 270 + fee 30, in paise.
  EXPECT_EQ(o["amount"], 179900);
  EXPECT_EQ(o["currency"], "INR");
  EXPECT_EQ(o["pack"], (nlohmann::json{{"name", "Value Pack"}, {"credits", 3000}}));
  auto id = o["orderId"].get<std::string>();

  struct Step {
    const char* label;
    nlohmann::json result;
    int status;
    std::int64_t paid;
  };
  // This is a genuine signature by the same merchant, but for another payment, so the refusal
  // depends on what was signed and not on how it looks.
  auto forged = paid(id, "pay_1");
  forged["razorpaySignature"] = merchant().sign(id, "pay_other");
  // The steps run in this order on one order, and `paid` is the balance after each. Sending the
  // same payment again is answered with 200 and adds nothing, so a client may repeat it; a
  // different payment for the credited order is a conflict.
  const std::vector<Step> steps = {
      {"a forged result changes nothing", forged, 400, 0},
      {"the valid result credits the order", paid(id, "pay_1"), 200, 3000},
      {"the same result again credits nothing more", paid(id, "pay_1"), 200, 3000},
      {"another payment for a credited order", paid(id, "pay_2"), 409, 3000},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    auto r = verify(s.result, adminId);
    EXPECT_EQ(r.status, s.status) << r.body;
    EXPECT_EQ(paidCredits(clinicId), s.paid);
  }
  // Four verifications, two of them answered with 200, leave a single purchase in the ledger.
  EXPECT_EQ(purchases(clinicId), 1);
  auto history = json(call("GET", "/api/whatsapp-credits/transactions?limit=5", adminId));
  EXPECT_EQ(history[0]["txType"], "topup_purchase");
  EXPECT_EQ(history[0]["amount"], 3000);
  EXPECT_EQ(history[0]["packName"], "Value Pack");
}

TEST_F(CreditsTest, RefusedPaymentsAndOrdersChangeNothing) {
  // Both orders exist before the refusals start, and `mine` is used again at the end to show that
  // the refused attempts did not spend it.
  auto mine = order("starter-1000", adminId)["orderId"].get<std::string>();
  auto theirs = order("starter-1000", otherAdminId)["orderId"].get<std::string>();
  auto wrong = paid(mine, "pay_9");
  wrong["razorpaySignature"] = std::string(64, '0');
  struct Case {
    const char* label;
    nlohmann::json result;
    int status;
  };
  // Apart from the first row, the signatures are genuine, so those refusals come from the order's
  // clinic, the unknown order and the empty payment id.
  for (const auto& c : std::vector<Case>{{"a wrong signature", wrong, 400},
                                         {"another clinic's order", paid(theirs, "pay_3"), 404},
                                         {"an unknown order", paid("order_nothing", "pay_4"), 404},
                                         {"no payment id", paid(mine, ""), 400}}) {
    auto r = verify(c.result, adminId);
    EXPECT_EQ(r.status, c.status) << c.label << ": " << r.body;
  }
  EXPECT_EQ(paidCredits(clinicId), 0);
  // The other clinic gains nothing either, although the payment for its order was correctly
  // signed.
  EXPECT_EQ(paidCredits(otherClinicId), 0);

  // Takes the pack off sale directly in storage. From then on, ordering it gets the same 404 as a
  // pack that does not exist.
  ASSERT_TRUE(CreditPacks(app->db()).setActive("starter-1000", false, clock));
  EXPECT_EQ(call("POST", "/api/whatsapp-credits/packs/starter-1000/create-order", adminId).status,
            404);
  EXPECT_EQ(call("POST", "/api/whatsapp-credits/packs/nope/create-order", adminId).status, 404);
  EXPECT_EQ(json(call("GET", "/api/whatsapp-credits/packs", adminId)).size(), 1u);
  // The order placed before the pack left sale still buys what it recorded.
  EXPECT_EQ(verify(paid(mine, "pay_5"), adminId).status, 200);
  // These 1000 credits come from `mine` alone, after a wrong signature and an empty payment id had
  // been refused for it.
  EXPECT_EQ(paidCredits(clinicId), 1000);
}

TEST_F(CreditsTest, AnOrderKeepsThePackAsItWasOrdered) {
  auto id = order("starter-1000", adminId)["orderId"].get<std::string>();
  // Sending an existing id edits that pack and answers 200; a pack created without an id gets 201.
  auto edit = call("POST", "/api/whatsapp-credits/admin/packs", operatorId,
                   R"({"id":"starter-1000","name":"Bigger Starter","credits":5000,"price":10})");
  ASSERT_EQ(edit.status, 200) << edit.body;
  EXPECT_EQ(verify(paid(id, "pay_1"), adminId).status, 200);
  // The pack now offers 5000 credits, but the order was placed for 1000 and credits that number.
  EXPECT_EQ(paidCredits(clinicId), 1000);
  auto history = json(call("GET", "/api/whatsapp-credits/transactions", adminId));
  // The ledger also shows the name from the time of the order, not "Bigger Starter".
  EXPECT_EQ(history[0]["packName"], "Starter Pack");
}

TEST_F(CreditsTest, VerificationsAtOnceCreditOnce) {
  auto id = order("value-3000", adminId)["orderId"].get<std::string>();
  auto result = paid(id, "pay_1");
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized while they run. Each thread writes its own
  // element, so no lock is needed.
  std::vector<int> statuses(6);
  // Captures i by value because the loop goes on changing it; by reference, a thread could write
  // to another's slot or past the end.
  for (std::size_t i = 0; i < statuses.size(); ++i)
    threads.emplace_back([&, i] { statuses[i] = verify(result, adminId).status; });
  for (auto& t : threads) t.join();
  // The calls that lose the race also get 200, because to them the payment is a repeat of one
  // already credited.
  for (int s : statuses) EXPECT_EQ(s, 200);
  // If each of the six calls had credited the order, this would be 18000.
  EXPECT_EQ(paidCredits(clinicId), 3000);
  EXPECT_EQ(purchases(clinicId), 1);
}

TEST_F(CreditsTest, TheMonthsFreeCreditsAreGrantedOnceAcrossTheMonthBoundary) {
  // Lists only the monthly grants and resets. Entries written in the same second share created_at,
  // so rowid keeps them in the order they were inserted.
  auto grants = [&] {
    auto s = app->db().prepare(
        "SELECT tx_type, amount FROM whatsapp_credit_transactions WHERE clinic_id = ?1 AND "
        "tx_type IN ('free_allocation', 'free_reset') ORDER BY created_at, rowid");
    s.bind(1, clinicId);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0) + " " + std::to_string(s.integer(1)));
    return out;
  };
  // Stores a patient and a consultation and returns what addConsultation gives, which the spends
  // below are booked against.
  auto consultation = [&](const std::string& phone) {
    PatientInput in{};
    in.name = "Patient " + phone;
    in.age = 30;
    in.gender = "FEMALE";
    in.phone = phone;
    Consultation c;
    c.clinicId = clinicId;
    c.patientId = app->patients().createOrReuse(clinicId, in, clock).id;
    c.doctorId = doctorId;
    c.diagnosis = "Viral fever";
    c.createdAt = clock;
    c.clinicDay = "2027-01-15";
    return app->practice().addConsultation(c);
  };
  // January: the first read gives the month's 100.
  EXPECT_EQ(json(call("GET", "/api/whatsapp-credits/balance", adminId))["free"], 100);
  auto first = consultation("9811100011"), second = consultation("9811100012");
  auto& credits = app->deliveries().credits();
  // Leaves 99 of January's 100, which is where the reset of -99 further down comes from.
  app->db().transaction([&] { EXPECT_TRUE(credits.spendOneInTransaction(clinicId, first, clock)); });
  // 1 February, 01:30 in the clinic: two spends at once open the month.
  clock = daysFromDate("2027-02-01") * 86400 - 4 * 3600;
  // The clock now reads 20:00 UTC on 31 January, which is 01:30 on 1 February at UTC+5:30. A month
  // taken from UTC would still be January and would open nothing.
  std::thread a([&] { app->db().transaction([&] { credits.spendOneInTransaction(clinicId, first, clock); }); });
  std::thread b([&] { app->db().transaction([&] { credits.spendOneInTransaction(clinicId, second, clock); }); });
  // Both threads must finish before the ledger is read, and before the locals they use by
  // reference go away.
  a.join();
  b.join();
  // January's grant, then a single reset and a single new grant, although two spends arrived in
  // the new month together. The unused 99 lapse and are not carried over.
  EXPECT_EQ(grants(), (std::vector<std::string>{"free_allocation 100", "free_reset -99",
                                                "free_allocation 100"}));
  auto balance = json(call("GET", "/api/whatsapp-credits/balance", adminId));
  // Both February spends count: 100 - 1 - 1 = 98. The ledger agrees: 100 - 1 - 99 + 100 - 1 - 1 =
  // 98.
  EXPECT_EQ(balance["free"], 98);
  EXPECT_EQ(balance["freeAllocated"], 100);
  auto history = json(call("GET", "/api/whatsapp-credits/transactions?limit=2", adminId));
  EXPECT_EQ(history[0]["txType"], "debit");
  EXPECT_EQ(history[0]["amount"], -1);
  EXPECT_TRUE(history[0].contains("patientName"));
}

TEST_F(CreditsTest, OnlyOperatorsChangePacksAndBadPacksAreRefused) {
  struct Case {
    const char* method;
    std::string path, user, body;
    int status;
    const char* error;  // the field the 400 names
  };
  const std::string packs = "/api/whatsapp-credits/admin/packs";
  // The first three rows are well-formed requests, so their 403 comes from the caller not being an
  // operator. Each 400 row breaks one field only: 1.5 is not a whole number of credits, 9.999 has
  // more than two decimals, and "10" is text. An unknown id is refused with 404, so a POST does
  // not create a pack under an id the caller chose.
  const std::vector<Case> cases = {
      {"POST", packs, adminId, R"({"name":"X","credits":10,"price":10})", 403, ""},
      {"PATCH", packs + "/starter-1000", adminId, R"({"isActive":false})", 403, ""},
      {"GET", "/api/whatsapp-credits/admin/usage", adminId, "", 403, ""},
      {"POST", packs, operatorId, R"({"name":"  ","credits":10,"price":10})", 400, "Name"},
      {"POST", packs, operatorId, R"({"name":"X","credits":0,"price":10})", 400, "Credits"},
      {"POST", packs, operatorId, R"({"name":"X","credits":1.5,"price":10})", 400, "Credits"},
      {"POST", packs, operatorId, R"({"name":"X","credits":10,"price":0.5})", 400, "Price"},
      {"POST", packs, operatorId, R"({"name":"X","credits":10,"price":9.999})", 400, "Price"},
      {"POST", packs, operatorId, R"({"name":"X","credits":10,"price":"10"})", 400, "Price"},
      {"POST", packs, operatorId, R"({"name":"X","credits":10,"price":10,"sortOrder":-1})", 400,
       "Sort order"},
      {"POST", packs, operatorId, R"({"id":"nope","name":"X","credits":10,"price":10})", 404, ""},
      {"PATCH", packs + "/nope", operatorId, R"({"isActive":false})", 404, ""},
      {"PATCH", packs + "/starter-1000", operatorId, R"({"isActive":"no"})", 400, "isActive"},
  };
  // The operators' whole list is kept and compared after the loop, so a refused request that still
  // wrote something would be noticed.
  auto before = json(call("GET", packs, operatorId));
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, c.user, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.body << ": " << r.body;
    // Only a 400 names a field; the other rows carry an empty text here.
    if (c.status == 400) {
      EXPECT_NE(json(r)["error"].get<std::string>().find(c.error), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(json(call("GET", packs, operatorId)), before);

  // No id is sent, so a new pack is made. Its price of 1499.5 is accepted where 9.999 was not, and
  // it is on sale although isActive was not given.
  auto made = call("POST", packs, operatorId,
                   R"({"name":"Clinic Pack","credits":500,"price":1499.5,"sortOrder":3})");
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(json(made)["price"], 1499.5);
  EXPECT_EQ(json(made)["isActive"], true);
  EXPECT_EQ(call("PATCH", packs + "/value-3000", operatorId, R"({"isActive":false})").status, 200);
  std::vector<std::string> onSale;
  for (const auto& p : json(call("GET", "/api/whatsapp-credits/packs", adminId)))
    onSale.push_back(p["name"]);
  // Follows the sort order: the new pack has 3, and the pack just withdrawn no longer appears
  // between the two.
  EXPECT_EQ(onSale, (std::vector<std::string>{"Starter Pack", "Clinic Pack"}));
}

TEST_F(CreditsTest, UsageSumsByOrganisationAndLimitsAreChecked) {
  // Called for its effect, not its answer: reading the balance grants this clinic its 100 free
  // credits for the month.
  call("GET", "/api/whatsapp-credits/balance", adminId);
  // The second clinic gets 40 paid credits and its balance is never read here, so its free figures
  // stay at 0 in the usage below.
  app->deliveries().credits().add(otherClinicId, 40, false, "admin_adjustment", clock);
  auto usage = json(call("GET", "/api/whatsapp-credits/admin/usage", operatorId));
  std::map<std::string, nlohmann::json> byOrg;
  // Keyed by organisation so that the checks do not depend on the order of the rows.
  for (const auto& u : usage) byOrg[u["orgId"]] = u;
  EXPECT_EQ(byOrg[orgId]["total"], 100);
  EXPECT_EQ(byOrg[orgId]["freeAllocated"], 100);
  EXPECT_EQ(byOrg[otherOrgId], (nlohmann::json{{"orgId", otherOrgId},
                                               {"orgName", "Sahyadri Clinic"},
                                               {"freeCredits", 0},
                                               {"freeAllocated", 0},
                                               {"paidCredits", 40},
                                               {"total", 40}}));
  // 0 and 101 lie just outside the accepted range, while 100 is still allowed below. Text and
  // negative numbers are refused with 400, not replaced by a default.
  for (const char* limit : {"0", "101", "x", "-1"})
    EXPECT_EQ(call("GET", std::string("/api/whatsapp-credits/transactions?limit=") + limit, adminId)
                  .status,
              400)
        << limit;
  EXPECT_EQ(call("GET", "/api/whatsapp-credits/transactions?limit=100", adminId).status, 200);
}
