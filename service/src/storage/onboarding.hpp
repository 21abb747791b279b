// A self-registered clinic's way through its first set-up: which terms its administrator
// accepted, and whether the clinic's details were saved. One row per clinic, made by the
// first step taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct OnboardingProgress {
  bool termsAccepted = false;
  bool clinicDetails = false;
};

// A doctor or front-desk member of the clinic, as the team step lists them.
struct TeamMember {
  std::string name;
  std::string email;
  std::string role;
};

class OnboardingStore {
 public:
  explicit OnboardingStore(Database& db) : db_(db) {}

  OnboardingProgress progress(const std::string& clinicId);
  // Records who accepted which terms, with the disclaimer, and when; a later acceptance
  // replaces an earlier one.
  void acceptTerms(const std::string& clinicId, const std::string& version,
                   const std::string& userId, std::int64_t now);
  void recordDetailsSaved(const std::string& clinicId, std::int64_t now);
  // The clinic's doctors and staff not removed, oldest first.
  std::vector<TeamMember> team(const std::string& clinicId);

 private:
  Database& db_;
};

}  // namespace halvora::service
