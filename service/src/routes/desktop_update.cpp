// Release descriptions for the desktop program's update check, and the packages they point at:
//   GET /api/desktop/update/{target}/{arch}/{current_version} -> 204, or the newest release
//   GET /api/desktop/packages/{name}                          -> <dataDir>/releases/{name}
//
// Releases are JSON files in <dataDir>/releases/, each one release description as the host
// reads it: version, notes, pub_date and either url and signature, or a `platforms` object keyed
// "<target>-<arch>". A file with `platforms` offers the release only to the platforms it names.
// The update check's path parameters are only compared, never used to reach a file; a package
// name is a single plain file name (letters, digits, '.', '-', '_', not starting with '.').
#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "app.hpp"

namespace halvora::service {

namespace {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // empty: a full release
};

bool numeric(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(const std::string& s) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

std::optional<Version> parseVersion(std::string text) {
  if (!text.empty() && text[0] == 'v') text.erase(0, 1);
  if (auto plus = text.find('+'); plus != std::string::npos) text.erase(plus);
  Version v;
  if (auto dash = text.find('-'); dash != std::string::npos) {
    v.pre = split(text.substr(dash + 1), '.');
    text.erase(dash);
    if (v.pre.empty()) return std::nullopt;
    for (const auto& id : v.pre)
      if (id.empty()) return std::nullopt;
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto a = number(core[0]), b = number(core[1]), c = number(core[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

int compare(const Version& x, const Version& y) {
  for (auto [a, b] : {std::pair{x.major, y.major}, {x.minor, y.minor}, {x.patch, y.patch}})
    if (a != b) return a < b ? -1 : 1;
  if (x.pre.empty() || y.pre.empty())
    return x.pre.empty() == y.pre.empty() ? 0 : (x.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(x.pre.size(), y.pre.size()); ++i) {
    const auto &a = x.pre[i], &b = y.pre[i];
    if (a == b) continue;
    bool na = numeric(a), nb = numeric(b);
    if (na && nb) {
      if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
      return a < b ? -1 : 1;
    }
    if (na != nb) return na ? -1 : 1;
    return a < b ? -1 : 1;
  }
  if (x.pre.size() == y.pre.size()) return 0;
  return x.pre.size() < y.pre.size() ? -1 : 1;
}

bool offersPlatform(const nlohmann::json& release, const std::string& key) {
  if (release.contains("platforms")) {
    const auto& platforms = release["platforms"];
    return platforms.is_object() && platforms.contains(key) && platforms[key].is_object() &&
           platforms[key].value("url", "") != "" && platforms[key].value("signature", "") != "";
  }
  return release.value("url", "") != "" && release.value("signature", "") != "";
}

bool plainFileName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name[0] != '.' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
         });
}

}  // namespace

void registerDesktopUpdateRoutes(App& app) {
  app.router().add("GET", "/api/desktop/packages/:name", [&app](Request& req) {
    const std::string& name = req.params["name"];
    if (!plainFileName(name)) return Response::error(400, "Invalid package name", "invalid_name");
    const auto file = app.settings().dataDir / "releases" / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
      return Response::error(404, "Package not found", "not_found");
    // Packages are tens of megabytes: the network layer streams the file.
    Response r;
    r.file = file;
    r.setHeader("Content-Type", "application/octet-stream");
    r.setHeader("Cache-Control", "no-store");
    return r;
  });

  app.router().add(
      "GET", "/api/desktop/update/:target/:arch/:current_version", [&app](Request& req) {
        auto current = parseVersion(req.params["current_version"]);
        if (!current) return Response::error(400, "Invalid version", "invalid_version");
        const std::string platform = req.params["target"] + "-" + req.params["arch"];

        std::optional<Version> best;
        nlohmann::json chosen;
        std::error_code ec;
        const auto folder = app.settings().dataDir / "releases";
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
          const auto& path = it->path();
          if (path.extension() != ".json" || !it->is_regular_file(ec)) continue;
          std::ifstream in(path);
          auto release = nlohmann::json::parse(in, nullptr, false);
          // A broken file in the folder must not hide the good ones.
          if (release.is_discarded() || !release.is_object() || !release.contains("version") ||
              !release["version"].is_string()) {
            std::cerr << "releases: skipping unreadable " << path.filename().string() << "\n";
            continue;
          }
          auto version = parseVersion(release["version"].get<std::string>());
          if (!version || compare(*version, *current) <= 0 || !offersPlatform(release, platform))
            continue;
          if (!best || compare(*version, *best) > 0) {
            best = version;
            chosen = std::move(release);
          }
        }
        if (!best) {
          Response none;
          none.status = 204;
          return none;
        }
        return Response::json(200, chosen);
      });
}

}  // namespace halvora::service
