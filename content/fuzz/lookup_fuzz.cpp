// Feeds arbitrary request targets to the lookup with its fallbacks, on the
// fixture table and the embedded one; every answer must be a real entry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../test/fixture_assets.hpp"
#include "halvora/content/serve.hpp"

using namespace halvora::content;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  for (const AssetTable* table : {&fixture::fixtureAssets(), &embeddedAssets()}) {
    const AssetEntry* entry = resolve(*table, requestPathOf(target));
    if (!entry || entry->path.empty()) std::abort();
    const AssetEntry* exact = table->find(target);
    if (exact && exact->path != target) std::abort();
  }
  return 0;
}
