// The desktop update endpoint reading release descriptions from the data folder.
#include <gtest/gtest.h>

#include <fstream>

#include "app.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {
// Sends requests straight to App::handle, with a releases folder that each test fills for itself
// after the app has started.
struct DesktopUpdate : ::testing::Test {
  TempDir dir;
  std::unique_ptr<App> app;

  void SetUp() override {
    Settings s;
    s.dataDir = dir.path;
    app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                                "0123456789abcdef0123456789abcdef", 5080);
  }
  void release(const std::string& name, const std::string& text) {
    // Created only when a release is written, so the test without releases really has no folder.
    std::filesystem::create_directories(dir.path / "releases");
    std::ofstream(dir.path / "releases" / name) << text;
  }
  // Sets the decoded path directly. Percent-encoded addresses need parseTarget first, as the
  // package test does.
  Response get(const std::string& path) {
    Request r;
    r.method = "GET";
    r.path = path;
    return app->handle(r);
  }
};

// Names no platform and carries its url and signature at the top level, unlike the Windows release
// below with its platforms table.
std::string flat(const std::string& version) {
  return R"({"version":")" + version +
         R"(","notes":"n","pub_date":"2026-12-01T10:00:00Z","url":"https://x/p","signature":"c2ln"})";
}
}  // namespace

TEST_F(DesktopUpdate, NoReleasesFolderMeansNothingNew) {
  EXPECT_EQ(get("/api/desktop/update/linux/x86_64/1.0.0").status, 204);
}

TEST_F(DesktopUpdate, AnswersTheNewestReleaseNewerThanTheRunningOne) {
  // Versions must compare by number: as text, 1.2.0-rc.1 would sort above 1.10.0. The unreadable
  // file and the .txt with 9.0.0 must not affect the answer.
  release("a.json", flat("1.1.0"));
  release("b.json", flat("1.10.0"));
  release("c.json", flat("1.2.0-rc.1"));
  release("broken.json", "{not json");
  release("notes.txt", flat("9.0.0"));
  release("windows-only.json",
          R"({"version":"2.0.0","notes":"","pub_date":"2026-12-02T10:00:00Z",)"
          R"("platforms":{"windows-x86_64":{"url":"https://x/w","signature":"c2ln"}}})");

  // The newest release is offered, not the next one up: 1.2.0-rc.0 gets 1.10.0, not rc.1. Linux
  // never sees 2.0.0, which is described for Windows alone, and a version without three numbers
  // answers 400.
  struct Case {
    const char* path;
    int status;
    const char* version;
  } cases[] = {
      {"/api/desktop/update/linux/x86_64/1.0.0", 200, "1.10.0"},
      {"/api/desktop/update/windows/x86_64/1.0.0", 200, "2.0.0"},
      {"/api/desktop/update/linux/x86_64/1.10.0", 204, ""},
      {"/api/desktop/update/linux/x86_64/1.2.0-rc.0", 200, "1.10.0"},
      {"/api/desktop/update/linux/x86_64/2.0.0", 204, ""},
      {"/api/desktop/update/linux/x86_64/one", 400, ""},
      {"/api/desktop/update/linux/x86_64/1.0", 400, ""},
  };
  for (const auto& c : cases) {
    auto res = get(c.path);
    EXPECT_EQ(res.status, c.status) << c.path;
    if (c.status == 200) {
      auto body = nlohmann::json::parse(res.body);
      EXPECT_EQ(body["version"], c.version) << c.path;
    }
    if (c.status == 204) {
      EXPECT_TRUE(res.body.empty()) << c.path;
    }
  }
}

TEST_F(DesktopUpdate, AFullReleaseIsNewerThanItsPreRelease) {
  release("rc.json", flat("1.1.0-rc.2"));
  release("final.json", flat("1.1.0"));
  // By number rc.10 is later than rc.2, so only the full 1.1.0 is newer than the running version.
  auto res = get("/api/desktop/update/linux/x86_64/1.1.0-rc.10");
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(nlohmann::json::parse(res.body)["version"], "1.1.0");
  EXPECT_EQ(get("/api/desktop/update/linux/x86_64/1.1.0-rc.1").status, 200);
}

TEST_F(DesktopUpdate, ServesPackagesFromTheReleasesFolderByPlainNameOnly) {
  // The length is given because the text holds a zero byte, where a C string would end: 1 + 3 + 1
  // + 6 = 11. The literal is split after \x7f because the E would otherwise be read as another hex
  // digit.
  const std::string package(
      "\x7f"
      "ELF\0binary",
      11);
  release("halvora-1.0.1-linux-x86_64", package);
  release(".hidden", "secret");
  // A file that really exists one level up, so the refusal of "../secret" below is not just a
  // missing file.
  std::ofstream(dir.path / "secret") << "outside the releases folder";

  auto ok = get("/api/desktop/packages/halvora-1.0.1-linux-x86_64");
  ASSERT_EQ(ok.status, 200);
  // The network layer streams the file; the answer names it rather than holding it.
  EXPECT_TRUE(ok.body.empty());
  ASSERT_TRUE(ok.file);
  std::ifstream served(*ok.file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(served), {}), package);
  EXPECT_EQ(ok.header("Content-Type"), "application/octet-stream");

  // A plain name without a file is 404; a name that is not plain is 400, even for .hidden, which
  // exists.
  const struct {
    const char* path;
    int status;
  } refused[] = {
      {"/api/desktop/packages/halvora-9.9.9", 404},
      {"/api/desktop/packages/.hidden", 400},
      {"/api/desktop/packages/..", 400},
      {"/api/desktop/packages/a%20b", 400},
      {"/api/desktop/packages/..%2Fsecret", 400},  // one segment "../secret": no plain name
      {"/api/desktop/packages/%2E%2E", 400},
  };
  for (const auto& c : refused) {
    Request r;
    r.method = "GET";
    // Parsing decodes %2F and %2E first, so the name check meets the real slash and dots.
    r.target = c.path;
    ASSERT_TRUE(parseTarget(r.target, r.path, r.query)) << c.path;
    EXPECT_EQ(app->handle(r).status, c.status) << c.path;
  }
}
