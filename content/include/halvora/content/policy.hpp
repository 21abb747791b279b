#pragma once
// The content security policy sent with every HTML answer. Host names are
// build settings, so the policy admits what the front end loads and nothing
// else.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::content {

struct PolicySettings {
  // Origin of the clinic service ("http://127.0.0.1:5080", "https://api.example.in"),
  // admitted for calls, its WebSocket hub and the images it stores (photos, logos).
  // An https origin also admits its sibling sub-domains.
  std::string serviceOrigin = "http://127.0.0.1:5080";
  std::vector<std::string> speechSources;          // connect-src: speech service
  std::vector<std::string> realtimeSources;        // connect-src: hosted real-time hub
  std::vector<std::string> checkoutScriptSources;  // script-src: payment checkout script
  std::vector<std::string> checkoutFrameSources;   // frame-src: the checkout's frames
  std::vector<std::string> blobSources;            // img-src: uploaded files and images
  std::vector<std::string> qrSources;              // img-src: QR-code image service
  std::vector<std::string> mapTileSources;         // img-src: map tiles
  std::vector<std::string> logoSources;            // img-src: logos on other hosts
  // Development builds also admit a local service on any loopback port.
  bool developmentLoopback = false;

  // The values this program was built with (CMake cache variables HALVORA_SERVICE_ORIGIN,
  // HALVORA_POLICY_*, HALVORA_DEV_POLICY).
  static PolicySettings fromBuild();
};

// Sources that admit the service: the origin, its WebSocket form and, for
// https origins with a domain name, the sibling sub-domains.
std::vector<std::string> serviceSources(std::string_view origin);

// The policy text. `styleNonce` is the raw nonce value (without 'nonce-').
std::string contentSecurityPolicy(const PolicySettings& settings,
                                  std::span<const std::string_view> scriptDigests,
                                  std::string_view styleNonce);

// 128 random bits, Base64: fresh for every page served.
std::string newNonce();

}  // namespace halvora::content
