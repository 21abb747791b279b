/*
 * Checks which file answers a request, first on the small fixture table and then on the table
 * embedded from the real web build. Requests mostly go through serve, so path trimming, fallbacks,
 * decompression and content type are tested together, while some tests call the table's find
 * directly to separate exact matches from fallbacks. The files on disk are the reference: each is
 * turned into a request path, looked up, and compared with what comes back. Hand-made tables cover
 * the damaged and the empty case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture_assets.hpp"
#include "halvora/content/serve.hpp"

namespace fs = std::filesystem;
using namespace halvora::content;

namespace {

// Built with += because GCC 12 warns falsely (-Wrestrict) on "/" + std::string&&.
std::string requestPathFor(const fs::path& file, const fs::path& root) {
  // The relative path has no leading slash, and generic_string separates with "/" on every
  // platform, so docs/index.html under the root becomes "/docs/index.html", the form the table's
  // keys have.
  std::string path = "/";
  path += fs::relative(file, root).generic_string();
  return path;
}

// Binary mode keeps line endings as they are, which the byte comparisons need. A file that cannot
// be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct LookupCase {
  std::string request;
  std::string answeredBy;
  // GoogleTest prints the parameter with this operator. The cut at 60 characters keeps the request
  // of 2001 characters from flooding the output.
  friend std::ostream& operator<<(std::ostream& os, const LookupCase& c) {
    return os << '"' << c.request.substr(0, 60) << "\" -> " << c.answeredBy;
  }
};

class FixtureLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FixtureLookup, AnswersWithTheExpectedFile) {
  const auto& c = GetParam();
  const auto response = serve(fixture::fixtureAssets(), c.request, PolicySettings{});
  ASSERT_EQ(response.status, 200);
  // A fatal assertion, because the next line dereferences the asset.
  ASSERT_NE(response.asset, nullptr);
  EXPECT_EQ(response.asset->path, c.answeredBy);
  EXPECT_EQ(response.contentType, contentTypeFor(c.answeredBy));
  // The page is left out because its body holds a new nonce on every serve and so differs from the
  // file. For the others, substr(1) drops the leading slash; with it, the path operator would
  // discard the fixture folder and take the right side as an absolute path.
  if (c.answeredBy != "/index.html") {
    EXPECT_EQ(response.body, readFile(fs::path(HALVORA_TEST_FIXTURE_DIR) / c.answeredBy.substr(1)));
  }
}

// The cases cover each step of resolve: "/docs" is answered by "/docs/index.html", while "/about"
// misses "/about/index.html" first and then hits "/about.html". Dots are not folded, so
// "/assets/../index.html" matches no key and gets the page as an unknown path. The last request, a
// slash and 2000 letters, exceeds the 512-byte candidate buffer, so no suffix is tried.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, FixtureLookup,
    ::testing::Values(LookupCase{"/", "/index.html"}, LookupCase{"", "/index.html"},
                      LookupCase{"/index.html", "/index.html"},
                      LookupCase{"/docs", "/docs/index.html"},
                      LookupCase{"/docs/", "/docs/index.html"}, LookupCase{"/about", "/about.html"},
                      LookupCase{"/about?tab=1", "/about.html"},
                      LookupCase{"/doctor/patients", "/index.html"},
                      LookupCase{"/kiosk/6650f1c2a9?mode=qr#top", "/index.html"},
                      LookupCase{"/assets/app-1a2b.js?v=2", "/assets/app-1a2b.js"},
                      LookupCase{"/assets/app-1a2b.css", "/assets/app-1a2b.css"},
                      LookupCase{"/assets/inter-latin-400.woff2", "/assets/inter-latin-400.woff2"},
                      LookupCase{"/assets/data.json", "/assets/data.json"},
                      // a prefix of a real file, a longer name, other case: all the page
                      LookupCase{"/assets/app-1a2b", "/index.html"},
                      LookupCase{"/assets/app-1a2b.j", "/index.html"},
                      LookupCase{"/assets/app-1a2b.jsx", "/index.html"},
                      LookupCase{"/ASSETS/app-1a2b.js", "/index.html"},
                      LookupCase{"/assets/../index.html", "/index.html"},
                      LookupCase{"/" + std::string(2000, 'a'), "/index.html"}));

TEST(FixtureLookup, ExactLookupFindsEveryFileAndNothingElse) {
  const auto& table = fixture::fixtureAssets();
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(HALVORA_TEST_FIXTURE_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string path = requestPathFor(item.path(), HALVORA_TEST_FIXTURE_DIR);
    const auto* entry = table.find(path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->path, path);
  }
  // Together with the lookups above, equal counts show that the table has no entry beyond the
  // files on disk.
  EXPECT_EQ(table.size(), files);
  // "/" and "/docs" are answered by serve, but only through the fallbacks in resolve; the exact
  // lookup has to miss them.
  for (const char* missing : {"", "/", "/docs", "/index.htm", "/assets/", "/assets/app-1a2b.js "}) {
    EXPECT_EQ(table.find(missing), nullptr) << missing;
  }
}

TEST(FixtureLookup, NonHtmlAnswersCarryNoPolicy) {
  const auto response = serve(fixture::fixtureAssets(), "/assets/app-1a2b.js", PolicySettings{});
  EXPECT_TRUE(response.contentSecurityPolicy.empty());
  EXPECT_EQ(response.contentType, "text/javascript; charset=utf-8");
}

TEST(FixtureLookup, DamagedBytesAnswer500) {
  static const unsigned char garbage[] = {0xff, 0xfe, 0xfd, 0x00, 0x13};
  const AssetTable& good = fixture::fixtureAssets();
  // The entries are copied so that the damage stays out of the fixture table, which the other
  // tests share.
  std::vector<AssetEntry> entries(good.entries.begin(), good.entries.end());
  for (auto& e : entries) {
    if (e.path == "/assets/data.json") {
      e.compressed = garbage;
      e.compressedSize = sizeof garbage;
    }
  }
  // Seed, displacements, slots and entry order stay the same, so the path still leads to its entry
  // and the failure comes from decoding, not from the lookup.
  const AssetTable damaged{good.seed, good.sampledHash,   good.displacements, good.slots,
                           entries,   good.scriptDigests, good.pageNonceSlots};
  const auto response = serve(damaged, "/assets/data.json", PolicySettings{});
  EXPECT_EQ(response.status, 500);
}

// Even the last fallback, "/index.html", finds nothing here, which is the one way for resolve to
// return null.
TEST(FixtureLookup, EmptyTableAnswers404) {
  static const std::uint32_t displacements[] = {0};
  static const std::uint16_t slots[] = {0, 0};
  static const AssetEntry sentinel[] = {{{}, {}, nullptr, 0, 0}};
  const AssetTable empty{1, true, displacements, slots, sentinel, {}, {}};
  EXPECT_EQ(serve(empty, "/", PolicySettings{}).status, 404);
}

// The table built from the front end's production build.
TEST(EmbeddedAssets, EveryBuiltFileIsServedUncompressedWithItsType) {
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(HALVORA_TEST_WEB_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string path = requestPathFor(item.path(), HALVORA_TEST_WEB_DIR);
    const auto response = serve(path, PolicySettings{});
    // Both checks are fatal: the asset may be read only after a 200, and comparing the body makes
    // sense only for the right file.
    ASSERT_EQ(response.status, 200) << path;
    ASSERT_EQ(response.asset->path, path);
    if (path == "/index.html") continue;  // carries the nonce, checked below
    EXPECT_EQ(response.body, readFile(item.path())) << path;
    const auto ext = item.path().extension().string();
    // An extension not listed here is compared with the response's own type, so it passes whatever
    // that type is.
    const std::string_view expected = ext == ".js"      ? "text/javascript; charset=utf-8"
                                      : ext == ".css"   ? "text/css; charset=utf-8"
                                      : ext == ".woff2" ? "font/woff2"
                                      : ext == ".woff"  ? "font/woff"
                                                        : response.contentType;
    EXPECT_EQ(response.contentType, expected) << path;
  }
  EXPECT_EQ(embeddedAssets().size(), files);
}

TEST(EmbeddedAssets, AppRoutesAndUnknownPathsGetThePage) {
  const std::string page = readFile(fs::path(HALVORA_TEST_WEB_DIR) / "index.html");
  for (const char* path :
       {"/", "/doctor/patients", "/kiosk/abc", "/admin/team", "/login?reason=x"}) {
    const auto response = serve(path, PolicySettings{});
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.contentType, "text/html; charset=utf-8") << path;
    // The splash element shows that the body really is the front end's page, not just some HTML.
    EXPECT_NE(response.body.find("id=\"splash\""), std::string::npos) << path;
    EXPECT_EQ(response.body.find(kStyleNoncePlaceholder), std::string::npos) << path;
    EXPECT_FALSE(response.contentSecurityPolicy.empty()) << path;
    // Only the placeholder differs from the built page.
    EXPECT_EQ(response.body.size(), page.size() + (24 - kStyleNoncePlaceholder.size()) *
                                                      embeddedAssets().pageNonceSlots.size());
  }
}

// The cut is at whichever mark comes first: in "/a#e?x" that is the "#" at index 2, and "?x"
// leaves an empty path.
TEST(RequestPath, DropsQueryAndFragment) {
  EXPECT_EQ(requestPathOf("/a/b?c=d#e"), "/a/b");
  EXPECT_EQ(requestPathOf("/a#e?x"), "/a");
  EXPECT_EQ(requestPathOf("/a"), "/a");
  EXPECT_EQ(requestPathOf("?x"), "");
}

}  // namespace
