// Serving the front end to browsers.
//
// INTERIM: until the shared content library (asset table and content policy) is linked in,
// files are read from --web-root with the same fallbacks: the path, path + "/index.html",
// path + ".html", then "/index.html" so the front end's router decides unknown paths.
#include <fstream>
#include <sstream>

#include "app.hpp"

namespace halvora::service {

namespace {

std::string contentType(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
  };
  auto ext = file.extension().string();
  for (auto& [e, t] : types)
    if (ext == e) return t;
  return "application/octet-stream";
}

// Only plain relative segments: no "..", no ".", no hidden files, no backslashes.
bool safeRelative(const std::string& path, std::filesystem::path& out) {
  out.clear();
  for (const auto& segment : splitPath(path)) {
    if (segment == "." || segment == ".." || segment.front() == '.' ||
        segment.find('\\') != std::string::npos)
      return false;
    out /= segment;
  }
  return true;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

Response serveSite(const App& app, const Request& request) {
  const auto& root = app.settings().webRoot;
  std::filesystem::path relative;
  std::vector<std::filesystem::path> candidates;
  if (safeRelative(request.path, relative) && !relative.empty()) {
    candidates.push_back(root / relative);
    candidates.push_back(root / relative / "index.html");
    candidates.push_back(root / (relative.string() + ".html"));
  }
  candidates.push_back(root / "index.html");
  for (const auto& file : candidates) {
    auto data = readRegularFile(file);
    if (!data) continue;
    Response r;
    r.body = std::move(*data);
    r.setHeader("Content-Type", contentType(file));
    // Built assets carry a content hash in their names; the page itself must always be fresh.
    bool hashedAsset = request.path.rfind("/assets/", 0) == 0 && file.extension() != ".html";
    r.setHeader("Cache-Control", hashedAsset ? "public, max-age=31536000, immutable" : "no-cache");
    return r;
  }
  return Response::error(404, "Not found");
}

}  // namespace halvora::service
