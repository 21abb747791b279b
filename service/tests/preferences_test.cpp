// A doctor's own preferences through App::handle: saves merge, the account's e-mail, phone and
// pictures are checked, the clinic's screens hear only what they show, and calls carry the
// calling doctor's wording.
#include <sodium.h>

#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Encodes with the standard padded alphabet. sodium_base64_ENCODED_LEN counts the terminating NUL
// that sodium_bin2base64 writes, so the buffer is one byte longer than the text and the last byte
// is cut off: 3 bytes need a buffer of 5 and leave 4 characters. Without the cut, a NUL would end
// up inside the data address.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// The head of a PNG declaring `width` × `height` pixels: signature and header chunk.
std::string pngHead(std::uint32_t width, std::uint32_t height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  // The explicit length keeps the leading zero bytes; built from the bare literal, the string
  // would be empty. The chunk length 0x0d is 13: eight bytes of width and height and five more
  // from the last append.
  out += std::string("\0\0\0\x0dIHDR", 8);
  // Big-endian, four bytes each, width first: 4097 is 0x1001 and goes out as 00 00 10 01.
  for (auto v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  // The checksum bytes are plain zeros, so the cases that expect 200 hold as long as the upload
  // check reads the declared size without verifying the chunk.
  out += std::string("\x01\0\0\0\0\0\0\0\0", 9);  // 1 bit grey, then the chunk's checksum
  return out;
}

// A data address of a 16 × 16 PNG whose decoded size is `bytes`.
std::string pngOfSize(std::size_t bytes) {
  auto png = pngHead(16, 16);
  // Zeros pad the file to the size asked for; max keeps the 33-byte head whole when `bytes` is
  // smaller.
  png.resize(std::max(bytes, png.size()), '\0');
  return "data:image/png;base64," + base64(png);
}

struct PreferencesTest : PracticeFixture {
  // A change of the sign-in e-mail or phone takes the current password (the demo accounts').
  Response save(nlohmann::json body, const std::string& as = "") {
    // `body` is a copy, so the caller's JSON stays as it was. The password is filled in only when
    // absent, so an e-mail or phone refused in these tests is refused for its value and not for a
    // missing password.
    if ((body.contains("email") || body.contains("phone")) && !body.contains("currentPassword"))
      body["currentPassword"] = "Demo@1234";
    return call("PATCH", "/api/users/me/preferences", as.empty() ? doctorId : as, body.dump());
  }
  // Reads the preferences back through the API, so the expectations see what a client would
  // receive; an empty `as` means doctorId, as in save().
  nlohmann::json prefs(const std::string& as = "") {
    return json(call("GET", "/api/users/me/preferences", as.empty() ? doctorId : as));
  }
  // Queues a patient straight through storage for the clinic's current day. The name is the same
  // on each call and createOrReuse matches a known phone to its patient, so callers pass different
  // phones to get different patients.
  void queuePatientFor(const std::string& doctor, const std::string& phone) {
    PatientInput in;
    in.name = "Asha Patil";
    in.age = 41;
    in.gender = "FEMALE";
    in.phone = phone;
    in.symptoms = "Cough";
    NewQueueEntry e;
    e.patientId = app->patients().createOrReuse(clinicId, in, clock).id;
    e.doctorId = doctor;
    app->patients().addToQueue(clinicId, clinicDay(app->settings().timeZone, clock), e, clock);
  }
};

// Three separate saves, read back once at the end: a later save that replaced the whole record
// would lose the keys of the earlier ones.
TEST_F(PreferencesTest, SavesMergeKeysAndNormaliseTheAccount) {
  ASSERT_EQ(save({{"tourState", {{"welcomeDismissed", true}}}}).status, 200);
  // Untidy input on purpose: outer spaces are trimmed, the e-mail is lowercased, and "+91 98220
  // 11223" is stored as the ten digits 9822011223. The empty values check what clearing a setting
  // means for each key.
  auto r = save({{"name", "  Dr. Anil Mehta "},
                 {"email", " Anil.Mehta@Demo.Halvora.in "},
                 {"phone", "+91 98220 11223"},
                 {"announcementTemplate", "  Token {token}, {name}, room 2  "},
                 {"nextPatientTemplate", ""},
                 {"preferredManufacturers", nlohmann::json::array()},
                 {"symptomChecklist", nlohmann::json::array()},
                 {"kioskUrl", "https://elsewhere.example/kiosk"}});
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(save({{"specialization", "Diabetology"}}).status, 200);

  auto p = prefs();
  EXPECT_EQ(p["name"], "Dr. Anil Mehta");
  EXPECT_EQ(p["email"], "anil.mehta@demo.halvora.in");
  EXPECT_EQ(p["phone"], "9822011223");
  EXPECT_EQ(p["announcementTemplate"], "Token {token}, {name}, room 2");
  EXPECT_EQ(p["nextPatientTemplate"], nullptr) << "an emptied message is the built-in one";
  // An empty manufacturer list reads back as null, unlike the empty checklist below, which is kept
  // as a choice of its own.
  EXPECT_EQ(p["preferredManufacturers"], nullptr);
  EXPECT_EQ(p["symptomChecklist"], nlohmann::json::array()) << "an empty checklist offers none";
  EXPECT_EQ(p["specialization"], "Diabetology");
  EXPECT_EQ(p["tourState"]["welcomeDismissed"], true) << "another screen's key survives";
  // No save here sent this key, so true is the value the service supplies by default.
  EXPECT_EQ(p["followUpEnabled"], true);
  EXPECT_EQ(p["kioskUrl"], "http://127.0.0.1:5080/kiosk/" + orgId + "?doctor=" + doctorId)
      << "built by the service, never taken from the body";
  // The account's new e-mail signs in; the team list shows the new name.
  EXPECT_EQ(app->users().findByEmail("anil.mehta@demo.halvora.in")->id, doctorId);
}

TEST_F(PreferencesTest, RefusesTakenOrBadValuesWithoutChangingAnything) {
  // Gives the second doctor the number that "098220 11223" below becomes once its leading 0 and
  // space are dropped, so the clash is found only if numbers are normalised before they are
  // compared.
  ASSERT_EQ(save({{"phone", "9822011223"}}, doctor2Id).status, 200);
  auto before = prefs();
  // Each body breaks one rule, at the nearest value past the limit where there is one: 301
  // characters, 11 manufacturers, 100001 and 204801 bytes. The last body pairs a valid
  // specialization with a taken e-mail, so it also shows that a refused save stores none of its
  // keys.
  struct Case {
    nlohmann::json body;
    int status;
  } cases[] = {
      {{{"email", "DR.IYER@demo.halvora.in"}}, 409},
      {{{"phone", "098220 11223"}}, 409},
      {{{"email", "not-an-address"}}, 400},
      {{{"phone", "12345"}}, 400},
      {{{"name", "   "}}, 400},
      {{{"announcementTemplate", std::string(301, 'a')}}, 400},
      {{{"announcementLanguage", "fr"}}, 400},
      {{{"preferredManufacturers",
         nlohmann::json::array({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"})}},
       400},
      {{{"profilePhotoUrl", pngOfSize(100001)}}, 400},
      {{{"profilePhotoUrl", "data:image/svg+xml;base64,PHN2Zz4="}}, 400},
      {{{"signatureData", pngOfSize(204801)}}, 400},
      {{{"signatureData", "data:image/png;base64,not base64!"}}, 400},
      {{{"specialization", "Cardiology"}, {"email", "dr.iyer@demo.halvora.in"}}, 409},
  };
  for (const auto& c : cases) {
    auto r = save(c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump().substr(0, 120) << " " << r.body;
  }
  // One comparison after all the refusals is enough, since a value stored by any of them would
  // still show here.
  EXPECT_EQ(prefs(), before);

  // The largest pictures allowed are kept whole.
  ASSERT_EQ(
      save({{"profilePhotoUrl", pngOfSize(100000)}, {"signatureData", pngOfSize(204800)}}).status,
      200);
  // 204800 and 204801 bytes both encode to 273068 characters, and 100000 and 100001 both to
  // 133336, so these limits can only be told apart on the decoded size, not on the length of the
  // text.
  EXPECT_EQ(prefs()["signatureData"], pngOfSize(204800));
  // The photo is read from the user record, which shows that this preference is stored on the
  // account.
  EXPECT_EQ(*app->users().findById(doctorId)->profilePhotoUrl, pngOfSize(100000));
}

// A signature is drawn on every prescription: a small file declaring a huge picture is refused
// by its declared pixel size, at most 4096 a side.
TEST_F(PreferencesTest, PicturesAreRefusedByTheirDeclaredPixelSize) {
  // A start marker, a 16-byte JFIF segment and a baseline frame header with one component. The
  // reader has to step over the JFIF segment by its length to reach the frame header that holds
  // the size.
  auto jpeg = [](std::uint32_t w, std::uint32_t h) {
    std::string out = "\xFF\xD8\xFF\xE0";
    out += std::string("\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16);
    out += std::string("\xFF\xC0\0\x0b\x08", 5);
    // JPEG stores height before width, each as two big-endian bytes: 5000 is 0x1388 and goes out
    // as 13 88.
    for (auto v : {h, w}) out += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    out += std::string("\x01\x01\x11\0", 4);
    out.resize(200, '\0');
    return "data:image/jpeg;base64," + base64(out);
  };
  // An extended WebP header (VP8X) with a 10-byte chunk: four bytes of flags and reserved space,
  // then the canvas size.
  auto webp = [](std::uint32_t w, std::uint32_t h) {
    std::string out = "RIFF";
    out += std::string("\x40\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 20);
    // VP8X stores each side minus one in three little-endian bytes, so 4096 goes out as 4095, or
    // FF 0F 00. A reader that forgot to add the one back would be off by a pixel at the limit.
    for (auto v : {w - 1, h - 1})
      out += {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
              static_cast<char>((v >> 16) & 0xFF)};
    out.resize(200, '\0');
    return "data:image/webp;base64," + base64(out);
  };
  auto png = [](std::uint32_t w, std::uint32_t h) {
    auto out = pngHead(w, h);
    out.resize(200, '\0');
    return "data:image/png;base64," + base64(out);
  };
  struct Case {
    const char* what;
    std::string picture;
    int status;
  };
  // At one bit a pixel, 65000 × 65000 would still unpack to about 528 MB. The other refused sizes
  // exceed the limit on one side only, so width and height must each be checked.
  for (const auto& c : std::vector<Case>{
           {"PNG at the limit", png(4096, 4096), 200},
           {"PNG one pixel wider", png(4097, 16), 400},
           {"1-bit PNG bomb", png(65000, 65000), 400},
           {"JPEG at the limit", jpeg(4096, 300), 200},
           {"JPEG too tall", jpeg(300, 5000), 400},
           {"WebP at the limit", webp(4096, 4096), 200},
           {"WebP too wide", webp(16000, 10), 400},
           {"PNG without its header", "data:image/png;base64," + base64("\x89PNG\r\n\x1a\n"),
            400},
       }) {
    // Both picture fields must apply the same check.
    for (const char* field : {"signatureData", "profilePhotoUrl"}) {
      auto r = save({{field, c.picture}});
      EXPECT_EQ(r.status, c.status) << c.what << " as " << field << ": " << r.body;
    }
  }
}

TEST_F(PreferencesTest, ScreensHearWhatTheyShowAndNeverTheContactDetails) {
  // The listeners are attached before the save so that they can hear its event.
  auto hub = hubListener(clinicId);
  auto kiosk = kioskListener(clinicId);
  auto otherKiosk = kioskListener(otherClinicId);
  ASSERT_EQ(save({{"email", "mehta@demo.halvora.in"},
                  {"phone", "9822011223"},
                  {"signatureData", pngOfSize(64)},
                  {"specialization", "Diabetology"},
                  {"announcementLanguage", "hi"},
                  {"symptomInputMode", "checklist"}})
                .status,
            200);
  // The whole payload is compared, so an e-mail, phone or signature slipping into it would fail
  // the test as surely as a missing key.
  for (const auto* l : {&hub, &kiosk}) {
    auto heard = l->payloadsOf("doctorPrefsUpdated");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (nlohmann::json{{"doctorId", doctorId},
                                        {"specialization", "Diabetology"},
                                        {"announcementLanguage", "hi"},
                                        {"symptomInputMode", "checklist"}}));
  }
  EXPECT_TRUE(otherKiosk.events().empty());

  // A save of contact details alone tells the screens nothing.
  ASSERT_EQ(save({{"phone", "9822011224"}, {"prescriptionLanguage", "hi"}}).status, 200);
  // Still the one event from the first save.
  EXPECT_EQ(hub.payloadsOf("doctorPrefsUpdated").size(), 1u);
}

// The clinic's language is Tamil, the first doctor's Hindi, and the second doctor saves nothing
// here, so each call shows which source its wording came from.
TEST_F(PreferencesTest, CallsCarryTheCallingDoctorsWordingElseTheClinics) {
  ASSERT_EQ(call("PATCH", "/api/clinic/profile", adminId,
                 nlohmann::json{{"announcementLanguage", "ta"}}.dump())
                .status,
            200);
  ASSERT_EQ(save({{"announcementLanguage", "hi"},
                  {"voiceGender", "male"},
                  {"announcementTemplate", "Token {token}, {name}, room 2"}})
                .status,
            200);
  queuePatientFor(doctorId, "9811111111");
  queuePatientFor(doctor2Id, "9811111112");
  auto kiosk = kioskListener(clinicId);
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId, "{}").status, 200);
  ASSERT_EQ(call("POST", "/api/queue/next", doctor2Id, "{}").status, 200);
  auto called = kiosk.payloadsOf("patientCalled");
  ASSERT_EQ(called.size(), 2u);
  EXPECT_EQ(called[0]["language"], "hi");
  EXPECT_EQ(called[0]["voiceGender"], "male");
  EXPECT_EQ(called[0]["announcementTemplate"], "Token {token}, {name}, room 2");
  // The first doctor set no next-patient message, and the payload carries an empty string for it.
  EXPECT_EQ(called[0]["nextPatientTemplate"], "");
  EXPECT_EQ(called[1]["language"], "ta");
  EXPECT_EQ(called[1]["voiceGender"], "female");
  EXPECT_EQ(called[1]["announcementTemplate"], "") << "the built-in sentence, never null";
}

// A sentence is matched against the built-in ones after trimming, in whichever language it is
// written, and its placeholders and brackets come through unchanged. Other text comes back as it
// was, with wasTranslated false.
TEST_F(PreferencesTest, OnlyBuiltInSentencesAreTranslated) {
  struct Case {
    std::string text, target, translated;
    bool wasTranslated;
  } cases[] = {
      {"Token number {token}, {name}, please come inside the consultation room", "hi",
       "टोकन नंबर {token}, {name}, कृपया आप अंदर आ जाइए", true},
      {"  टोकन नंबर {token}, {name}, कृपया आप अंदर आ जाइए ", "en",
       "Token number {token}, {name}, please come inside the consultation room", true},
      {"अगला टोकन नंबर {token}[, {name}], कृपया तैयार रहिए", "mr",
       "पुढचा टोकन नंबर {token}[, {name}], कृपया तयार राहा", true},
      {"Token {token}, {name}, room 2", "hi", "Token {token}, {name}, room 2", false},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/api/users/me/translate-template", doctorId,
                  nlohmann::json{{"text", c.text}, {"targetLang", c.target}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json(r),
              (nlohmann::json{{"translated", c.translated}, {"wasTranslated", c.wasTranslated}}));
  }
  EXPECT_EQ(call("POST", "/api/users/me/translate-template", doctorId,
                 R"({"text":"Token {token}","targetLang":"xx"})")
                .status,
            400);
}

TEST_F(PreferencesTest, ManufacturerSearchMatchesTextLiterally) {
  // `q` goes into the address as it stands, so callers must percent-encode it themselves.
  auto names = [&](const std::string& q) {
    return json(call("GET", "/api/medicines/manufacturers?q=" + q, doctorId));
  };
  auto found = names("ci");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], "Cipla") << "names starting with the text come first";
  // "%25%25" reaches the search as "%%", which would match every name if used as an SQL LIKE
  // pattern. Two characters are needed, because a single one finds nothing anyway, as the next
  // line shows.
  EXPECT_EQ(names("%25%25"), nlohmann::json::array());
  EXPECT_EQ(names("c"), nlohmann::json::array());
  EXPECT_EQ(call("GET", "/api/medicines/manufacturers?q=ci", "").status, 401);
}

}  // namespace
