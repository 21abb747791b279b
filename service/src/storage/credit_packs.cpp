/*
 * Manages credit packs, the orders clinics place for them, and each clinic's free and paid
 * balances. An order copies the pack's figures when it is created; markPaid later turns the order
 * into paid balance exactly once. Free credits are replaced, not added to, when a clinic's local
 * month changes. Both paths write the balance and its ledger rows in one transaction, so that the
 * ledger explains the balance.
 */
#include "storage/credit_packs.hpp"

#include <atomic>

#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// readPack reads these columns by position, so the two must change together.
constexpr const char* kPackColumns =
    "SELECT id, name, description, credits, price_paise, sort_order, is_active FROM "
    "whatsapp_credit_packs ";

CreditPack readPack(Statement& s) {
  return {s.text(0),    s.text(1),    s.optionalText(2),   s.integer(3),
          s.integer(4), s.integer(5), s.integer(6) != 0};
}

// Tied by position to readOrder. The stored total is not selected; only its three parts are read
// back.
constexpr const char* kOrderColumns =
    "SELECT id, clinic_id, pack_id, pack_name, credits, price_paise, gst_paise, fee_paise, "
    "status, payment_id, created_at FROM whatsapp_credit_orders ";

CreditOrder readOrder(Statement& s) {
  CreditOrder o;
  o.id = s.text(0);
  o.clinicId = s.text(1);
  o.packId = s.text(2);
  o.packName = s.text(3);
  o.credits = s.integer(4);
  o.price = {s.integer(5), s.integer(6), s.integer(7)};
  o.status = s.text(8);
  o.paymentId = s.optionalText(9);
  o.createdAt = s.integer(10);
  return o;
}

// A percentage of a price in paise, rounded to a whole rupee (halves up), in paise.
std::int64_t percentToRupee(std::int64_t paise, std::int64_t percent) {
  // Dividing by 10000 takes away both the percent and the paise, leaving whole rupees, and 5000 is
  // half a rupee at that scale. 18 percent of 2500 paise is 4.50 rupees: 45000 + 5000 gives 5,
  // returned as 500 paise. The rounding holds for prices of zero or more.
  return (paise * percent + 5000) / 10000 * 100;
}

}  // namespace

