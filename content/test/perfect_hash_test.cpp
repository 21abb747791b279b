#include <gtest/gtest.h>

#include "perfect_hash_builder.hpp"

using namespace halvora::content;

namespace {

// Builds a table over many paths shaped like the front end's files and checks
// that every key lands on itself and near misses land nowhere.
TEST(PerfectHash, EveryKeyFindsItselfAcrossSizes) {
  for (const std::size_t count : {1u, 2u, 3u, 172u, 5000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back("/assets/module-" + std::to_string(i * 7919) + "-Bx" + std::to_string(i) +
                     ".js");
    }
    const auto ph = buildPerfectHash(keys);
    ASSERT_TRUE(ph.has_value()) << count;
    std::vector<AssetEntry> entries;
    for (const auto& k : keys) entries.push_back({k, "text/javascript", nullptr, 0, 0});
    entries.push_back({{}, {}, nullptr, 0, 0});
    const AssetTable table{ph->seed, ph->displacements, ph->slots, entries, {}, {}};
    for (const auto& k : keys) {
      const auto* e = table.find(k);
      ASSERT_NE(e, nullptr) << k;
      EXPECT_EQ(e->path, k);
      EXPECT_EQ(table.find(k + "x"), nullptr);
      EXPECT_EQ(table.find(std::string_view(k).substr(0, k.size() - 1)), nullptr);
    }
    EXPECT_EQ(table.find(""), nullptr);
  }
}

}  // namespace
