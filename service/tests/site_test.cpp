/*
 * Tests page serving in two ways: from a folder on disk through serveSiteFolder, and through
 * App::handle, where the pages come from the built-in asset table. In both, a path that names no
 * file to serve gets the single page with status 200, so that addresses such as /doctor/dashboard
 * open.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app.hpp"
#include "halvora/content/asset_table.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {
// Creates the parent folders first, since ofstream does not. The unnamed stream closes at the end
// of its statement, so the text is on disk before it is served.
void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}
Request get(const char* target) {
  Request r;
  r.method = "GET";
  EXPECT_TRUE(parseTarget(target, r.path, r.query)) << target;
  return r;
}
}  // namespace

TEST(Site, FolderFallbacksEndAtTheSinglePageAndTraversalIsRefused) {
  TempDir dir;
  auto root = dir.path / "web";
  write(root / "index.html", "PAGE");
  write(root / "assets" / "app-1a2b.js", "JS");
  write(root / "docs" / "index.html", "DOCS");
  write(root / "terms.html", "TERMS");
  // Lies beside the web root, not in it: both traversal targets would reach this file if their
  // ".." steps were followed.
  write(dir.path / "secret.txt", "SECRET");
  write(root / ".env", "HIDDEN");

  struct Case {
    const char* target;
    const char* body;
  } cases[] = {
      {"/", "PAGE"},
      {"/assets/app-1a2b.js", "JS"},
      {"/docs", "DOCS"},
      {"/terms", "TERMS"},
      {"/doctor/dashboard", "PAGE"},
      {"/kiosk/abc?qr=1", "PAGE"},
      {"/../secret.txt", "PAGE"},
      {"/assets/%2e%2e/%2e%2e/secret.txt", "PAGE"},
      {"/.env", "PAGE"},
  };
  // The status is 200 for the refused paths too, so only the body shows that neither SECRET nor
  // HIDDEN was served.
  for (const auto& c : cases) {
    auto res = serveSiteFolder(root, get(c.target));
    EXPECT_EQ(res.status, 200) << c.target;
    EXPECT_EQ(res.body, c.body) << c.target;
  }
  EXPECT_EQ(serveSiteFolder(root, get("/assets/app-1a2b.js")).header("content-type"),
            "text/javascript; charset=utf-8");
}

TEST(Site, PagesComeFromTheAssetTableWithAFreshNoncePerServe) {
  if (halvora::content::embeddedAssets().size() == 0) GTEST_SKIP() << "built without a front end";
  TempDir dir;
  Settings settings;
  settings.dataDir = dir.path;
  // This folder does not exist, which leaves the asset table as the source of the pages.
  settings.webRoot = dir.path / "nowhere";
  App app(settings, Database::open(dir.path / "db", serviceMigrations()),
          "0123456789abcdef0123456789abcdef", 5080);
  auto r1 = get("/doctor/dashboard");
  auto r2 = get("/login");
  auto first = app.handle(r1);
  auto second = app.handle(r2);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.header("content-type"), "text/html; charset=utf-8");
  // A missing policy becomes an empty string, which then fails the nonce check.
  auto p1 = std::string(first.header("content-security-policy").value_or(""));
  auto p2 = std::string(second.header("content-security-policy").value_or(""));
  ASSERT_NE(p1.find("'nonce-"), std::string::npos);
  EXPECT_NE(p1, p2) << "each page gets its own style nonce";
  auto r3 = get("/../../etc/passwd");
  EXPECT_EQ(app.handle(r3).status, 200) << "unknown paths get the page, never a file";
}