namespace {
// Kept in memory for the whole process, and 100 until setMonthlyFreeCredits is called. Atomic,
// because it is read and set without a lock.
std::atomic<std::int64_t> freeCreditsPerMonth{100};

// Adds one signed row and does not touch the balance. Call it inside the transaction that changes
// the balance, or the two could part.
void ledger(Database& db, const std::string& clinicId, const char* txType, std::int64_t amount,
            std::int64_t now) {
  db.prepare(
        "INSERT INTO whatsapp_credit_transactions (id, clinic_id, tx_type, amount, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bindAll(randomHex(12), clinicId, txType, amount, now)
      .run();
}
}  // namespace

// Applies to grants made from now on; a clinic that already has this month's credits keeps its
// amount until its next month.
void setMonthlyFreeCredits(std::int64_t credits) { freeCreditsPerMonth = credits; }
std::int64_t monthlyFreeCredits() { return freeCreditsPerMonth; }

// Cuts the clinic's local date to its month: 2026-12-15 gives 2026-12. An unknown clinic gives an
// empty string, which applyMonthlyAllotment takes as a reason to stop.
std::string clinicMonth(Database& db, const std::string& clinicId, std::int64_t now) {
  auto guard = db.read();
  auto s = db.prepare("SELECT time_zone FROM clinics WHERE id = ?1");
  s.bind(1, clinicId);
  if (!s.step()) return {};
  return clinicDay(s.text(0), now).substr(0, 7);
}

// Can be called as often as needed: the first call in a clinic's month grants, and later ones
// return early. The quick check runs under a read guard that ends before the transaction begins,
// so the month is tested again inside it.
void applyMonthlyAllotment(Database& db, const std::string& clinicId, std::int64_t now) {
  auto month = clinicMonth(db, clinicId, now);
  if (month.empty()) return;
  {
    // Given already this month: the common case costs one read.
    auto guard = db.read();
    auto s = db.prepare("SELECT free_month FROM whatsapp_credits WHERE clinic_id = ?1");
    s.bind(1, clinicId);
    if (s.step() && s.optionalText(0) == month) return;
  }
  // Read once, so that the allocation, the balance and the ledger row agree even if the setting
  // changes meanwhile.
  auto grant = monthlyFreeCredits();
  db.transaction([&] {
    // Makes sure there is a row for the UPDATE below to match; an existing one is left as it is.
    db.prepare(
          "INSERT INTO whatsapp_credits (clinic_id, updated_at) VALUES (?1, ?2) ON CONFLICT "
          "(clinic_id) DO NOTHING")
        .bindAll(clinicId, now)
        .run();
    std::int64_t unused = 0;
    {
      // Must be read before the UPDATE overwrites it.
      auto s = db.prepare("SELECT free_balance FROM whatsapp_credits WHERE clinic_id = ?1");
      s.bind(1, clinicId);
      if (s.step()) unused = s.integer(0);
    }
    // Months written as YYYY-MM sort as text in order of time, so 2026-09 is less than 2026-10.
    // The condition refuses a second grant in the same month and also a clock that has gone back
    // to an earlier one.
    auto update = db.prepare(
        "UPDATE whatsapp_credits SET free_month = ?2, free_allocated = ?3, free_balance = ?3, "
        "updated_at = ?4 WHERE clinic_id = ?1 AND (free_month IS NULL OR free_month < ?2)");
    update.bindAll(clinicId, month, grant, now);
    update.run();
    // Another call granted the month after the quick check, so no ledger rows are due.
    if (update.changes() == 0) return;
    // With 30 credits left and a grant of 100, the rows are -30 and +100, which together take the
    // balance from 30 to 100.
    if (unused > 0) ledger(db, clinicId, "free_reset", -unused, now);
    if (grant > 0) ledger(db, clinicId, "free_allocation", grant, now);
  });
}

std::vector<CreditTransaction> creditTransactions(Database& db, const std::string& clinicId,
                                                  int limit) {
  auto guard = db.read();
  // The outer joins keep rows that have no consultation or order, leaving the patient or pack name
  // empty. The rowid settles ties in time: a reset and its allocation share one timestamp, and the
  // later row is listed first.
  auto s = db.prepare(
      "SELECT t.id, t.tx_type, t.amount, t.created_at, p.name, o.pack_name "
      "FROM whatsapp_credit_transactions t "
      "LEFT JOIN consultations c ON c.id = t.consultation_id AND c.clinic_id = t.clinic_id "
      "LEFT JOIN patients p ON p.id = c.patient_id AND p.clinic_id = c.clinic_id "
      "LEFT JOIN whatsapp_credit_orders o ON o.id = t.order_id "
      "WHERE t.clinic_id = ?1 ORDER BY t.created_at DESC, t.rowid DESC LIMIT ?2");
  s.bindAll(clinicId, limit);
  std::vector<CreditTransaction> out;
  while (s.step())
    out.push_back({s.text(0), s.text(1), s.integer(2), s.integer(3), s.optionalText(4),
                   s.optionalText(5)});
  return out;
}

std::vector<OrganisationCredits> creditUsageByOrganisation(Database& db) {
  auto guard = db.read();
  // An organisation is one clinic; summing keeps its figures whole should it ever have more.
  auto s = db.prepare(
      "SELECT c.org_id, o.name, SUM(w.free_balance), SUM(w.free_allocated), SUM(w.paid_balance) "
      "FROM whatsapp_credits w JOIN clinics c ON c.id = w.clinic_id "
      "LEFT JOIN organisations o ON o.id = c.org_id GROUP BY c.org_id "
      "ORDER BY SUM(w.free_balance + w.paid_balance) DESC, o.name, c.org_id");
  std::vector<OrganisationCredits> out;
  while (s.step())
    out.push_back({s.text(0), s.optionalText(1), s.integer(2), s.integer(3), s.integer(4)});
  return out;
}

PriceBuildUp priceBuildUp(std::int64_t pricePaise) {
  // Both percentages are taken from the price itself, not one on top of the other: 49900 paise
  // gives 9000 and 1000.
  return {pricePaise, percentToRupee(pricePaise, 18), percentToRupee(pricePaise, 2)};
}

std::vector<CreditPack> CreditPacks::list(bool activeOnly) {
  auto guard = db_.read();
  // When activeOnly is false, ?1 = 0 holds for each row and lets inactive packs through.
  auto s = db_.prepare(std::string(kPackColumns) +
                       "WHERE ?1 = 0 OR is_active = 1 ORDER BY sort_order, name, id");
  s.bind(1, activeOnly);
  std::vector<CreditPack> out;
  while (s.step()) out.push_back(readPack(s));
  return out;
}

std::optional<CreditPack> CreditPacks::find(const std::string& id) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kPackColumns) + "WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return readPack(s);
}

