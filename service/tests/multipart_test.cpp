/*
 * Checks how a multipart form body is split into parts, which bodies are refused, and which
 * request targets count as uploads. The parsing tests build a Request by hand and pass it straight
 * to parseMultipart, so no server is involved.
 */
#include "http/multipart.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

namespace {
Request form(std::string contentType, std::string body) {
  Request r;
  r.method = "POST";
  r.headers = {{"content-type", std::move(contentType)}};
  r.body = std::move(body);
  return r;
}
}  // namespace

// The boundary is quoted in the header, and the file's data holds a line that starts with two
// dashes but is no delimiter.
TEST(Multipart, ReadsFilesAndFields) {
  std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"cbc report.pdf\"\r\n"
      "Content-Type: Application/PDF\r\n\r\n"
      "%PDF-1.4\r\nbinary\r\n--not-the-boundary\r\n"
      "\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"symptoms\"\r\n\r\n"
      "Fever; cough\r\n"
      "--XyZ--\r\n";
  auto req = form("multipart/form-data; boundary=\"XyZ\"", body);
  auto parts = parseMultipart(req);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].fileName, "cbc report.pdf");
  EXPECT_EQ(parts[0].contentType, "application/pdf");
  // Only the line break directly before a delimiter belongs to the delimiter. The body has two
  // there, so the data keeps the first.
  EXPECT_EQ(parts[0].data, "%PDF-1.4\r\nbinary\r\n--not-the-boundary\r\n");
  EXPECT_EQ(parts[1].name, "symptoms");
  // A plain field has no file name at all, which is different from an empty one.
  EXPECT_FALSE(parts[1].fileName);
  EXPECT_EQ(findPart(parts, "symptoms")->data, "Fever; cough");
  EXPECT_EQ(findPart(parts, "audio"), nullptr);
}

// After the wrong type and the missing boundary, the cases are: no delimiter in the body, no
// closing delimiter, a part without a name, an unclosed quote, a disposition other than form-data,
// and a header line without a colon.
TEST(Multipart, RefusesWhatIsNotAWellFormedForm) {
  struct Case {
    const char* type;
    const char* body;
  } cases[] = {
      {"application/json", "{}"},
      {"multipart/form-data", "--b\r\n\r\n--b--"},  // no boundary parameter
      {"multipart/form-data; boundary=b", "nothing"},
      {"multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\ndata"},
      {"multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b--"},
      {"multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"f\r\n\r\nx\r\n--b--"},
      {"multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nx\r\n--b--"},
      {"multipart/form-data; boundary=b", "--b\r\nno colon here\r\n\r\nx\r\n--b--"},
  };
  for (const auto& c : cases) {
    auto req = form(c.type, c.body);
    try {
      parseMultipart(req);
      // Reached only when nothing was thrown; an exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, 400) << c.body;
      EXPECT_FALSE(e.error.empty());
    }
  }
}

// Method and path both decide, and a query string does not disturb the match. The path under
// /api/reports/file/ shares its beginning with an upload path and still must not match.
TEST(Multipart, UploadTargetsMayCarryLargerBodies) {
  EXPECT_TRUE(uploadTarget("POST", "/api/reports/abc"));
  EXPECT_TRUE(uploadTarget("POST", "/api/kiosk/org1/transcribe?x=1"));
  EXPECT_FALSE(uploadTarget("GET", "/api/reports/abc"));
  EXPECT_FALSE(uploadTarget("POST", "/api/reports/file/abc"));
  EXPECT_FALSE(uploadTarget("POST", "/api/patients"));
  EXPECT_FALSE(uploadTarget("POST", "/api/kiosk/login"));
}
