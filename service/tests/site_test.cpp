#include <gtest/gtest.h>

#include <fstream>

#include "app.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {
void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}
}  // namespace

TEST(Site, FallbacksEndAtTheSinglePageAndTraversalIsRefused) {
  TempDir dir;
  auto root = dir.path / "web";
  write(root / "index.html", "PAGE");
  write(root / "assets" / "app-1a2b.js", "JS");
  write(root / "docs" / "index.html", "DOCS");
  write(root / "terms.html", "TERMS");
  write(dir.path / "secret.txt", "SECRET");
  write(root / ".env", "HIDDEN");

  Settings settings;
  settings.dataDir = dir.path / "data";
  settings.webRoot = root;
  std::filesystem::create_directories(settings.dataDir);
  App app(settings, Database::open(settings.dataDir / "db", serviceMigrations()),
          "0123456789abcdef0123456789abcdef", 5080);

  struct Case {
    const char* target;
    const char* body;
    const char* type;
  } cases[] = {
      {"/", "PAGE", "text/html; charset=utf-8"},
      {"/assets/app-1a2b.js", "JS", "text/javascript; charset=utf-8"},
      {"/docs", "DOCS", "text/html; charset=utf-8"},
      {"/terms", "TERMS", "text/html; charset=utf-8"},
      {"/doctor/dashboard", "PAGE", "text/html; charset=utf-8"},
      {"/kiosk/abc?qr=1", "PAGE", "text/html; charset=utf-8"},
      {"/../secret.txt", "PAGE", "text/html; charset=utf-8"},
      {"/assets/%2e%2e/%2e%2e/secret.txt", "PAGE", "text/html; charset=utf-8"},
      {"/.env", "PAGE", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    Request r;
    r.method = "GET";
    ASSERT_TRUE(parseTarget(c.target, r.path, r.query)) << c.target;
    auto res = app.handle(r);
    EXPECT_EQ(res.status, 200) << c.target;
    EXPECT_EQ(res.body, c.body) << c.target;
    EXPECT_EQ(res.header("content-type"), c.type) << c.target;
  }
}
