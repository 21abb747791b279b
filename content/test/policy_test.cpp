/*
 * Checks the content security policy both as part of a served page and as built directly from
 * settings. The policy string is parsed into a map from directive to sources, so the tests don't
 * depend on the order of directives or sources. Served pages are used where policy and body must
 * agree, as with the nonce and the script digests. Direct calls cover settings that need no page,
 * such as development loopback or absent checkout frames, and serviceSources is tested alone on a
 * range of origins.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "fixture_assets.hpp"
#include "halvora/content/serve.hpp"

using namespace halvora::content;

namespace {

using Directives = std::map<std::string, std::vector<std::string>>;

// Splits at semicolons; the first word of each part is the name and the rest are its sources.
// "font-src 'self' data:" becomes font-src with the two sources 'self' and data:.
Directives parse(const std::string& policy) {
  Directives out;
  std::istringstream in(policy);
  for (std::string part; std::getline(in, part, ';');) {
    std::istringstream words(part);
    std::string name;
    words >> name;
    // Browsers ignore a repeated directive, so sources in a second one would have no effect.
    EXPECT_FALSE(out.contains(name)) << "directive twice: " << name;
    auto& sources = out[name];
    for (std::string w; words >> w;) sources.push_back(w);
  }
  return out;
}

bool has(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Each list gets a host of its own, so a source that lands in the wrong directive can be told from
// the right one.
PolicySettings sampleSettings() {
  PolicySettings s;
  s.serviceOrigin = "https://api.halvora.example";
  s.speechSources = {"wss://*.tts.speech.microsoft.com"};
  s.realtimeSources = {"wss://*.service.signalr.net"};
  s.checkoutScriptSources = {"https://checkout.razorpay.com"};
  s.checkoutFrameSources = {"https://api.razorpay.com"};
  s.blobSources = {"https://*.blob.core.windows.net"};
  s.qrSources = {"https://api.qrserver.com"};
  s.mapTileSources = {"https://*.basemaps.cartocdn.com"};
  s.logoSources = {"https://logos.example"};
  return s;
}

// "'nonce-" takes 7 characters and the closing quote 1, hence size minus 8: "'nonce-abc'" has 11
// and yields the 3 of "abc". Without a nonce the result is empty; without a style-src directive,
// at() throws and the test fails.
std::string nonceOf(const Directives& d) {
  for (const auto& s : d.at("style-src")) {
    if (s.starts_with("'nonce-")) return s.substr(7, s.size() - 8);
  }
  return {};
}

TEST(Policy, EachDirectiveAdmitsItsSources) {
  const auto response = serve(fixture::fixtureAssets(), "/", sampleSettings());
  const auto d = parse(response.contentSecurityPolicy);
  const Directives expectedSubset{
      {"default-src", {"'self'"}},
      {"connect-src",
       {"'self'", "https://api.halvora.example", "wss://api.halvora.example",
        "https://*.halvora.example", "wss://*.halvora.example", "wss://*.tts.speech.microsoft.com",
        "wss://*.service.signalr.net"}},
      {"script-src",
       {"'self'", "'unsafe-inline'", "'unsafe-eval'", "https://checkout.razorpay.com"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src",
       {"'self'", "data:", "blob:", "https://api.halvora.example",
        "https://*.blob.core.windows.net", "https://api.qrserver.com",
        "https://*.basemaps.cartocdn.com", "https://logos.example"}},
      {"font-src", {"'self'", "data:"}},
      {"worker-src", {"'self'", "blob:"}},
      {"frame-src", {"'self'", "https://api.razorpay.com"}},
      {"media-src", {"'self'", "blob:"}},
  };
  // Only presence is checked, since directives may hold more than is listed, such as the nonce in
  // style-src and the digests in script-src.
  for (const auto& [name, sources] : expectedSubset) {
    ASSERT_TRUE(d.contains(name)) << name;
    for (const auto& s : sources) EXPECT_TRUE(has(d.at(name), s)) << name << " lacks " << s;
  }
  // With all nine names found above, an equal count means there is no directive beyond them.
  EXPECT_EQ(d.size(), expectedSubset.size());
  // No loopback wildcard outside development builds.
  EXPECT_FALSE(has(d.at("connect-src"), "http://localhost:*"));
  EXPECT_EQ(d.at("default-src").size(), 1u);
}

TEST(Policy, NonceIsInStyleSrcAndEveryMarkedBlockAndFreshEachServe) {
  const auto first = serve(fixture::fixtureAssets(), "/", sampleSettings());
  // A different path that falls back to the same page, so the nonces differ although the asset is
  // the same.
  const auto second = serve(fixture::fixtureAssets(), "/doctor/patients", sampleSettings());
  const std::string n1 = nonceOf(parse(first.contentSecurityPolicy));
  const std::string n2 = nonceOf(parse(second.contentSecurityPolicy));
  ASSERT_EQ(n1.size(), 24u);
  EXPECT_NE(n1, n2);
  // 16 bytes in Base64 give 22 characters and two padding signs, 24 in all.
  EXPECT_TRUE(std::regex_match(n1, std::regex("[A-Za-z0-9+/]{22}==")));
  // Both style blocks of the fixture page, whatever the case of the tag.
  const auto& slots = fixture::fixtureAssets().pageNonceSlots;
  // Fatal, because the next lines index both slots.
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].element, "style");
  EXPECT_EQ(slots[1].element, "style");
  EXPECT_NE(first.body.find("<style nonce=\"" + n1 + "\">"), std::string::npos);
  // The tag keeps its upper case in the output, since only the placeholder inside it is replaced.
  EXPECT_NE(first.body.find("<STYLE nonce=\"" + n1 + "\">"), std::string::npos);
  EXPECT_EQ(first.body.find(kStyleNoncePlaceholder), std::string::npos);
  EXPECT_NE(second.body.find("nonce=\"" + n2 + "\""), std::string::npos);
}

TEST(Policy, ScriptSrcCarriesTheDigestOfEveryScriptModule) {
  const auto d =
      parse(serve(fixture::fixtureAssets(), "/", PolicySettings{}).contentSecurityPolicy);
  const auto& scripts = d.at("script-src");
  // Pins the number of digests, so the loop below cannot pass by running over an empty list.
  ASSERT_EQ(fixture::fixtureAssets().scriptDigests.size(), 2u);
  for (const auto digest : fixture::fixtureAssets().scriptDigests) {
    EXPECT_TRUE(has(scripts, digest)) << digest;
  }
  // The digest is the one a browser computes over the file's bytes.
  std::ifstream in(std::string(HALVORA_TEST_FIXTURE_DIR) + "/assets/app-1a2b.js", std::ios::binary);
  const std::string js((std::istreambuf_iterator<char>(in)), {});
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(js.data()), js.size());
  // A SHA-256 digest has 32 bytes, which take 44 Base64 characters and a terminating null, so 64
  // is enough.
  char b64[64];
  // The standard alphabet with padding, to match the form in which the policy lists its digests.
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  EXPECT_TRUE(has(scripts, "'sha256-" + std::string(b64) + "'"));
}

// Counts the .js files of the real build and the digests in the policy: fewer digests would mean a
// script left out, more would mean one listed that the build doesn't have.
TEST(Policy, EmbeddedPageListsOneDigestPerBuiltScript) {
  std::size_t scripts = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(HALVORA_TEST_WEB_DIR)) {
    if (item.path().extension() == ".js") ++scripts;
  }
  const auto d = parse(serve("/", PolicySettings::fromBuild()).contentSecurityPolicy);
  const auto digests = std::count_if(d.at("script-src").begin(), d.at("script-src").end(),
                                     [](const auto& s) { return s.starts_with("'sha256-"); });
  EXPECT_EQ(static_cast<std::size_t>(digests), scripts);
  EXPECT_EQ(embeddedAssets().pageNonceSlots.size(), 1u);
}

TEST(Policy, DevelopmentBuildsAdmitLoopbackOnAnyPort) {
  auto s = sampleSettings();
  s.developmentLoopback = true;
  // Called directly with no digests and a dummy nonce, because only connect-src matters here.
  const auto d = parse(contentSecurityPolicy(s, {}, "n"));
  for (const char* src :
       {"http://localhost:*", "ws://localhost:*", "http://127.0.0.1:*", "ws://127.0.0.1:*"}) {
    EXPECT_TRUE(has(d.at("connect-src"), src)) << src;
  }
}

TEST(Policy, NoCheckoutFramesMeansNoFrameDirective) {
  PolicySettings s;
  const auto d = parse(contentSecurityPolicy(s, {}, "n"));
  EXPECT_FALSE(d.contains("frame-src"));
  // The default settings name a service of their own, so connect-src admits it over both http and
  // ws although nothing was set.
  EXPECT_TRUE(has(d.at("connect-src"), "http://127.0.0.1:5080"));
  EXPECT_TRUE(has(d.at("connect-src"), "ws://127.0.0.1:5080"));
}

// Every usable origin gives its HTTP form and the matching WebSocket form: http pairs with ws,
// https with wss. Domain names also get wildcards for their subdomains, built on halvora.in for
// both "api.halvora.in" and "halvora.in", while localhost and IP addresses get none. A trailing
// slash is dropped, and port 8443 stays on the exact sources but not on the wildcards. An empty or
// unparsable origin gives an empty list.
TEST(Policy, ServiceSources) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"http://127.0.0.1:5080", {"http://127.0.0.1:5080", "ws://127.0.0.1:5080"}},
      {"http://localhost:5080/", {"http://localhost:5080", "ws://localhost:5080"}},
      {"https://api.halvora.in",
       {"https://api.halvora.in", "wss://api.halvora.in", "https://*.halvora.in",
        "wss://*.halvora.in"}},
      {"https://halvora.in:8443",
       {"https://halvora.in:8443", "wss://halvora.in:8443", "https://*.halvora.in",
        "wss://*.halvora.in"}},
      {"https://10.0.0.5", {"https://10.0.0.5", "wss://10.0.0.5"}},
      {"", {}},
      {"not a url", {}},
  };
  // Whole vectors are compared, so the order of the sources counts here, unlike in the parsed
  // policies.
  for (const auto& [origin, expected] : cases)
    EXPECT_EQ(serviceSources(origin), expected) << origin;
}

}  // namespace
