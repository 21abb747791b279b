// Prescription delivery: the WhatsApp message on the scheduler's clock with its credit, the
// e-mail with the PDF in the outbox, refusals, and what a restart does to a pending message.
#include <sodium.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "practice_fixture.hpp"
#include "storage/credit_packs.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Deliveries run against a clock that only the tests move, so a timed step happens when advance()
// is called and not while a test is waiting.
struct DeliveryTest : PracticeFixture {
  // Clinics here start with no credits at all: each test gives what it spends.
  void SetUp() override {
    // Comes before the base SetUp so that the allowance is already zero while the fixture is being
    // built.
    setMonthlyFreeCredits(0);
    PracticeFixture::SetUp();
  }
  // Puts the allowance back to 100, so the zero does not carry over into tests that run after
  // these.
  void TearDown() override { setMonthlyFreeCredits(100); }

  // The store can reuse a patient, so each test passes phone numbers of its own to get a separate
  // one.
  std::string patient(const std::string& clinic, const std::string& phone,
                      std::optional<std::string> email = std::nullopt) {
    PatientInput in;
    in.name = "Asha Patil";
    in.age = 34;
    in.gender = "FEMALE";
    in.phone = phone;
    in.email = email;
    in.symptoms = "Fever";
    return app->patients().createOrReuse(clinic, in, clock).id;
  }

  // Saving the consultation is what starts the WhatsApp delivery; no separate send call follows.
  // An empty by means doctorId.
  std::string save(const std::string& patientId, const std::string& by = "") {
    nlohmann::json body = {{"patientId", patientId},
                           {"diagnosis", "Viral fever"},
                           {"prescriptionText", "Paracetamol 650mg"},
                           {"consultationFee", 500}};
    auto r = call("POST", "/api/consultations", by.empty() ? doctorId : by, body.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return json(r)["id"];
  }

  // Moves the clock on and runs what fell due.
  void advance(int seconds) {
    // The clock has to move first, because runDue decides by it what has fallen due.
    clock += seconds;
    app->scheduler().runDue();
  }

  nlohmann::json status(const std::string& id) {
    auto r = call("GET", "/api/consultations/" + id + "/whatsapp-status", doctorId);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  }

  // The false marks the credits as paid. Free ones are added with true and show up in a separate
  // balance.
  void giveCredits(std::int64_t n) {
    app->deliveries().credits().add(clinicId, n, false, "topup_purchase", clock);
  }
};

// Keeps the events in the order they arrived, so a test can compare the whole sequence and notice
// a repeated or missing step.
std::vector<std::string> statuses(const Listener& l, const std::string& event) {
  std::vector<std::string> out;
  for (auto& p : l.payloadsOf(event)) out.push_back(p["status"]);
  return out;
}

}  // namespace

TEST_F(DeliveryTest, ASavedPrescriptionGoesOutByWhatsAppForOneCredit) {
  app->deliveries().credits().add(clinicId, 1, true, "free_allocation", clock);
  giveCredits(5);
  // Both listeners are attached before the save, because the save itself already sends the pending
  // event.
  auto hub = hubListener(clinicId);
  auto other = hubListener(otherClinicId);
  auto id = save(patient(clinicId, "9811100001"));

  EXPECT_EQ(status(id)["status"], "pending");
  // Eight seconds in steps of two take the message through sent, delivered and read. The empty
  // scheduler checked below shows that no timer is left behind.
  for (int i = 0; i < 4; ++i) advance(2);
  EXPECT_EQ(statuses(hub, "whatsappStatus"),
            (std::vector<std::string>{"pending", "sent", "delivered", "read"}));
  EXPECT_EQ(hub.payloadsOf("whatsappStatus").back()["consultationId"], id);
  EXPECT_TRUE(other.payloadsOf("whatsappStatus").empty());
  EXPECT_EQ(status(id)["status"], "read");
  EXPECT_EQ(app->scheduler().pending(), 0u);

  auto balance = app->deliveries().credits().balance(clinicId);
  EXPECT_EQ(balance.free, 0) << "the free credit goes first";
  EXPECT_EQ(balance.paid, 5);

  // Another clinic's consultation is not there for this caller.
  auto r = call("GET", "/api/consultations/" + id + "/whatsapp-status", otherDoctorId);
  EXPECT_EQ(r.status, 404);
}

