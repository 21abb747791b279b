// Serving the front end to browsers, through the same content library as the desktop host:
// the compiled asset table with its fallbacks (path, path + "/index.html", path + ".html",
// then "/index.html", so the front end's router decides unknown paths), and the content
// policy with a fresh style nonce on every page. A kiosk tablet or a browser test thus sees
// exactly what the web view sees.
//
// Only a service built without a front end (an empty table) reads files from --web-root, with
// the same fallbacks and no policy.
#include <fstream>
#include <sstream>

#include "app.hpp"
#include "halvora/content/serve.hpp"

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

Response serveSiteFolder(const std::filesystem::path& root, const Request& request) {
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

Response serveSiteTable(const content::AssetTable& table, const std::string& serviceOrigin,
                        const Request& request) {
  static const content::PolicySettings built = [] {
    content::keepServingBuffers();
    return content::PolicySettings::fromBuild();
  }();
  auto policy = built;
  // The page calls the service on the origin it was loaded from (and its hub over ws://).
  policy.serviceOrigin = serviceOrigin;
  auto served = content::serve(table, request.path, policy);
  Response r;
  r.status = served.status;
  r.body = std::move(served.body);
  r.setHeader("Content-Type", std::string(served.contentType));
  if (!served.contentSecurityPolicy.empty())
    r.setHeader("Content-Security-Policy", served.contentSecurityPolicy);
  bool hashedAsset = served.asset && served.asset->path.starts_with("/assets/") &&
                     !served.contentSecurityPolicy.size();
  r.setHeader("Cache-Control", hashedAsset ? "public, max-age=31536000, immutable" : "no-cache");
  return r;
}

Response serveSite(const App& app, const Request& request) {
  const auto& table = content::embeddedAssets();
  if (table.size() == 0) return serveSiteFolder(app.settings().webRoot, request);
  return serveSiteTable(table, app.publicOrigin(request), request);
}

}  // namespace halvora::service
