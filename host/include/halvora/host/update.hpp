#pragma once
// Release descriptions from the update endpoint, version order, and the
// minisign check a package must pass before anything installs it.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::host::update {

// Any refusal: a bad description, key or signature. The message says which.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]; build metadata plays no part in order.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
  std::string text;
};

std::optional<Version> parseVersion(std::string_view text);
std::strong_ordering compare(const Version& a, const Version& b);

struct Release {
  Version version;
  std::string notes;
  std::string pubDate;  // RFC 3339, or empty when the endpoint gave none
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
};

// `platformKey` ("<target>-<arch>") picks the entry of a `platforms` object.
// Throws UpdateError.
Release parseRelease(std::string_view json, std::string_view platformKey);

struct PublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};
};

// The key as configured: Base64 of the minisign public key file (its comment
// line and key line), or the key line alone. Throws UpdateError.
PublicKey parsePublicKey(std::string_view configured);

// Checks `data` against `signatureBase64` (Base64 of the .minisig file):
// key id, the signature over the package (prehashed "ED" or legacy "Ed") and
// the global signature over signature and trusted comment. Returns the trusted
// comment; throws UpdateError on any mismatch.
std::string verify(const PublicKey& key, std::string_view signatureBase64, std::string_view data);

// The endpoint template with its {{target}}, {{arch}} and {{current_version}}
// filled in (each as often as it appears).
std::string endpointUrl(std::string_view endpointTemplate, std::string_view target,
                        std::string_view arch, std::string_view currentVersion);

// What the endpoint's answer offers the running program: nothing for 204 or a
// release that is not newer, the release otherwise. Any other status or a bad
// description throws UpdateError.
std::optional<Release> offeredRelease(long status, std::string_view body,
                                      std::string_view platformKey, const Version& running);

// The file name a release package is signed under: "halvora-<version>-<target>-<arch>".
std::string packageFileName(std::string_view version, std::string_view target,
                            std::string_view arch);

// The signature covers the trusted comment, so the comment is what binds a package to the
// release it is offered as: without this check an old signed build could be offered under a
// newer version. Requires its "file:" field (minisign writes "timestamp:<t>\tfile:<name>",
// newer releases add "\thashed") to be exactly `expectedFile`. Throws UpdateError.
void checkTrustedComment(std::string_view trustedComment, std::string_view expectedFile);

// The ELF machine number of an architecture name ("x86_64", "aarch64"); nullopt when unknown.
std::optional<std::uint16_t> elfMachine(std::string_view arch);

// A package must be a 64-bit little-endian ELF program (an executable or a position-independent
// one) for `arch` before it may replace the program. Throws UpdateError.
void checkProgramFor(std::string_view package, std::string_view arch);

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// A blocking GET with a time-out; call it off the event loop's thread.
// Throws UpdateError when the endpoint cannot be reached.
HttpAnswer httpGet(const std::string& url, long timeoutSeconds);

// Fetches a release package over http or https (redirects too), keeping it in
// memory: more than `maxBytes`, a status other than 200, a stall or more than
// `timeoutSeconds` in all throws UpdateError. Blocking: off the event loop.
std::string downloadPackage(const std::string& url, std::size_t maxBytes, long timeoutSeconds);

}  // namespace halvora::host::update
