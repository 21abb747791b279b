// The parts of the library that use what the build put in: the generated
// table and the policy settings.
#include <sstream>

#include "halvora/content/serve.hpp"
#include "halvora_content_build_settings.hpp"

namespace halvora::content {

namespace {
// Splits at whitespace, so repeated or trailing blanks give no empty entries and an empty setting
// gives an empty list.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}
}  // namespace

// The macros are fixed when the program is compiled. Each list setting is one string with its
// sources separated by blanks, and the origin replaces the struct's loopback default.
PolicySettings PolicySettings::fromBuild() {
  PolicySettings s;
  s.serviceOrigin = HALVORA_SERVICE_ORIGIN;
  s.speechSources = words(HALVORA_POLICY_SPEECH);
  s.realtimeSources = words(HALVORA_POLICY_REALTIME);
  s.checkoutScriptSources = words(HALVORA_POLICY_CHECKOUT_SCRIPT);
  s.checkoutFrameSources = words(HALVORA_POLICY_CHECKOUT_FRAMES);
  s.blobSources = words(HALVORA_POLICY_BLOB);
  s.qrSources = words(HALVORA_POLICY_QR);
  s.mapTileSources = words(HALVORA_POLICY_MAP_TILES);
  s.logoSources = words(HALVORA_POLICY_LOGOS);
  s.developmentLoopback = HALVORA_DEV_POLICY_ON;
  return s;
}

// Leaving out the table selects the embedded one; the overload that takes a table does the work.
Response serve(std::string_view requestPathWithQuery, const PolicySettings& settings) {
  return serve(embeddedAssets(), requestPathWithQuery, settings);
}

}  // namespace halvora::content
