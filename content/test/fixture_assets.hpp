#pragma once
#include "halvora/content/asset_table.hpp"

// The table generated from test/fixture-web: small, with a file for every fallback.
namespace halvora::content::fixture {
const AssetTable& fixtureAssets() noexcept;
}
