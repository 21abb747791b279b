/*
 * Maps a path to a media type by comparing the extension of its last segment with a fixed list,
 * and answers application/octet-stream when nothing matches. The views returned point at string
 * literals, so they stay valid after the path is gone.
 */
#pragma once
#include <array>
#include <string_view>
#include <utility>

namespace halvora::content {

// The media type a served file gets, from its extension. Text types carry a
// charset because the web view otherwise guesses one.
inline std::string_view contentTypeFor(std::string_view path) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".pdf", "application/pdf"},
  }};
  const auto slash = path.rfind('/');
  // Looks only at the last segment, so the dot in /v1.2/readme does not start an extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Taken from the last dot on: app.js.map gives .map. The comparison is case-sensitive, so .PNG
  // falls through to the default.
  const auto ext = name.substr(dot);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace halvora::content
