// The schema, one migration per change. Never edit a migration that has shipped: add a new one.
#include "storage/database.hpp"
#include "storage/rollups.hpp"

namespace halvora::service {

// Builds the service's whole SQLite schema as one ordered list, each entry a number, a short
// description and the SQL to run, and hands it out by reference. Entries lean on lower numbers:
// later ones add columns to, index, backfill or attach triggers to tables that earlier ones
// created, so they have to be applied in ascending order, and once each. Entry 14 is the exception
// in form: its SQL is put together at run time from the rollup text and the patient word index,
// while the others are plain literals. Both patient search indexes are kept in step by triggers;
// the two medicine indexes get none here, so whatever writes medicines has to update them too.
const std::vector<Migration>& serviceMigrations() {
  // Static and declared before the list, because entry 14 is given this string's c_str(): the
  // buffer has to exist first and must not go away while the list may still point at it. The index
  // covers one and two letters because the trigram index of migration 10 matches nothing shorter
  // than three characters. It keeps no copy of the names, so a delete must pass the old name for
  // FTS5 to find the terms to drop: renaming Asha to Usha removes "asha" under that rowid, then
  // adds "usha". The closing rebuild indexes patients stored before the triggers existed.
  static const std::string rollups = rollupMigrationSql() + R"SQL(
-- Words of patients' names by their first one or two letters, for the shortest searches.
CREATE VIRTUAL TABLE patients_words USING fts5(name, content='patients',
  tokenize="unicode61 remove_diacritics 2", prefix='1 2');
CREATE TRIGGER patients_words_insert AFTER INSERT ON patients BEGIN
  INSERT INTO patients_words(rowid, name) VALUES (new.rowid, new.name);
END;
CREATE TRIGGER patients_words_delete AFTER DELETE ON patients BEGIN
  INSERT INTO patients_words(patients_words, rowid, name) VALUES ('delete', old.rowid, old.name);
END;
CREATE TRIGGER patients_words_update AFTER UPDATE OF name ON patients BEGIN
  INSERT INTO patients_words(patients_words, rowid, name) VALUES ('delete', old.rowid, old.name);
  INSERT INTO patients_words(rowid, name) VALUES (new.rowid, new.name);
END;
INSERT INTO patients_words(patients_words) VALUES ('rebuild');
)SQL";
  // Several entries change rows as well as tables, so running one twice would do harm: 7 turns a
  // sent_at of 1700000000 into 1700000000000, and a second run would multiply it again. In 4 the
  // new columns come before the UPDATE that fills them, so an old consultation with a fee of 300
  // ends as paid, cash, 300. Columns added as NOT NULL carry a default, which SQLite demands for
  // ALTER TABLE. The token index in 2 wraps doctor_id in COALESCE because a unique index treats
  // NULLs as distinct, and two doctorless entries could otherwise share a token number on one day.
  static const std::vector<Migration> migrations = {
      {1, "organisations, clinics, pharma companies, users, sign-in state", R"SQL(
CREATE TABLE organisations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  city TEXT,
  state TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE TABLE pharma_companies (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  brand_name TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE TABLE clinics (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organisations(id),
  name TEXT NOT NULL,
  address TEXT,
  city TEXT,
  state TEXT,
  phone TEXT,
  time_zone TEXT NOT NULL,
  pharma_id TEXT REFERENCES pharma_companies(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX clinics_org ON clinics(org_id);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  phone TEXT UNIQUE,
  role TEXT NOT NULL CHECK (role IN ('doctor','staff','admin','pharma_admin','pharma_rep',
                                     'superadmin','marketing','support')),
  password_hash TEXT NOT NULL,
  clinic_id TEXT REFERENCES clinics(id),
  org_id TEXT REFERENCES organisations(id),
  pharma_id TEXT REFERENCES pharma_companies(id),
  must_change_password INTEGER NOT NULL DEFAULT 0,
  onboarding_complete INTEGER,
  profile_photo_url TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX users_clinic ON users(clinic_id);
CREATE INDEX users_org ON users(org_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  family_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  rotated_at INTEGER,
  revoked_at INTEGER
);
CREATE INDEX refresh_tokens_family ON refresh_tokens(family_id);
CREATE TABLE one_time_codes (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used_at INTEGER
);
CREATE INDEX one_time_codes_user ON one_time_codes(user_id, purpose);
CREATE TABLE reset_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
)SQL"},
      {2, "patients, the day's queue, report files", R"SQL(
CREATE TABLE patients (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  name TEXT NOT NULL,
  age INTEGER NOT NULL,
  gender TEXT NOT NULL CHECK (gender IN ('MALE','FEMALE','OTHER')),
  phone TEXT NOT NULL,
  email TEXT,
  dob TEXT,
  symptoms TEXT NOT NULL DEFAULT '',
  height REAL,
  weight REAL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (clinic_id, phone)
);
CREATE INDEX patients_clinic_created ON patients(clinic_id, created_at);
CREATE TABLE queue_entries (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  clinic_day TEXT NOT NULL,
  patient_id TEXT NOT NULL REFERENCES patients(id),
  doctor_id TEXT REFERENCES users(id),
  doctor_name TEXT,
  token_number INTEGER NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('WAITING','CURRENT','COMPLETED')),
  symptoms TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT 'staff',
  missed_count INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  called_at INTEGER,
  completed_at INTEGER,
  removed_at INTEGER
);
CREATE UNIQUE INDEX queue_entries_token
  ON queue_entries(clinic_id, clinic_day, COALESCE(doctor_id, ''), token_number);
CREATE INDEX queue_entries_day ON queue_entries(clinic_id, clinic_day, position);
CREATE INDEX queue_entries_patient ON queue_entries(patient_id);
CREATE TABLE patient_reports (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  patient_id TEXT NOT NULL REFERENCES patients(id),
  file_name TEXT NOT NULL,
  file_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  visit TEXT NOT NULL DEFAULT '{}',
  uploaded_by TEXT REFERENCES users(id),
  uploaded_at INTEGER NOT NULL
);
CREATE INDEX patient_reports_patient ON patient_reports(clinic_id, patient_id, uploaded_at);
)SQL"},
      {3, "presence, registration switches, clinic chat, consultations", R"SQL(
ALTER TABLE queue_entries ADD COLUMN called_by TEXT REFERENCES users(id);
CREATE TABLE clinic_presence (
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  member_key TEXT NOT NULL,
  role TEXT NOT NULL,
  name TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  PRIMARY KEY (clinic_id, member_key)
);
CREATE TABLE doctor_registration (
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  doctor_id TEXT NOT NULL REFERENCES users(id),
  closed INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (clinic_id, doctor_id)
);
CREATE TABLE chat_messages (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  sender_id TEXT NOT NULL REFERENCES users(id),
  sender_name TEXT NOT NULL,
  sender_role TEXT NOT NULL,
  message TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  seen_by TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX chat_messages_clinic ON chat_messages(clinic_id, sent_at);
CREATE TABLE consultations (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  patient_id TEXT NOT NULL,
  doctor_id TEXT REFERENCES users(id),
  doctor_name TEXT NOT NULL DEFAULT '',
  diagnosis TEXT NOT NULL,
  medicines TEXT NOT NULL DEFAULT '[]',
  prescription_text TEXT NOT NULL DEFAULT '',
  advice TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  consultation_fee REAL NOT NULL DEFAULT 0,
  follow_up_date TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX consultations_patient ON consultations(clinic_id, patient_id, created_at);
)SQL"},
      {4, "the whole consultation, its payment and delivery; patient allergies; preferences",
       R"SQL(
ALTER TABLE patients ADD COLUMN allergies TEXT NOT NULL DEFAULT '[]';
ALTER TABLE consultations ADD COLUMN clinic_day TEXT;
ALTER TABLE consultations ADD COLUMN queue_entry_id TEXT REFERENCES queue_entries(id);
ALTER TABLE consultations ADD COLUMN token_number INTEGER;
ALTER TABLE consultations ADD COLUMN visit_number INTEGER NOT NULL DEFAULT 1;
ALTER TABLE consultations ADD COLUMN is_follow_up INTEGER NOT NULL DEFAULT 0;
ALTER TABLE consultations ADD COLUMN presenting_symptoms TEXT NOT NULL DEFAULT '';
ALTER TABLE consultations ADD COLUMN language TEXT NOT NULL DEFAULT 'en';
ALTER TABLE consultations ADD COLUMN vitals TEXT;
ALTER TABLE consultations ADD COLUMN examination TEXT;
ALTER TABLE consultations ADD COLUMN investigations TEXT;
ALTER TABLE consultations ADD COLUMN payment_notes TEXT;
ALTER TABLE consultations ADD COLUMN ai_chat_history TEXT;
ALTER TABLE consultations ADD COLUMN ai_confidence REAL;
ALTER TABLE consultations ADD COLUMN ai_warnings TEXT;
ALTER TABLE consultations ADD COLUMN payment_status TEXT NOT NULL DEFAULT 'pending'
  CHECK (payment_status IN ('pending','paid','waived'));
ALTER TABLE consultations ADD COLUMN payment_method TEXT;
ALTER TABLE consultations ADD COLUMN payment_amount REAL;
ALTER TABLE consultations ADD COLUMN payment_collected_at INTEGER;
ALTER TABLE consultations ADD COLUMN delivery_status TEXT NOT NULL DEFAULT 'pending';
ALTER TABLE consultations ADD COLUMN body_hash TEXT;
-- Consultations from before payments were recorded were settled at the desk on the day.
UPDATE consultations SET payment_status = 'paid', payment_method = 'cash',
  payment_amount = consultation_fee, payment_collected_at = created_at,
  delivery_status = 'delivered';
CREATE UNIQUE INDEX consultations_entry ON consultations(queue_entry_id)
  WHERE queue_entry_id IS NOT NULL;
CREATE INDEX consultations_payment ON consultations(clinic_id, payment_status, clinic_day);
CREATE TABLE user_preferences (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  preferences TEXT NOT NULL DEFAULT '{}',
  updated_at INTEGER NOT NULL
);
)SQL"},
      {5, "the medicine catalogue with its search indexes, and doctors' prescription templates",
       R"SQL(
CREATE TABLE medicines (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  category TEXT NOT NULL,
  dosages TEXT NOT NULL DEFAULT '[]',
  frequencies TEXT NOT NULL DEFAULT '[]',
  manufacturer TEXT NOT NULL DEFAULT ''
);
CREATE INDEX medicines_name ON medicines(name COLLATE NOCASE);
-- Word prefixes ("amox" finds "Amoxicillin + Clavulanic Acid") ...
CREATE VIRTUAL TABLE medicines_words USING fts5(name, content='medicines', content_rowid='id',
  tokenize="unicode61 remove_diacritics 2", prefix='2 3 4');
-- ... and any run of three or more letters inside a name ("cillin").
CREATE VIRTUAL TABLE medicines_parts USING fts5(name, content='medicines', content_rowid='id',
  tokenize='trigram');
CREATE TABLE catalogue_state (
  name TEXT PRIMARY KEY,
  digest TEXT NOT NULL
);
CREATE TABLE saved_prescriptions (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  doctor_id TEXT NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  diagnosis TEXT NOT NULL DEFAULT '',
  medicines TEXT NOT NULL DEFAULT '[]',
  notes TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX saved_prescriptions_doctor ON saved_prescriptions(doctor_id, created_at);
)SQL"},
      {6, "attendance by clinic day; leave requests and their decisions", R"SQL(
CREATE TABLE attendance (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  clinic_day TEXT NOT NULL,
  check_in_at INTEGER NOT NULL,
  check_out_at INTEGER,
  is_late INTEGER NOT NULL DEFAULT 0,
  UNIQUE (user_id, clinic_day)
);
CREATE INDEX attendance_clinic_day ON attendance(clinic_id, clinic_day);
CREATE TABLE leave_requests (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  type TEXT NOT NULL CHECK (type IN ('casual','sick','earned','unpaid')),
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  reason TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending','approved','rejected')),
  rejection_reason TEXT,
  decided_by TEXT REFERENCES users(id),
  decided_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX leave_requests_clinic ON leave_requests(clinic_id, created_at);
)SQL"},
      {7, "chat messages stamped in milliseconds", R"SQL(
UPDATE chat_messages SET sent_at = sent_at * 1000;
)SQL"},
      {8, "the clinic's own settings; removed users; account set-up links", R"SQL(
ALTER TABLE clinics ADD COLUMN email TEXT;
-- Every clinic charged 500 before the fee could be set.
ALTER TABLE clinics ADD COLUMN consultation_fee REAL DEFAULT 500;
-- Unset until chosen: readers fall back to their own defaults.
ALTER TABLE clinics ADD COLUMN announcement_language TEXT;
ALTER TABLE clinics ADD COLUMN voice_gender TEXT;
ALTER TABLE clinics ADD COLUMN prescription_language TEXT;
ALTER TABLE clinics ADD COLUMN kiosk_enabled INTEGER;
ALTER TABLE clinics ADD COLUMN announcements_enabled INTEGER;
-- A removed user stays for the records that name them; they no longer sign in or show in lists.
ALTER TABLE users ADD COLUMN removed_at INTEGER;
CREATE TABLE setup_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX setup_tokens_user ON setup_tokens(user_id);
)SQL"},
      {9, "WhatsApp credits per clinic with their ledger; prescription deliveries", R"SQL(
CREATE TABLE whatsapp_credits (
  clinic_id TEXT PRIMARY KEY REFERENCES clinics(id),
  free_allocated INTEGER NOT NULL DEFAULT 0,
  free_balance INTEGER NOT NULL DEFAULT 0 CHECK (free_balance >= 0),
  paid_balance INTEGER NOT NULL DEFAULT 0 CHECK (paid_balance >= 0),
  updated_at INTEGER NOT NULL
);
CREATE TABLE whatsapp_credit_transactions (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  tx_type TEXT NOT NULL,
  amount INTEGER NOT NULL,
  consultation_id TEXT REFERENCES consultations(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX whatsapp_credit_transactions_clinic
  ON whatsapp_credit_transactions(clinic_id, created_at);
CREATE TABLE prescription_deliveries (
  consultation_id TEXT PRIMARY KEY REFERENCES consultations(id),
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  whatsapp_status TEXT NOT NULL DEFAULT 'pending'
    CHECK (whatsapp_status IN ('pending','sent','delivered','read','failed')),
  whatsapp_error TEXT,
  no_credits INTEGER NOT NULL DEFAULT 0,
  email_status TEXT CHECK (email_status IN ('pending','sent','failed')),
  email_sent_at INTEGER,
  email_error TEXT,
  updated_at INTEGER NOT NULL
);
CREATE INDEX prescription_deliveries_pending ON prescription_deliveries(whatsapp_status);
)SQL"},
      {10,
       "doctors' formularies; the catalogue's compositions; patient search by name or phone "
       "parts",
       R"SQL(
-- name_key is the name trimmed, with inner runs of spaces as one and in lower case: two spellings
-- of one medicine are one entry.
CREATE TABLE formulary_medicines (
  doctor_id TEXT NOT NULL REFERENCES users(id),
  name_key TEXT NOT NULL,
  name TEXT NOT NULL,
  composition TEXT NOT NULL DEFAULT '',
  default_dosage TEXT NOT NULL DEFAULT '',
  default_frequency TEXT NOT NULL DEFAULT '',
  default_duration TEXT NOT NULL DEFAULT '',
  default_instructions TEXT NOT NULL DEFAULT '',
  usage_count INTEGER NOT NULL DEFAULT 0,
  added_manually INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (doctor_id, name_key)
) WITHOUT ROWID;
CREATE TABLE formulary_templates (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  doctor_id TEXT NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  condition TEXT NOT NULL,
  condition_keywords TEXT NOT NULL DEFAULT '[]',
  medicines TEXT NOT NULL DEFAULT '[]',
  advice TEXT,
  usage_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX formulary_templates_doctor ON formulary_templates(doctor_id, created_at);
ALTER TABLE medicines ADD COLUMN composition TEXT NOT NULL DEFAULT '';
ALTER TABLE medicines ADD COLUMN pack_size TEXT NOT NULL DEFAULT '';
-- The catalogue file gained these columns: load it again.
DELETE FROM catalogue_state WHERE name = 'medicines';
-- Any run of three or more characters of a patient's name or phone. Patients are never
-- vacuumed away, so their rowids stay what the index holds.
CREATE VIRTUAL TABLE patients_search USING fts5(name, phone, content='patients',
  tokenize='trigram');
CREATE TRIGGER patients_search_insert AFTER INSERT ON patients BEGIN
  INSERT INTO patients_search(rowid, name, phone) VALUES (new.rowid, new.name, new.phone);
END;
CREATE TRIGGER patients_search_delete AFTER DELETE ON patients BEGIN
  INSERT INTO patients_search(patients_search, rowid, name, phone)
    VALUES ('delete', old.rowid, old.name, old.phone);
END;
CREATE TRIGGER patients_search_update AFTER UPDATE OF name, phone ON patients BEGIN
  INSERT INTO patients_search(patients_search, rowid, name, phone)
    VALUES ('delete', old.rowid, old.name, old.phone);
  INSERT INTO patients_search(rowid, name, phone) VALUES (new.rowid, new.name, new.phone);
END;
INSERT INTO patients_search(patients_search) VALUES ('rebuild');
)SQL"},
      {11, "each clinic's prescription template and its logo", R"SQL(
-- The template's settings as one JSON object (absent keys take the renderer's defaults). The
-- logo is kept as the base64 text it arrived in, and served under its own random id.
CREATE TABLE prescription_templates (
  clinic_id TEXT PRIMARY KEY REFERENCES clinics(id),
  settings TEXT NOT NULL DEFAULT '{}',
  logo_id TEXT UNIQUE,
  logo_type TEXT,
  logo_data TEXT,
  updated_at INTEGER NOT NULL
);
)SQL"},
      // 12 was handed out and never used. It stays in the list, empty, so that the runner
      // records it as applied and no later change can take the number.
      {12, "deliberately empty: the number was never used", ""},
      {13, "machine analysis of uploaded reports, with the lab values read from each", R"SQL(
-- NULL until the report has been read; the reader takes these up again after a restart.
ALTER TABLE patient_reports ADD COLUMN ai_analysis TEXT;
CREATE TABLE report_lab_values (
  report_id TEXT NOT NULL REFERENCES patient_reports(id),
  test_id TEXT NOT NULL,
  value REAL NOT NULL,
  shown TEXT NOT NULL,
  PRIMARY KEY (report_id, test_id)
);
CREATE INDEX patient_reports_unread ON patient_reports(uploaded_at) WHERE ai_analysis IS NULL;
)SQL"},
      {14,
       "daily rollups of visits, patients, consultations, waits and fees; first visits; "
       "indexes for the shortest searches",
       rollups.c_str()},
      {15, "referral codes, e-mail checks of clinics that sign themselves up, clinic districts",
       R"SQL(
CREATE TABLE referral_codes (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE COLLATE NOCASE,
  created_by TEXT NOT NULL REFERENCES users(id),
  description TEXT,
  sales_person_phone TEXT,
  expires_at INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
-- An address proves itself before it has an account, so its codes cannot sit in
-- one_time_codes (whose user_id names a user). One row per address in lower case: a new code
-- replaces the old one, and a passed check (verified_at) is spent by the registration.
CREATE TABLE registration_codes (
  email TEXT PRIMARY KEY,
  code_hash TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  verified_at INTEGER
);
ALTER TABLE organisations ADD COLUMN referral_code_id TEXT REFERENCES referral_codes(id);
ALTER TABLE organisations ADD COLUMN referral_source TEXT;
CREATE INDEX organisations_referral ON organisations(referral_code_id);
ALTER TABLE clinics ADD COLUMN district TEXT;
ALTER TABLE clinics ADD COLUMN taluka TEXT;
)SQL"},
      {16, "who settled each fee; reports that could not be read", R"SQL(
-- The desk user who collected or waived the fee (payment_collected_at says when). NULL for fees
-- settled before this was kept.
ALTER TABLE consultations ADD COLUMN payment_collected_by TEXT REFERENCES users(id);
-- Set when the reader starts on a report: one still unread at the next start stopped the
-- reading somehow, and is marked as not readable instead of being read again.
ALTER TABLE patient_reports ADD COLUMN read_started_at INTEGER;
)SQL"},
      {17, "clinic pincode and language", R"SQL(
ALTER TABLE clinics ADD COLUMN pincode TEXT;
ALTER TABLE clinics ADD COLUMN language TEXT;
)SQL"},
      {18, "a self-registered clinic's terms acceptance and set-up progress", R"SQL(
-- Who accepted which terms (with the AI disclaimer) and when; whether the clinic's details
-- were saved. A row exists once the first step was taken.
CREATE TABLE clinic_onboarding (
  clinic_id TEXT PRIMARY KEY REFERENCES clinics(id),
  terms_version TEXT,
  ai_disclaimer_accepted INTEGER,
  terms_accepted_by TEXT REFERENCES users(id),
  terms_accepted_at INTEGER,
  details_saved_at INTEGER
);
)SQL"},
      {19, "ratings of the product given from the doctor's workspace", R"SQL(
CREATE TABLE feedback (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  clinic_id TEXT REFERENCES clinics(id),
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  feedback_text TEXT,
  trigger_type TEXT NOT NULL,
  subscription_status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX feedback_user ON feedback(user_id, created_at);
)SQL"},
      {20,
       "pharma partners' details and brand placements, their team's territories and targets, "
       "their medicine catalogue",
       R"SQL(
ALTER TABLE pharma_companies ADD COLUMN brand_tagline TEXT;
ALTER TABLE pharma_companies ADD COLUMN contact_email TEXT NOT NULL DEFAULT '';
ALTER TABLE pharma_companies ADD COLUMN contact_phone TEXT NOT NULL DEFAULT '';
ALTER TABLE pharma_companies ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE pharma_companies ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE pharma_companies ADD COLUMN state TEXT NOT NULL DEFAULT '';
ALTER TABLE pharma_companies ADD COLUMN pincode TEXT NOT NULL DEFAULT '';
ALTER TABLE pharma_companies ADD COLUMN gstin TEXT;
-- Every placement is off until agreed with the partner.
ALTER TABLE pharma_companies ADD COLUMN show_in_sidebar INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pharma_companies ADD COLUMN show_on_prescription INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pharma_companies ADD COLUMN show_on_kiosk INTEGER NOT NULL DEFAULT 0;
-- Partners made before brands were kept show under their own name.
UPDATE pharma_companies SET brand_name = name WHERE brand_name IS NULL OR brand_name = '';
-- A partner's field team: territory managers (team leads) and each member's territory.
ALTER TABLE users ADD COLUMN is_team_lead INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN territory_state TEXT;
ALTER TABLE users ADD COLUMN territory_district TEXT;
CREATE INDEX users_pharma ON users(pharma_id);
CREATE INDEX clinics_pharma ON clinics(pharma_id);
-- One row per member and calendar quarter ("2026-Q3"); a later save replaces it.
CREATE TABLE pharma_targets (
  user_id TEXT NOT NULL REFERENCES users(id),
  quarter TEXT NOT NULL,
  pharma_id TEXT NOT NULL REFERENCES pharma_companies(id),
  target_rx INTEGER NOT NULL,
  target_clinics INTEGER NOT NULL,
  target_visits INTEGER NOT NULL,
  set_by TEXT NOT NULL REFERENCES users(id),
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, quarter)
);
-- The partner's own medicines, in the order they were uploaded or taken over.
CREATE TABLE pharma_medicines (
  id INTEGER PRIMARY KEY,
  pharma_id TEXT NOT NULL REFERENCES pharma_companies(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  composition TEXT NOT NULL,
  pack_size TEXT NOT NULL DEFAULT ''
);
CREATE INDEX pharma_medicines_company ON pharma_medicines(pharma_id, name_key);
)SQL"},
      {21, "doctors sponsored by a pharma partner, and its representatives' field visits", R"SQL(
-- A doctor's sponsorship: who onboarded them for which partner, from when until when. The
-- clinic's pharma_id follows the link while it is open.
CREATE TABLE pharma_doctor_links (
  id TEXT PRIMARY KEY,
  pharma_id TEXT NOT NULL REFERENCES pharma_companies(id),
  doctor_id TEXT NOT NULL REFERENCES users(id),
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  rep_id TEXT NOT NULL REFERENCES users(id),
  started_at INTEGER NOT NULL,
  ended_at INTEGER
);
CREATE INDEX pharma_doctor_links_company ON pharma_doctor_links(pharma_id, rep_id);
CREATE INDEX pharma_doctor_links_doctor ON pharma_doctor_links(doctor_id);
CREATE TABLE pharma_visits (
  id TEXT PRIMARY KEY,
  pharma_id TEXT NOT NULL REFERENCES pharma_companies(id),
  rep_id TEXT NOT NULL REFERENCES users(id),
  doctor_id TEXT NOT NULL REFERENCES users(id),
  doctor_name TEXT NOT NULL,
  org_id TEXT NOT NULL REFERENCES organisations(id),
  visit_date TEXT NOT NULL,
  products TEXT NOT NULL DEFAULT '[]',
  samples TEXT NOT NULL DEFAULT '[]',
  notes TEXT NOT NULL DEFAULT '',
  next_visit_date TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX pharma_visits_company ON pharma_visits(pharma_id, rep_id, visit_date);
)SQL"},
      {22, "marketing teams: leads and who reports to them", R"SQL(
-- users.is_team_lead came with the pharma teams (migration 20): one flag for either kind of lead.
ALTER TABLE users ADD COLUMN team_lead_id TEXT REFERENCES users(id);
CREATE INDEX users_team_lead ON users(team_lead_id) WHERE team_lead_id IS NOT NULL;
)SQL"},
      {23, "support tickets and their conversations", R"SQL(
-- Names, roles and e-mail are copied from the accounts when written, so that a ticket still
-- reads right after an account is removed. Times are in milliseconds: a reply may follow its
-- message within the second.
CREATE TABLE support_tickets (
  id TEXT PRIMARY KEY,
  subject TEXT NOT NULL,
  category TEXT NOT NULL
    CHECK (category IN ('bug','complaint','feedback','feature-request','general')),
  status TEXT NOT NULL DEFAULT 'open'
    CHECK (status IN ('open','in-progress','resolved','closed')),
  clinic_id TEXT REFERENCES clinics(id),
  org_id TEXT REFERENCES organisations(id),
  org_name TEXT NOT NULL DEFAULT '',
  user_id TEXT REFERENCES users(id),
  user_name TEXT NOT NULL,
  user_role TEXT NOT NULL,
  user_email TEXT NOT NULL,
  assigned_to TEXT REFERENCES users(id),
  assigned_name TEXT,
  ai_summary TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX support_tickets_created ON support_tickets(created_at);
CREATE INDEX support_tickets_status ON support_tickets(status, created_at);
CREATE INDEX support_tickets_user ON support_tickets(user_id, created_at);
CREATE INDEX support_tickets_org ON support_tickets(org_id);
CREATE TABLE support_messages (
  id TEXT PRIMARY KEY,
  ticket_id TEXT NOT NULL REFERENCES support_tickets(id),
  sender_id TEXT REFERENCES users(id),
  sender_name TEXT NOT NULL,
  sender_role TEXT NOT NULL,
  text TEXT NOT NULL,
  sent_at INTEGER NOT NULL
);
CREATE INDEX support_messages_ticket ON support_messages(ticket_id, sent_at);
)SQL"},
      {24, "WhatsApp credit packs, the orders clinics place for them, the month of free credits",
       R"SQL(
-- Prices in paise: GST and the platform fee are worked out from them without binary fractions.
CREATE TABLE whatsapp_credit_packs (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  credits INTEGER NOT NULL CHECK (credits >= 1),
  price_paise INTEGER NOT NULL CHECK (price_paise >= 100),
  sort_order INTEGER NOT NULL DEFAULT 0 CHECK (sort_order >= 0),
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
INSERT INTO whatsapp_credit_packs (id, name, description, credits, price_paise, sort_order,
                                   created_at, updated_at)
VALUES ('starter-1000', 'Starter Pack', 'For a clinic sending a few prescriptions a day', 1000,
        49900, 1, 0, 0),
       ('value-3000', 'Value Pack', 'For a busy clinic: the lowest price per message', 3000,
        149900, 2, 0, 0);
-- What was bought, at the price of the moment; credited once, when its payment is verified.
CREATE TABLE whatsapp_credit_orders (
  id TEXT PRIMARY KEY,
  clinic_id TEXT NOT NULL REFERENCES clinics(id),
  pack_id TEXT NOT NULL REFERENCES whatsapp_credit_packs(id),
  pack_name TEXT NOT NULL,
  credits INTEGER NOT NULL,
  price_paise INTEGER NOT NULL,
  gst_paise INTEGER NOT NULL,
  fee_paise INTEGER NOT NULL,
  total_paise INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'created' CHECK (status IN ('created','paid','failed')),
  payment_id TEXT,
  created_at INTEGER NOT NULL,
  paid_at INTEGER,
  failed_at INTEGER
);
CREATE INDEX whatsapp_credit_orders_clinic ON whatsapp_credit_orders(clinic_id, created_at);
ALTER TABLE whatsapp_credit_transactions ADD COLUMN order_id TEXT
  REFERENCES whatsapp_credit_orders(id);
-- The clinic month (YYYY-MM) whose free credits were last granted: one grant a month.
ALTER TABLE whatsapp_credits ADD COLUMN free_month TEXT;
)SQL"},
  };
  // The list is static, so the reference stays valid after the call and repeated calls give the
  // same vector without building it again. C++ runs the initialisation of both statics once, on
  // the first call, and makes other threads calling at that moment wait for it. Returning a plain
  // local here would leave the caller with a dangling reference.
  return migrations;
}

}  // namespace halvora::service