// An empty id means a new pack: the caller's object gets its id and is marked active. Otherwise
// the pack is updated, and false means that no pack has that id. An update leaves is_active alone;
// only setActive changes it for an existing pack.
bool CreditPacks::save(CreditPack& pack, std::int64_t now) {
  auto guard = db_.lock();
  if (pack.id.empty()) {
    pack.id = randomHex(12);
    db_.prepare(
           "INSERT INTO whatsapp_credit_packs (id, name, description, credits, price_paise, "
           "sort_order, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, "
           "?7)")
        .bindAll(pack.id, pack.name, pack.description, pack.credits, pack.pricePaise,
                 pack.sortOrder, now)
        .run();
    pack.isActive = true;
    return true;
  }
  auto s = db_.prepare(
      "UPDATE whatsapp_credit_packs SET name = ?2, description = ?3, credits = ?4, "
      "price_paise = ?5, sort_order = ?6, updated_at = ?7 WHERE id = ?1");
  s.bindAll(pack.id, pack.name, pack.description, pack.credits, pack.pricePaise, pack.sortOrder,
            now);
  s.run();
  return s.changes() > 0;
}

bool CreditPacks::setActive(const std::string& id, bool active, std::int64_t now) {
  auto guard = db_.lock();
  auto s = db_.prepare(
      "UPDATE whatsapp_credit_packs SET is_active = ?2, updated_at = ?3 WHERE id = ?1");
  s.bindAll(id, active, now);
  s.run();
  return s.changes() > 0;
}

// Gives nothing for an unknown or inactive pack. The lock is held from reading the pack to storing
// the order, and the copied name, credits and price stay as they were if the pack is edited
// afterwards.
std::optional<CreditOrder> CreditPacks::createOrder(const std::string& clinicId,
                                                    const std::string& packId, std::int64_t now) {
  auto guard = db_.lock();
  std::optional<CreditPack> pack;
  {
    auto s = db_.prepare(std::string(kPackColumns) + "WHERE id = ?1 AND is_active = 1");
    s.bind(1, packId);
    if (s.step()) pack = readPack(s);
  }
  if (!pack) return std::nullopt;
  CreditOrder o;
  o.id = "order_" + randomHex(12);
  o.clinicId = clinicId;
  o.packId = pack->id;
  o.packName = pack->name;
  o.credits = pack->credits;
  o.price = priceBuildUp(pack->pricePaise);
  o.status = "created";
  o.createdAt = now;
  db_.prepare(
         "INSERT INTO whatsapp_credit_orders (id, clinic_id, pack_id, pack_name, credits, "
         "price_paise, gst_paise, fee_paise, total_paise, status, created_at) VALUES (?1, ?2, ?3, "
         "?4, ?5, ?6, ?7, ?8, ?9, 'created', ?10)")
      .bindAll(o.id, clinicId, o.packId, o.packName, o.credits, o.price.pricePaise,
               o.price.gstPaise, o.price.feePaise, o.price.totalPaise(), now)
      .run();
  return o;
}