TEST_F(DeliveryTest, WithoutCreditsTheDeliveryFailsAndARetryAnswers402) {
  auto hub = hubListener(clinicId);
  auto id = save(patient(clinicId, "9811100002"));
  auto s = status(id);
  EXPECT_EQ(s["status"], "failed");
  // The flag tells this failure from one of the channel, which also reads failed but has noCredits
  // false.
  EXPECT_EQ(s["noCredits"], true);
  EXPECT_EQ(s["error"], "No WhatsApp credits remaining");
  EXPECT_EQ(hub.payloadsOf("whatsappStatus").at(0)["noCredits"], true);

  // The refused retry leaves the delivery failed, so the same call can succeed once a credit is
  // there.
  auto retry = call("POST", "/api/consultations/" + id + "/whatsapp-retry", doctorId);
  EXPECT_EQ(retry.status, 402);
  EXPECT_EQ(json(retry)["code"], "WHATSAPP_NO_CREDITS");

  giveCredits(1);
  retry = call("POST", "/api/consultations/" + id + "/whatsapp-retry", doctorId);
  EXPECT_EQ(retry.status, 202) << retry.body;
  s = status(id);
  EXPECT_EQ(s["status"], "pending");
  EXPECT_EQ(s["noCredits"], false);
  // A retry that is accepted clears the old error together with the flag; otherwise a pending
  // message would still show why it failed before.
  EXPECT_FALSE(s.contains("error"));
  EXPECT_EQ(call("POST", "/api/consultations/" + id + "/whatsapp-retry", doctorId).status, 409)
      << "a message on its way is not sent twice";
  // One jump has to reach read, so a single runDue call must work through all the steps that fell
  // due, not just the first.
  advance(5);
  EXPECT_EQ(status(id)["status"], "read");
  // One credit was given and one message sent; the 402 and the 409 cost nothing.
  EXPECT_EQ(app->deliveries().credits().balance(clinicId).total(), 0);
}

// Two screens retrying a failed message at the same moment: one sends it for one credit, the
// others hear it is on its way.
TEST_F(DeliveryTest, RetriesAtOnceSpendOneCredit) {
  // Saved while the clinic has no credits, which gives a failed delivery that is open to a retry.
  auto id = save(patient(clinicId, "9811100009"));
  ASSERT_EQ(status(id)["status"], "failed") << "no credits yet";
  giveCredits(5);
  constexpr int kRetries = 8;
  std::vector<Request> requests(kRetries);
  for (auto& r : requests) {
    r.method = "POST";
    r.target = r.path = "/api/consultations/" + id + "/whatsapp-retry";
    r.headers = {{"authorization", bearer(doctorId)}};
  }
  // Sized before the threads start, and each thread writes only its own element, so the results
  // need no lock.
  std::vector<int> codes(kRetries);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kRetries; ++i)
    threads.emplace_back([&, i] {
      // A simple barrier: each thread spins until all eight have arrived, so the calls overlap
      // instead of following the order in which the threads were started.
      ready.fetch_add(1);
      while (ready.load() < kRetries) std::this_thread::yield();
      codes[i] = app->handle(requests[i]).status;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 202), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 409), kRetries - 1);
  // Five credits less the single accepted retry leave 4; a second charge would show here even if
  // the status codes were right.
  EXPECT_EQ(app->deliveries().credits().balance(clinicId).total(), 4);
}

TEST_F(DeliveryTest, AFailingChannelReportsTheFailureAndLateReportsDoNotUndoIt) {
  giveCredits(3);
  // The failure belongs to the channel, not to the save: the message still begins as pending and
  // turns to failed only when the clock moves.
  app->deliveries().whatsapp().setFailing(true);
  auto hub = hubListener(clinicId);
  auto id = save(patient(clinicId, "9811100003"));
  advance(2);
  auto s = status(id);
  EXPECT_EQ(s["status"], "failed");
  EXPECT_EQ(s["noCredits"], false);
  EXPECT_FALSE(s["error"].get<std::string>().empty());
  EXPECT_EQ(statuses(hub, "whatsappStatus"), (std::vector<std::string>{"pending", "failed"}));

  // A retry with the channel working again goes all the way.
  app->deliveries().whatsapp().setFailing(false);
  EXPECT_EQ(call("POST", "/api/consultations/" + id + "/whatsapp-retry", doctorId).status, 202);
  advance(5);
  EXPECT_EQ(status(id)["status"], "read");
}

