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

namespace detail {
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}
inline std::uint64_t load8(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
inline constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
inline constexpr std::uint64_t k3 = 0x589965cc75374cc3ULL;
}  // namespace detail

// Hash over every byte, eight at a time. Used when sampling cannot tell the
// table's paths apart.
inline std::uint64_t pathHash(std::string_view text, std::uint64_t seed) noexcept {
  using namespace detail;
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = seed ^ mix(n ^ k2, k0);
  for (; n >= 8; p += 8, n -= 8) h = mix(h ^ load8(p), k1);
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = mix(h ^ w ^ k2, k1);
  }
  return mix(h, k0 ^ seed);
}

// Hash over the length and four eight-byte samples: the start, the middle and
// the last sixteen bytes, where the build puts each file's content hash. The
// final comparison catches every path the samples do not tell apart, so only
// the table's own paths have to differ in their samples; the generator checks
// that and otherwise uses pathHash.
inline std::uint64_t sampledPathHash(std::string_view text, std::uint64_t seed) noexcept {
  using namespace detail;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  if (n >= 16) {
    a = load8(p);
    b = load8(p + n / 2 - 4);
    c = load8(p + n - 16);
    d = load8(p + n - 8);
  } else if (n >= 8) {
    a = load8(p);
    d = load8(p + n - 8);
  } else if (n > 0) {
    std::memcpy(&a, p, n);
  }
  // Two independent multiplies: the samples are mixed in parallel.
  return mix(a ^ seed ^ k0, b ^ k1 ^ n) ^ mix(c ^ k2 ^ seed, d ^ k3 ^ seed);
}

inline std::uint64_t assetHash(std::string_view text, std::uint64_t seed, bool sampled) noexcept {
  return sampled ? sampledPathHash(text, seed) : pathHash(text, seed);
}

struct AssetTable {
  std::uint64_t seed;
  bool sampledHash;                              // sampledPathHash, else pathHash
  std::span<const std::uint32_t> displacements;  // one per bucket; bucket count is a power of two
  std::span<const std::uint16_t> slots;          // entry index per slot; power-of-two size
  std::span<const AssetEntry> entries;           // the last entry is an empty sentinel
  std::span<const std::string_view> scriptDigests;
  std::span<const NonceSlot> pageNonceSlots;  // for "/index.html"

  // Exact lookup. Empty slots point at the sentinel, whose empty path never
  // equals a request path, so there is no separate emptiness test.
  const AssetEntry* find(std::string_view path) const noexcept {
    if (path.empty()) return nullptr;  // the sentinel's own path
    const std::uint64_t h = assetHash(path, seed, sampledHash);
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
