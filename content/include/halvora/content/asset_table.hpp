#pragma once
// The front end's files as compiled into the program: request path -> brotli bytes.
// The table is generated at build time (see generator/) and looked up with a
// perfect hash: one hash of the path, one comparison, no allocation.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace halvora::content {

struct AssetEntry {
  std::string_view path;         // absolute request path, "/index.html", "/assets/..."
  std::string_view contentType;  // from the file extension, with charset for text
  const unsigned char* compressed;
  std::uint32_t compressedSize;
  std::uint32_t size;  // decompressed size in bytes
};

// One place where the style nonce goes into "/index.html" (offset into the
// decompressed page where the placeholder text starts).
struct NonceSlot {
  std::string_view element;  // "style" or "script"
  std::uint32_t offset;
};

inline constexpr std::string_view kStyleNoncePlaceholder = "__HALVORA_STYLE_NONCE__";

// The hash the generator and the lookup share. Reads eight bytes at a time and
// mixes with a 64x64->128 multiply; good spread for short paths that differ
// only in a content hash in the middle.
inline std::uint64_t pathHash(std::string_view text, std::uint64_t seed) noexcept {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
  constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = seed ^ mix(n ^ k2, k0);
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, k1);
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = mix(h ^ w ^ k2, k1);
  }
  return mix(h, k0 ^ seed);
}

struct AssetTable {
  std::uint64_t seed;
  std::span<const std::uint32_t> displacements;  // one per bucket; bucket count is a power of two
  std::span<const std::uint16_t> slots;          // entry index per slot; power-of-two size
  std::span<const AssetEntry> entries;           // the last entry is an empty sentinel
  std::span<const std::string_view> scriptDigests;
  std::span<const NonceSlot> pageNonceSlots;  // for "/index.html"

  // Exact lookup. Empty slots point at the sentinel, whose empty path never
  // equals a request path, so there is no separate emptiness test.
  const AssetEntry* find(std::string_view path) const noexcept {
    if (path.empty()) return nullptr;  // the sentinel's own path
    const std::uint64_t h = pathHash(path, seed);
    const std::uint32_t bucket = static_cast<std::uint32_t>(h >> 32) & (displacements.size() - 1);
    const std::uint32_t slot =
        (static_cast<std::uint32_t>(h) + displacements[bucket]) & (slots.size() - 1);
    const AssetEntry& entry = entries[slots[slot]];
    return entry.path == path ? &entry : nullptr;
  }

  // Number of real files (without the sentinel).
  std::size_t size() const noexcept { return entries.empty() ? 0 : entries.size() - 1; }
};

// The table generated from the front end's production build.
const AssetTable& embeddedAssets() noexcept;

}  // namespace halvora::content
