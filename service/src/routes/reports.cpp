// Report files uploaded for a patient: blood reports, X-rays and other documents.
//
//   POST /api/reports/{patientId}   multipart: file, and optionally symptoms, patientAge,
//                                   patientGender -> PatientReport (201); the file is then
//                                   read in the background (reports/report_reading.hpp); 413
//                                   past the clinic's quota of report files
//   GET  /api/reports/{patientId}   -> [PatientReport], newest first, with `aiAnalysis` once
//                                      the file has been read
//   GET  /api/reports/file/{id}     -> the file, for a signed-in user of the clinic or through
//                                      the signed link in the report's blobUrl
// Files are kept under <data>/reports/<clinicId>/<reportId>; no part of a stored path comes
// from the request.
#include <fstream>
#include <sstream>

#include "crypto/random.hpp"
#include "http/multipart.hpp"
#include "reports/report_reading.hpp"
#include "routes/clinic_caller.hpp"
#include "storage/clinic_time.hpp"
#include "storage/patients.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxReportBytes = 10 * 1024 * 1024;
constexpr const char* kAudienceReportFile = "report-file";
constexpr std::int64_t kLinkLifetime = 12 * 3600;
constexpr std::size_t kMaxFileName = 200;

// The file's real type from its first bytes; only the types the desk accepts are known.
std::optional<std::string> sniffType(std::string_view data) {
  auto starts = [&](std::string_view magic) { return data.substr(0, magic.size()) == magic; };
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("%PDF-")) return "application/pdf";
  return std::nullopt;
}

// The name to show: the last path component, without control characters, at most 200 bytes
// cut at a character boundary.
std::string displayName(std::string name) {
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name = name.substr(slash + 1);
  std::string out;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
  if (out.size() > kMaxFileName) {
    std::size_t cut = kMaxFileName;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? "report" : out;
}

std::filesystem::path reportPath(const App& app, const std::string& clinicId,
                                 const std::string& id) {
  return reportFilePath(app.settings().dataDir, clinicId, id);
}

nlohmann::json reportRecord(App& app, const Request& req, const std::string& clinicId,
                            const ReportFile& r, const nlohmann::json* analysis = nullptr) {
  auto link = app.signer().issue({{"sub", r.id}, {"clinicId", clinicId}}, kAudienceReportFile,
                                 std::chrono::seconds(kLinkLifetime), app.now());
  nlohmann::json record = {
      {"id", r.id},
      {"fileName", r.fileName},
      {"fileType", r.fileType},
      {"blobUrl", app.publicOrigin(req) + "/api/reports/file/" + r.id + "?token=" + link},
      {"uploadedAt", isoTimestamp(r.uploadedAt * 1000)}};
  if (analysis) record["aiAnalysis"] = *analysis;
  return record;
}

void writeFile(const std::filesystem::path& path, std::string_view data) {
  std::filesystem::create_directories(path.parent_path());
  auto temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw std::runtime_error("cannot write " + temp.string());
    }
  }
  std::filesystem::rename(temp, path);
}

Response upload(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  const auto& patientId = req.params["patientId"];
  if (!app.patients().find(caller.clinicId, patientId))
    throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  auto parts = parseMultipart(req);
  const auto* file = findPart(parts, "file");
  if (!file || !file->fileName)
    throw ApiError{400, "Choose a file to upload", "VALIDATION_ERROR", {}};
  if (file->data.empty()) throw ApiError{400, "The file is empty", "VALIDATION_ERROR", {}};
  if (file->data.size() > kMaxReportBytes)
    throw ApiError{413, "The file is larger than 10MB", "FILE_TOO_LARGE", {}};
  auto type = sniffType(file->data);
  if (!type)
    throw ApiError{
        415, "Only JPEG, PNG, WebP or PDF files can be uploaded", "UNSUPPORTED_FILE_TYPE", {}};

  nlohmann::json visit = nlohmann::json::object();
  for (const char* field : {"symptoms", "patientAge", "patientGender"})
    if (const auto* p = findPart(parts, field); p && !p->fileName && p->data.size() <= 2000)
      visit[field] = std::string(p->data);

  ReportFile report{randomHex(12),
                    patientId,
                    displayName(*file->fileName),
                    *type,
                    static_cast<std::int64_t>(file->data.size()),
                    app.now()};
  auto path = reportPath(app, caller.clinicId, report.id);
  writeFile(path, file->data);
  bool added = false;
  try {
    added = app.patients().addReport(caller.clinicId, report, visit, caller.user.id,
                                     app.settings().reportQuotaBytes);
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  if (!added) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw ApiError{413,
                   "This clinic has used all of its " +
                       std::to_string(app.settings().reportQuotaBytes / (1024 * 1024)) +
                       "MB for report files, so this file was not uploaded.",
                   "STORAGE_QUOTA_EXCEEDED",
                   {}};
  }
  // Read in the background: the analysis appears on the report, and the clinic hears of it.
  app.reportReader().read(caller.clinicId, report.id);
  return Response::json(201, reportRecord(app, req, caller.clinicId, report));
}

Response list(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  const auto& patientId = req.params["patientId"];
  if (!app.patients().find(caller.clinicId, patientId))
    throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  auto analyses = app.reportReader().analyses().forPatient(caller.clinicId, patientId);
  auto out = nlohmann::json::array();
  for (const auto& r : app.patients().reports(caller.clinicId, patientId)) {
    auto analysis = analyses.find(r.id);
    out.push_back(reportRecord(app, req, caller.clinicId, r,
                               analysis == analyses.end() ? nullptr : &analysis->second));
  }
  return Response::json(200, out);
}

// A signed link names the report and its clinic; without one the caller must be signed in.
std::string fileClinic(App& app, Request& req, const std::string& reportId) {
  if (auto link = req.queryValue("token"); link && !link->empty()) {
    auto claims = app.signer().verify(*link, kAudienceReportFile, app.now());
    if (!claims || (*claims)["sub"] != reportId || !(*claims)["clinicId"].is_string())
      throw ApiError{401, "This link has expired. Open the report again.", "UNAUTHORIZED", {}};
    return (*claims)["clinicId"].get<std::string>();
  }
  return requireClinicCaller(app, req).clinicId;
}

Response serveFile(App& app, Request& req) {
  const auto& reportId = req.params["reportId"];
  auto clinicId = fileClinic(app, req, reportId);
  auto report = app.patients().findReport(clinicId, reportId);
  if (!report) throw ApiError{404, "Report not found", "NOT_FOUND", {}};
  std::ifstream in(reportPath(app, clinicId, report->id), std::ios::binary);
  if (!in) throw ApiError{404, "Report not found", "NOT_FOUND", {}};
  std::ostringstream data;
  data << in.rdbuf();
  Response r;
  r.status = 200;
  r.body = data.str();
  r.setHeader("Content-Type", report->fileType);
  r.setHeader("Cache-Control", "private, no-store");
  std::string ascii;
  for (char c : report->fileName)
    ascii.push_back((c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? c : '_');
  r.setHeader("Content-Disposition", "inline; filename=\"" + ascii + "\"");
  return r;
}

}  // namespace

void registerReportRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/reports/file/:reportId", [&app](Request& req) { return serveFile(app, req); });
  r.add("GET", "/api/reports/:patientId", [&app](Request& req) { return list(app, req); });
  r.add("POST", "/api/reports/:patientId", [&app](Request& req) { return upload(app, req); });
}

}  // namespace halvora::service
