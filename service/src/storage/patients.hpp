// Patients, the day's queue and report files of a clinic. Every read and write names the clinic
// it acts for, and nothing crosses from one clinic to another: a record of another clinic is
// reported as absent.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct Patient {
  std::string id;
  std::string clinicId;
  std::string name;
  int age = 0;
  std::string gender;
  std::string phone;
  std::optional<std::string> email;
  std::optional<std::string> dob;
  std::string symptoms;
  std::optional<double> height;
  std::optional<double> weight;
  std::vector<std::string> allergies;  // known allergies, as the clinic recorded them
  std::int64_t createdAt = 0;          // seconds since 1970
};

nlohmann::json patientRecord(const Patient& p);

struct PatientInput {
  std::string name;
  int age = 0;
  std::string gender;
  std::string phone;
  std::optional<std::string> email;
  std::optional<std::string> dob;
  std::string symptoms;
};

struct PatientChanges {
  std::string name;
  int age = 0;
  std::string gender;
  std::optional<double> height;
  std::optional<double> weight;
  std::optional<std::string> dob;
};

struct QueueDoctor {
  std::string id;
  std::string name;
};

struct NewQueueEntry {
  std::string patientId;
  std::string symptoms;
  std::optional<std::string> doctorId;
  std::optional<std::string> doctorName;
  std::string source = "staff";
};

struct ReportFile {
  std::string id;
  std::string patientId;
  std::string fileName;
  std::string fileType;
  std::int64_t size = 0;
  std::int64_t uploadedAt = 0;
};

class PatientStore {
 public:
  explicit PatientStore(Database& db) : db_(db) {}

  // The clinic's time zone (IANA name); nullopt for an unknown clinic.
  std::optional<std::string> clinicTimeZone(const std::string& clinicId);

  std::optional<Patient> find(const std::string& clinicId, const std::string& patientId);
  std::optional<Patient> findByPhone(const std::string& clinicId, const std::string& phone);
  // One patient per phone in a clinic: a known phone returns the stored patient, whose name,
  // age and gender stay as they are (families share a phone; the desk corrects a record through
  // update()). Today's complaint is always taken, email and date of birth when given.
  // `known` says what a registration may change of a record that already exists: the desk's
  // updates it; a kiosk whose visitor proved the record's date of birth only fills in what is
  // missing; one that did not leaves it exactly as it is.
  enum class KnownRecord { Update, FillBlanks, Keep };
  Patient createOrReuse(const std::string& clinicId, const PatientInput& input, std::int64_t now,
                        KnownRecord known = KnownRecord::Update);
  bool update(const std::string& clinicId, const std::string& patientId, const PatientChanges& c,
              std::int64_t now);
  // Newest first; `search` matches name or phone, case-insensitively. Returns up to limit + 1
  // rows so the caller can tell whether there are more.
  std::vector<Patient> list(const std::string& clinicId, const std::string& search, int limit,
                            int offset);

  // Active doctors of the clinic, by name.
  std::vector<QueueDoctor> doctors(const std::string& clinicId);

  // Adds a "WAITING" entry with the next token of the doctor (or of the unassigned line) for the
  // clinic day; answers the entry's id and token.
  std::pair<std::string, int> addToQueue(const std::string& clinicId, const std::string& clinicDay,
                                         const NewQueueEntry& entry, std::int64_t now);
  // The day's entries (all statuses) in queue order; with `doctorId`, that doctor's entries and
  // the ones for no particular doctor.
  void setAllergies(const std::string& clinicId, const std::string& patientId,
                    const std::vector<std::string>& allergies);
  nlohmann::json queue(const std::string& clinicId, const std::string& clinicDay,
                       const std::optional<std::string>& doctorId);
  // The patient's entry of the day that is in consultation or waiting, else the latest one.
  std::optional<nlohmann::json> currentEntry(const std::string& clinicId,
                                             const std::string& clinicDay,
                                             const std::string& patientId);

  // False (nothing added) when the clinic's report files would then exceed `quotaBytes`.
  bool addReport(const std::string& clinicId, const ReportFile& report, const nlohmann::json& visit,
                 const std::string& uploadedBy, std::int64_t quotaBytes);
  std::vector<ReportFile> reports(const std::string& clinicId, const std::string& patientId);
  std::optional<ReportFile> findReport(const std::string& clinicId, const std::string& reportId);

 private:
  Database& db_;
};

}  // namespace halvora::service
