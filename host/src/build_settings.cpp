/*
 * Hands out the version, update address and update key that macros fix at compile time.
 */
#include "halvora/host/build_settings.hpp"

namespace halvora::host::build {

std::string_view version() { return HALVORA_VERSION; }
std::string_view updateBaseUrl() { return HALVORA_UPDATE_BASE_URL; }
std::string_view updatePublicKey() { return HALVORA_UPDATE_PUBLIC_KEY; }

}  // namespace halvora::host::build
