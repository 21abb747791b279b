#pragma once
// Settings fixed when the program is built. They live in one small translation
// unit, so a build with another version or key recompiles only that file.

#include <string_view>

namespace halvora::host::build {

// The running program's version (a semantic version).
std::string_view version();
// The service base address the update check asks (ends in "/api").
std::string_view updateBaseUrl();
// Base64 of the minisign public key file that release packages must be signed
// with; empty when the build has none, and then no update is ever installed.
std::string_view updatePublicKey();

}  // namespace halvora::host::build
