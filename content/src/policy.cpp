/*
 * Assembles the content security policy as one string, directive by directive, and makes random
 * nonces. contentSecurityPolicy expands the service origin through serviceSources, then appends
 * the configured source lists, the script digests and the caller's nonce. newNonce is a separate
 * step, so a caller can put the same value into both page and policy.
 */
#include "halvora/content/policy.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace halvora::content {

namespace {

// Picks out hosts that get no sub-domain wildcard. The caller cuts the authority at its first
// colon, so [::1]:5443 arrives as a lone bracket and counts as dotless.
bool isAddressOrSingleLabel(std::string_view host) {
  if (host.find('.') == std::string_view::npos) return true;  // localhost and the like
  if (host.starts_with('[')) return true;                     // IPv6
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// Puts the separating blank in front, so a directive's text can end without one; an empty source
// adds nothing.
void add(std::string& out, std::string_view source) {
  if (source.empty()) return;
  out += ' ';
  out += source;
}

void addAll(std::string& out, const std::vector<std::string>& sources) {
  for (const auto& s : sources) add(out, s);
}

}  // namespace

// An https origin on api.example.in gives four sources: itself, its wss form, and both schemes for
// *.example.in; an http one gives two. Text without "://" gives none. The plain origin must stay
// first, as img-src takes only that one.
std::vector<std::string> serviceSources(std::string_view origin) {
  std::vector<std::string> out;
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  const auto schemeEnd = origin.find("://");
  if (origin.empty() || schemeEnd == std::string_view::npos) return out;
  const std::string_view scheme = origin.substr(0, schemeEnd);
  const std::string_view authority = origin.substr(schemeEnd + 3);
  const std::string_view wsScheme = scheme == "https" ? "wss" : "ws";
  out.emplace_back(origin);
  out.push_back(std::string(wsScheme) + "://" + std::string(authority));
  if (scheme == "https") {
    std::string_view host = authority.substr(0, authority.find(':'));
    if (!isAddressOrSingleLabel(host)) {
      // api.example.in -> *.example.in; example.in -> *.example.in
      const auto dot = host.find('.');
      const std::string_view parent =
          host.find('.', dot + 1) == std::string_view::npos ? host : host.substr(dot + 1);
      out.push_back("https://*." + std::string(parent));
      out.push_back("wss://*." + std::string(parent));
    }
  }
  return out;
}

std::string contentSecurityPolicy(const PolicySettings& s,
                                  std::span<const std::string_view> scriptDigests,
                                  std::string_view styleNonce) {
  const auto service = serviceSources(s.serviceOrigin);
  std::string p;
  // A SHA-256 digest source is 53 characters plus its blank, so 56 for each is enough.
  p.reserve(1024 + scriptDigests.size() * 56);
  p += "default-src 'self'";

  p += "; connect-src 'self'";
  addAll(p, service);
  if (s.developmentLoopback) {
    p += " http://localhost:* ws://localhost:* http://127.0.0.1:* ws://127.0.0.1:*";
  }
  addAll(p, s.speechSources);
  addAll(p, s.realtimeSources);

  p += "; script-src 'self' 'unsafe-inline' 'unsafe-eval'";
  addAll(p, s.checkoutScriptSources);
  for (const auto d : scriptDigests) add(p, d);

  // Browsers that honour the nonce ignore 'unsafe-inline' in this directive, so an inline style
  // element needs the nonce given here.
  p += "; style-src 'self' 'unsafe-inline' 'nonce-";
  p += styleNonce;
  p += "'";

  p += "; img-src 'self' data: blob:";
  if (!service.empty()) add(p, service.front());
  addAll(p, s.blobSources);
  addAll(p, s.qrSources);
  addAll(p, s.mapTileSources);
  addAll(p, s.logoSources);

  p += "; font-src 'self' data:";
  p += "; worker-src 'self' blob:";
  // Synthesised speech plays through an audio element fed from a blob.
  p += "; media-src 'self' blob:";
  // Left out when no frames are configured; default-src 'self' then governs frames.
  if (!s.checkoutFrameSources.empty()) {
    p += "; frame-src 'self'";
    addAll(p, s.checkoutFrameSources);
  }
  return p;
}

std::string newNonce() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // 16 bytes make 24 Base64 characters; the macro also counts the closing zero.
  char b64[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, bytes, sizeof bytes, sodium_base64_VARIANT_ORIGINAL);
  return b64;
}

}  // namespace halvora::content
