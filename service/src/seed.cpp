/*
 * Fills a store with a demo clinic, a demo pharma company and their users, adds two referral
 * codes, and creates the first operator. Each function looks up its accounts or codes before
 * creating them, so a repeated run on a complete store changes nothing. seedDemo() has to come
 * before seedDemoReferrals(), which needs the marketing account's id.
 */
#include "seed.hpp"

#include "crypto/passwords.hpp"
#include "storage/referrals.hpp"

namespace halvora::service {

namespace {
// `tenant` decides which ids seedDemo() gives the user; `role` is stored as it stands and is not
// checked against it.
struct DemoUser {
  const char* email;
  const char* phone;
  const char* role;
  const char* name;
  enum Tenant { Clinic, Pharma, Platform } tenant;
};

const DemoUser kDemoUsers[] = {
    {"admin@demo.halvora.in", "9876500001", "admin", "Anita Rao", DemoUser::Clinic},
    {"dr.mehta@demo.halvora.in", "9876500002", "doctor", "Rohan Mehta", DemoUser::Clinic},
    {"dr.iyer@demo.halvora.in", "9876500003", "doctor", "Priya Iyer", DemoUser::Clinic},
    {"staff@demo.halvora.in", "9876500004", "staff", "Sunita Patil", DemoUser::Clinic},
    {"pharma.admin@demo.halvora.in", "9876500005", "pharma_admin", "Vikram Shah", DemoUser::Pharma},
    {"rep.kumar@demo.halvora.in", "9876500006", "pharma_rep", "Arjun Kumar", DemoUser::Pharma},
    {"rep.singh@demo.halvora.in", "9876500007", "pharma_rep", "Neha Singh", DemoUser::Pharma},
    {"superadmin@demo.halvora.in", "9876500008", "superadmin", "Kavita Menon", DemoUser::Platform},
    {"marketing@demo.halvora.in", "9876500009", "marketing", "Rahul Verma", DemoUser::Platform},
    {"support@demo.halvora.in", "9876500010", "support", "Deepa Nair", DemoUser::Platform},
};
}  // namespace

std::vector<SeededAccount> seedDemo(UserStore& users, const std::string& password,
                                    const std::string& timeZone) {
  std::vector<SeededAccount> accounts;
  for (const auto& d : kDemoUsers) accounts.push_back({d.email, d.phone, d.role, d.name});
  // The first account in the table stands for the whole set: when it exists nothing is created,
  // and the given password has no effect.
  if (users.findByEmail(kDemoUsers[0].email)) return accounts;

  auto orgId = users.createOrganisation("Arogya Family Clinic", "Pune", "Maharashtra");
  auto clinicId =
      users.createClinic(orgId, "Arogya Family Clinic", "Pune", "Maharashtra", timeZone);
  auto pharmaId = users.createPharmaCompany("Zenova Pharma");
  // One hash for all demo accounts: they share the password, and Argon2id is deliberately slow.
  auto hash = hashPassword(password);
  for (const auto& d : kDemoUsers) {
    // An e-mail already in use keeps its account and password.
    if (users.findByEmail(d.email)) continue;
    NewUser u;
    u.name = d.name;
    u.email = d.email;
    u.phone = d.phone;
    u.role = d.role;
    u.passwordHash = hash;
    // Platform users match neither branch and so belong to no clinic or company.
    if (d.tenant == DemoUser::Clinic) {
      u.clinicId = clinicId;
      u.orgId = orgId;
      u.onboardingComplete = true;
    } else if (d.tenant == DemoUser::Pharma) {
      u.pharmaId = pharmaId;
    }
    users.createUser(u);
  }
  return accounts;
}

void seedDemoReferrals(Database& db, UserStore& users, std::int64_t now) {
  // This address must match the one in kDemoUsers. Without the account the codes would have no
  // owner, so none are made and no error is raised.
  auto marketing = users.findByEmail("marketing@demo.halvora.in");
  if (!marketing) return;
  ReferralStore referrals(db);
  if (!referrals.exists("DEMO2026"))
    referrals.create("DEMO2026", marketing->id, std::string("Clinics met at the Pune medical fair"),
                     std::string("9876500009"), std::nullopt, now);
  // `now` is in seconds: the code is dated 200 days back and ran out 90 days ago, so it is expired
  // from the first run.
  if (!referrals.exists("MONSOON2025"))
    referrals.create("MONSOON2025", marketing->id, std::string("Monsoon camp offer, now over"),
                     std::nullopt, now - 90 * 86400, now - 200 * 86400);
}

bool ensureOperator(UserStore& users, const std::string& email, const std::string& password) {
  // An existing account is left alone whatever its role, and `password` does not replace the
  // stored one. Checking first also spares the slow hash.
  if (users.findByEmail(email)) return false;
  NewUser u;
  u.name = "Platform Operator";
  u.email = email;
  u.role = "superadmin";
  u.passwordHash = hashPassword(password);
  users.createUser(u);
  return true;
}

}  // namespace halvora::service
