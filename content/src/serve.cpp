/*
 * Turns a request path into a complete response from an asset table. The path is stripped of query
 * and fragment, matched to an entry by its exact name and then by derived names, and the entry's
 * bytes are decompressed into the body. An HTML body then has its placeholders replaced by a fresh
 * nonce, and that same nonce goes into the policy, so the two must come from one call. No entry
 * gives 404 and undecodable bytes give 500, both as plain text.
 */
#include "halvora/content/serve.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <vector>

namespace halvora::content {

std::string_view requestPathOf(std::string_view pathWithQuery) noexcept {
  const auto end = pathWithQuery.find_first_of("?#");
  return end == std::string_view::npos ? pathWithQuery : pathWithQuery.substr(0, end);
}

// The order decides which file wins: "/docs" tries "/docs", "/docs/index.html", "/docs.html" and
// last "/index.html". Null is returned only when the table lacks "/index.html" too.
const AssetEntry* resolve(const AssetTable& table, std::string_view path) noexcept {
  if (const auto* hit = table.find(path)) return hit;
  // Candidates are built in a stack buffer; a path too long for it is no file
  // of ours anyway and goes straight to the page.
  std::array<char, 512> buffer;
  auto tryWith = [&](std::string_view suffix) -> const AssetEntry* {
    if (path.size() + suffix.size() > buffer.size()) return nullptr;
    std::copy(path.begin(), path.end(), buffer.begin());
    std::copy(suffix.begin(), suffix.end(), buffer.begin() + path.size());
    return table.find(std::string_view(buffer.data(), path.size() + suffix.size()));
  };
  const bool trailingSlash = !path.empty() && path.back() == '/';
  // An empty path takes the "/index.html" branch, so "" resolves like "/".
  if (const auto* hit = tryWith(trailingSlash ? "index.html" : "/index.html")) return hit;
  if (!trailingSlash && !path.empty()) {
    if (const auto* hit = tryWith(".html")) return hit;
  }
  return table.find("/index.html");
}

bool decompress(const AssetEntry& entry, std::string& out) {
  // The decoder may write at most this many bytes, and the final comparison also rejects output
  // that ends short.
  out.resize(entry.size);
  size_t decodedSize = out.size();
  const auto result = BrotliDecoderDecompress(entry.compressedSize, entry.compressed, &decodedSize,
                                              reinterpret_cast<uint8_t*>(out.data()));
  return result == BROTLI_DECODER_RESULT_SUCCESS && decodedSize == entry.size;
}

namespace {

// Puts the nonce where the generator found the placeholder; falls back to a
// search should the recorded offsets not match the page (they always should).
std::string withNonce(const std::string& page, std::span<const NonceSlot> slots,
                      std::string_view nonce) {
  const std::string_view placeholder = kStyleNoncePlaceholder;
  bool recorded = !slots.empty();
  for (const auto& slot : slots) {
    if (std::string_view(page).substr(slot.offset, placeholder.size()) != placeholder)
      recorded = false;
  }
  std::string out;
  out.reserve(page.size() + 8 * (slots.size() + 1));
  size_t from = 0;
  auto next = [&, i = size_t{0}]() mutable -> size_t {
    if (recorded) return i < slots.size() ? slots[i++].offset : std::string::npos;
    return page.find(placeholder, from);
  };
  // The offsets must ascend: one that lies before the text already copied ends the loop.
  for (size_t at = next(); at != std::string::npos && at >= from; at = next()) {
    out.append(page, from, at - from);
    out.append(nonce);
    from = at + placeholder.size();
  }
  out.append(page, from, std::string::npos);
  return out;
}

}  // namespace

void keepServingBuffers() noexcept {
#if defined(__GLIBC__)
  // Blocks below 8 MiB come from the heap instead of their own mappings, and up to 16 MiB free at
  // its top is kept, so large bodies can reuse memory between requests.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

Response serve(const AssetTable& table, std::string_view requestPathWithQuery,
               const PolicySettings& settings) {
  Response response;
  const AssetEntry* entry = resolve(table, requestPathOf(requestPathWithQuery));
  if (!entry) {
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "Not found";
    return response;
  }
  response.asset = entry;
  response.contentType = entry->contentType;
  if (!decompress(*entry, response.body)) {
    response.status = 500;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "Damaged asset";
    return response;
  }
  if (entry->contentType.starts_with("text/html")) {
    const std::string nonce = newNonce();
    // The recorded offsets belong to "/index.html"; another HTML file gets an empty span, which
    // makes withNonce search for the placeholder.
    const auto slots =
        entry->path == "/index.html" ? table.pageNonceSlots : std::span<const NonceSlot>{};
    response.body = withNonce(response.body, slots, nonce);
    response.contentSecurityPolicy = contentSecurityPolicy(settings, table.scriptDigests, nonce);
  }
  return response;
}

}  // namespace halvora::content
