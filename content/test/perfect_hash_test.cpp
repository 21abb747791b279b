/*
 * Builds perfect hashes over generated paths and checks them through the same AssetTable lookup
 * that serving uses. Each key set states whether hashing sampled bytes should be enough or the
 * whole path is needed.
 */
#include <gtest/gtest.h>

#include "perfect_hash_builder.hpp"

using namespace halvora::content;

namespace {

// Every key lands on itself; near misses land nowhere.
void expectPerfect(const std::vector<std::string>& keys, bool sampled) {
  const auto ph = buildPerfectHash(keys);
  ASSERT_TRUE(ph.has_value()) << keys.size();
  EXPECT_EQ(ph->sampled, sampled);
  std::vector<AssetEntry> entries;
  for (const auto& k : keys) entries.push_back({k, "text/javascript", nullptr, 0, 0});
  // An entry with an empty path closes the list, yet looking up "" must still find nothing.
  entries.push_back({{}, {}, nullptr, 0, 0});
  const AssetTable table{ph->seed, ph->sampled, ph->displacements, ph->slots, entries, {}, {}};
  for (const auto& k : keys) {
    const auto* e = table.find(k);
    ASSERT_NE(e, nullptr) << k;
    EXPECT_EQ(e->path, k);
    EXPECT_EQ(table.find(k + "x"), nullptr);
    EXPECT_EQ(table.find(std::string_view(k).substr(0, k.size() - 1)), nullptr);
  }
  EXPECT_EQ(table.find(""), nullptr);
}

TEST(PerfectHash, EveryKeyFindsItselfAcrossSizes) {
  for (const std::size_t count : {1u, 2u, 3u, 7u, 172u, 5000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back("/assets/module-" + std::to_string(i * 7919) + "-Bx" + std::to_string(i) +
                     ".js");
    }
    expectPerfect(keys, true);
  }
}

// Paths that differ only between the sampled bytes: the whole path is hashed.
TEST(PerfectHash, FallsBackToTheFullHashWhenSamplesCollide) {
  std::vector<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    // 100 + i always has three digits, so these fifty keys share length, start and end and differ
    // only in the middle.
    keys.push_back("/assets/" + std::to_string(100 + i) +
                   "-padding-padding-padding-padding-end.js");
  }
  keys.push_back("/short");
  expectPerfect(keys, false);
}

}  // namespace
