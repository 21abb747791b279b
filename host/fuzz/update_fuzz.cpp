// Feeds arbitrary bytes to the parsers of the update check: as a release
// description, as a signature (raw and Base64-wrapped) and as a key. Each
// must answer or refuse with UpdateError, nothing else.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "halvora/host/update.hpp"

using namespace halvora::host::update;

namespace {
template <typename F>
void refusesCleanly(F&& f) {
  try {
    f();
  } catch (const UpdateError&) {
  } catch (...) {
    std::abort();
  }
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) std::abort();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const PublicKey key = [] {
    PublicKey k;
    randombytes_buf(k.key.data(), k.key.size());
    return k;
  }();
  refusesCleanly([&] { parseRelease(input, "windows-x86_64"); });
  refusesCleanly([&] { parsePublicKey(input); });
  refusesCleanly([&] { parsePublicKey(base64(input)); });
  refusesCleanly([&] { verify(key, input, "package"); });
  refusesCleanly([&] { verify(key, base64(input), "package"); });
  if (const auto v = parseVersion(input); v && compare(*v, *v) != 0) std::abort();
  return 0;
}