// Decides whether a reported status replaces the stored one. Steps may be skipped, as from pending
// straight to read, but a repeated or earlier status is dropped, because reports can arrive late.
// Failed is taken even after read, and neither sent nor a second failed is taken after it.
TEST(WhatsAppStatusOrder, OnlyMovesForwardAndFailureAlwaysWins) {
  struct Case {
    const char* current;
    const char* next;
    bool taken;
  } cases[] = {
      {"pending", "sent", true},     {"pending", "read", true},    {"sent", "delivered", true},
      {"delivered", "sent", false},  {"read", "delivered", false}, {"read", "pending", false},
      {"delivered", "failed", true}, {"read", "failed", true},     {"failed", "sent", false},
      {"failed", "failed", false},   {"sent", "sent", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(whatsappStatusAdvances(c.current, c.next), c.taken) << c.current << " -> " << c.next;
}

TEST_F(DeliveryTest, TheEmailCarriesThePdfAndIsReported) {
  giveCredits(1);
  auto hub = hubListener(clinicId);
  auto withMail = save(patient(clinicId, "9811100004", "asha.patil@example.in"));
  auto r = call("POST", "/api/consultations/" + withMail + "/send-email", doctorId);
  EXPECT_EQ(r.status, 202) << r.body;
  // Both events are out when the call returns; unlike WhatsApp, the e-mail needs no move of the
  // clock.
  EXPECT_EQ(statuses(hub, "emailStatus"), (std::vector<std::string>{"pending", "sent"}));
  EXPECT_TRUE(hub.payloadsOf("emailStatus").back().contains("sentAt"));
  auto s = status(withMail);
  EXPECT_EQ(s["emailStatus"], "sent");
  // The clock has not moved since the call, so the stored time must match it exactly.
  EXPECT_EQ(s["emailSentAt"], isoUtc(clock));

  // The outbox writes each mail as a JSON file, so counting files counts mails.
  std::vector<std::filesystem::path> mails;
  for (auto& e : std::filesystem::directory_iterator(app->outbox().folder()))
    mails.push_back(e.path());
  ASSERT_EQ(mails.size(), 1u);
  auto mail = nlohmann::json::parse(std::ifstream(mails[0]));
  EXPECT_EQ(mail["to"], "asha.patil@example.in");
  ASSERT_EQ(mail["attachments"].size(), 1u);
  auto& attachment = mail["attachments"][0];
  EXPECT_EQ(attachment["filename"], "prescription-" + withMail + ".pdf");
  EXPECT_EQ(attachment["contentType"], "application/pdf");
  auto encoded = attachment["content"].get<std::string>();
  // Base64 turns four characters into at most three bytes, so a buffer of the encoded length is
  // large enough.
  std::string pdf(encoded.size(), '\0');
  size_t length = 0;
  // With no characters to ignore and no end pointer, libsodium returns an error unless the whole
  // text decodes, so stray line breaks or trailing data would fail here.
  ASSERT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(pdf.data()), pdf.size(), encoded.data(),
                        encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");

  // No address, or another clinic's consultation: refused, nothing mailed.
  auto without = save(patient(clinicId, "9811100005"));
  EXPECT_EQ(call("POST", "/api/consultations/" + without + "/send-email", doctorId).status, 400);
  EXPECT_EQ(call("POST", "/api/consultations/" + withMail + "/send-email", otherDoctorId).status,
            404);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app->outbox().folder()), {}), 1);
}

TEST_F(DeliveryTest, AMessageLeftPendingAcrossARestartIsMarkedFailed) {
  giveCredits(2);
  auto pending = save(patient(clinicId, "9811100006"));
  auto done = save(patient(clinicId, "9811100007", "x@example.in"));
  // Only the second message's steps have run when the service stops.
  {
    // Writes the end state directly, because moving the clock would have run the steps of both
    // messages.
    auto guard = app->db().lock();
    app->db()
        .prepare(
            "UPDATE prescription_deliveries SET whatsapp_status = 'read' WHERE "
            "consultation_id = ?1")
        .bind(1, done)
        .run();
  }
  // A copy, taken before reset() destroys the app that holds the settings. The old app goes first,
  // so its connection and timers are gone when the same file is opened again.
  Settings s = app->settings();
  app.reset();
  app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                              "0123456789abcdef0123456789abcdef", 5080);
  // The new App knows nothing of the test's clock; without this, advance() would move a time that
  // it does not look at.
  app->setClock([this] { return clock; });
  // No time has passed since the start, so starting up must itself have marked the message failed.
  auto failed = status(pending);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
  EXPECT_EQ(status(done)["status"], "read");
  advance(10);
  EXPECT_EQ(status(pending)["status"], "failed") << "no timer survives the restart";
}