std::optional<CreditOrder> CreditPacks::findOrder(const std::string& clinicId,
                                                  const std::string& orderId) {
  auto guard = db_.read();
  // The clinic is part of the condition, so another clinic's order looks the same as one that does
  // not exist.
  auto s = db_.prepare(std::string(kOrderColumns) + "WHERE id = ?1 AND clinic_id = ?2");
  s.bindAll(orderId, clinicId);
  if (!s.step()) return std::nullopt;
  return readOrder(s);
}

PaymentOutcome CreditPacks::markPaid(const std::string& clinicId, const std::string& orderId,
                                     const std::string& paymentId, std::int64_t now) {
  // Stays in force when neither the UPDATE nor the lookup after it finds the order for this
  // clinic.
  auto outcome = PaymentOutcome::UnknownOrder;
  db_.transaction([&] {
    // This UPDATE decides who credits: only the call that moves the order to paid goes on, so a
    // repeated notice adds nothing. A failed order can still be paid, since only paid is excluded.
    auto paid = db_.prepare(
        "UPDATE whatsapp_credit_orders SET status = 'paid', payment_id = ?3, paid_at = ?4 "
        "WHERE id = ?1 AND clinic_id = ?2 AND status <> 'paid'");
    paid.bindAll(orderId, clinicId, paymentId, now);
    paid.run();
    if (paid.changes() == 0) {
      auto s = db_.prepare(
          "SELECT payment_id FROM whatsapp_credit_orders WHERE id = ?1 AND clinic_id = ?2");
      s.bindAll(orderId, clinicId);
      // The order was paid before. The same payment id means a repeat of that notice; a different
      // one means a second payment for the same order.
      if (s.step())
        outcome = s.optionalText(0) == paymentId ? PaymentOutcome::AlreadyCredited
                                                 : PaymentOutcome::OtherPayment;
      return;
    }
    // The credits are what the order recorded, whatever became of the pack since.
    auto s = db_.prepare("SELECT credits FROM whatsapp_credit_orders WHERE id = ?1");
    s.bind(1, orderId);
    s.step();
    auto credits = s.integer(0);
    // Creates the clinic's row on its first purchase and otherwise adds to paid_balance; the free
    // balance is not touched.
    db_.prepare(
           "INSERT INTO whatsapp_credits (clinic_id, paid_balance, updated_at) VALUES (?1, ?2, "
           "?3) ON CONFLICT (clinic_id) DO UPDATE SET paid_balance = paid_balance + ?2, "
           "updated_at = ?3")
        .bindAll(clinicId, credits, now)
        .run();
    db_.prepare(
           "INSERT INTO whatsapp_credit_transactions (id, clinic_id, tx_type, amount, order_id, "
           "created_at) VALUES (?1, ?2, 'topup_purchase', ?3, ?4, ?5)")
        .bindAll(randomHex(12), clinicId, credits, orderId, now)
        .run();
    outcome = PaymentOutcome::Credited;
  });
  return outcome;
}

void CreditPacks::markFailed(const std::string& clinicId, const std::string& orderId,
                             std::int64_t now) {
  auto guard = db_.lock();
  // Only an order still in its first state can fail, so a late failure notice cannot undo a
  // payment, and a repeated one keeps the first failure time.
  db_.prepare(
         "UPDATE whatsapp_credit_orders SET status = 'failed', failed_at = ?3 WHERE id = ?1 AND "
         "clinic_id = ?2 AND status = 'created'")
      .bindAll(orderId, clinicId, now)
      .run();
}

}  // namespace halvora::service
