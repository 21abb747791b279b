#pragma once
// Answers a request for the front end from an asset table: the lookup with its
// fallbacks, decompression, content type, and for the page the fresh style
// nonce and the policy. Shared by the desktop host and the local service.

#include <string>
#include <string_view>

#include "halvora/content/asset_table.hpp"
#include "halvora/content/content_type.hpp"
#include "halvora/content/policy.hpp"

namespace halvora::content {

struct Response {
  int status = 200;  // 200; 404 only when the table has no page at all; 500 on corrupt bytes
  std::string_view contentType;
  std::string body;                   // decompressed
  std::string contentSecurityPolicy;  // set for HTML answers, empty otherwise
  const AssetEntry* asset = nullptr;  // the entry answered, after fallbacks
};

// The path part of a request target: drops "?query" and "#fragment".
std::string_view requestPathOf(std::string_view pathWithQuery) noexcept;

// The entry that answers a request path: the path itself, then path + "/index.html",
// path + ".html", then "/index.html", so deep links into the front end get the page.
// Allocates nothing.
const AssetEntry* resolve(const AssetTable& table, std::string_view requestPath) noexcept;

// Decompresses an entry's bytes into `out` (resized to the entry's size).
bool decompress(const AssetEntry& entry, std::string& out);

Response serve(const AssetTable& table, std::string_view requestPathWithQuery,
               const PolicySettings& settings);

// For programs that serve assets often (the local service): glibc hands the
// heap top back to the kernel after each large body and maps big blocks
// afresh, so every body is page-faulted anew, which here costs twice the
// decoding itself. This keeps freed memory (up to 16 MiB) for the next body.
// Process-wide; call once at start.
void keepServingBuffers() noexcept;

// Same, from the table compiled into this program.
Response serve(std::string_view requestPathWithQuery, const PolicySettings& settings);

}  // namespace halvora::content
