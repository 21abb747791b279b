// Daily figures kept beside the history so that the analytics read a few rows per day instead of
// every visit of every year.
//
// visit_days         one row per patient, clinic day and scope with how many visits it holds
// first_visits       each patient's first visit day per scope: "new" is a lookup
// daily_rollups      per clinic day and scope: visits, distinct patients, new patients,
//                    consultations, waits and service times (sums and counts)
// collection_rollups per quarter hour (UTC) and scope: fees collected and waived. A quarter hour
//                    lies inside one local day in every zone, so any day's takings add up exactly.
// The scope is '' for the whole clinic, else the doctor: for a queue entry its doctor, or the one
// who called it when it had none; for a consultation its doctor.
//
// Triggers on queue_entries and consultations keep them, in the same transaction as the change
// that moves them, whoever writes (stores, the demo seeders, tests).
#pragma once

#include <string>

namespace halvora::service {

// The tables, their bulk build from the history, and the triggers: migration 14, once shipped
// never edited (a change to the rollups is a new migration).
std::string rollupMigrationSql();

// Builds the rollups from the history into tables named `prefix` + the table name, which must
// exist and be empty (the migration's own build; tests build into copies to compare).
std::string rollupBuildSql(const std::string& prefix);

}  // namespace halvora::service
