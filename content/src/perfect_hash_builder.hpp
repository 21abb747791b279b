#pragma once
// Builds the perfect hash of the asset table (hash and displace): keys are
// spread into buckets by the high half of one hash; each bucket, largest
// first, gets the smallest displacement that moves all its keys (low half of
// the same hash) into free slots. Used by the table generator and its tests.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halvora/content/asset_table.hpp"

namespace halvora::content {

struct PerfectHash {
  std::uint64_t seed = 0;
  bool sampled = false;
  std::vector<std::uint32_t> displacements;  // power-of-two count
  std::vector<std::uint16_t> slots;          // key index per slot, keys.size() when empty
};

inline std::uint32_t nextPowerOfTwo(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

inline std::optional<PerfectHash> tryBuildPerfectHash(const std::vector<std::string>& keys,
                                                      std::uint64_t seed, bool sampled) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  PerfectHash ph;
  ph.seed = seed;
  ph.sampled = sampled;
  // About 1.25 slots per key and four keys per bucket keep the search short.
  const std::uint32_t slotCount = nextPowerOfTwo(std::max<std::uint32_t>(2, n + n / 4 + 1));
  const std::uint32_t bucketCount = nextPowerOfTwo(std::max<std::uint32_t>(1, n / 4));
  ph.displacements.assign(bucketCount, 0);
  ph.slots.assign(slotCount, static_cast<std::uint16_t>(n));

  std::vector<std::vector<std::uint32_t>> buckets(bucketCount);  // low hash halves
  std::vector<std::vector<std::uint32_t>> members(bucketCount);  // key indices
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t h = assetHash(keys[i], seed, sampled);
    const std::uint32_t b = static_cast<std::uint32_t>(h >> 32) & (bucketCount - 1);
    buckets[b].push_back(static_cast<std::uint32_t>(h));
    members[b].push_back(i);
  }
  std::vector<std::uint32_t> order(bucketCount);
  for (std::uint32_t b = 0; b < bucketCount; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(slotCount, false);
  std::vector<std::uint32_t> chosen;
  for (const std::uint32_t b : order) {
    if (buckets[b].empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < slotCount && !placed; ++d) {
      chosen.clear();
      bool fits = true;
      for (const std::uint32_t low : buckets[b]) {
        const std::uint32_t s = (low + d) & (slotCount - 1);
        if (taken[s] || std::find(chosen.begin(), chosen.end(), s) != chosen.end()) {
          fits = false;
          break;
        }
        chosen.push_back(s);
      }
      if (!fits) continue;
      for (std::size_t k = 0; k < chosen.size(); ++k) {
        taken[chosen[k]] = true;
        ph.slots[chosen[k]] = static_cast<std::uint16_t>(members[b][k]);
      }
      ph.displacements[b] = d;
      placed = true;
    }
    if (!placed) return std::nullopt;  // two keys of one bucket collide: new seed
  }
  return ph;
}

// True when the samples of sampledPathHash tell all keys apart (with the same
// seed, equal samples give equal hashes whatever the seed).
inline bool samplesDistinct(const std::vector<std::string>& keys) {
  for (std::uint64_t seed : {1ULL, 2ULL, 3ULL}) {
    std::vector<std::uint64_t> h;
    for (const auto& k : keys) h.push_back(sampledPathHash(k, seed));
    std::sort(h.begin(), h.end());
    if (std::adjacent_find(h.begin(), h.end()) == h.end()) return true;
  }
  return false;
}

// Tries seeds until one works. Keys must be distinct and fewer than 65535.
inline std::optional<PerfectHash> buildPerfectHash(const std::vector<std::string>& keys) {
  if (keys.size() >= 0xFFFF) return std::nullopt;
  const bool sampled = samplesDistinct(keys);
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (auto ph = tryBuildPerfectHash(keys, seed, sampled)) return ph;
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  return std::nullopt;
}

}  // namespace halvora::content
