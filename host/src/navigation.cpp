/*
 * Decides by plain text comparison which addresses may load inside the app. An origin matches only
 * when it ends where the address's own origin ends, so a longer host name with the same start is
 * refused. decideNavigation tries the app's own pages first, then allowed frames, then handing the
 * address to the system, and refuses what is left. The functions keep no state.
 */
#include "halvora/host/navigation.hpp"

#include <algorithm>

#include "halvora/host/facilities.hpp"

namespace halvora::host {

std::string appOrigin(std::string_view scheme) {
  std::string origin(scheme);
  origin.append("://localhost");
  return origin;
}

bool isAppPage(std::string_view uri, std::string_view scheme) {
  const std::string origin = appOrigin(scheme);
  if (scheme.empty() || !uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

namespace {

// The origin of an http(s) address ("https://host[:port]"), or empty for anything else.
std::string_view webOrigin(std::string_view uri) {
  std::size_t authority;
  if (uri.starts_with("https://")) {
    authority = 8;
  } else if (uri.starts_with("http://")) {
    authority = 7;
  } else {
    return {};
  }
  const auto end = uri.find_first_of("/?#", authority);
  return uri.substr(0, end);
}

bool isWebOrMail(std::string_view uri) {
  return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:") ||
         uri.starts_with("tel:");
}

}  // namespace

NavigationVerdict decideNavigation(std::string_view uri, const NavigationRules& rules,
                                   bool topLevel) {
  if (isAppPage(uri, rules.scheme)) return NavigationVerdict::Load;
  if (!topLevel) {
    if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Load;
    const std::string_view origin = webOrigin(uri);
    // Entries must equal the origin exactly, port included; one written with a trailing slash
    // never matches.
    if (!origin.empty() && std::find(rules.frameOrigins.begin(), rules.frameOrigins.end(),
                                     origin) != rules.frameOrigins.end()) {
      return NavigationVerdict::Load;
    }
  }
  // The opener's own rule decides what the system is handed, so a navigation can hand it
  // nothing that a link with target _blank could not.
  if (isWebOrMail(uri) && isOpenableAddress(uri)) return NavigationVerdict::HandToSystem;
  return NavigationVerdict::Refuse;
}

bool isDocumentAddress(std::string_view uri, std::string_view scheme,
                       std::string_view serviceOrigin) {
  if (uri.empty() || uri == "about:blank") return true;
  // "<origin>/..." exactly: another port or host that merely starts the same is not it.
  auto under = [](std::string_view address, std::string_view origin) {
    return !origin.empty() && address.size() > origin.size() && address.starts_with(origin) &&
           address[origin.size()] == '/';
  };
  // A blob address carries its origin after the five characters "blob:", and only the app's origin
  // is accepted there.
  if (uri.starts_with("blob:")) return !scheme.empty() && under(uri.substr(5), appOrigin(scheme));
  return under(uri, serviceOrigin);
}

bool isPdfViewerFrame(std::string_view uri) {
  constexpr std::string_view viewer = "webkit-pdfjs-viewer://pdfjs/web/viewer.html";
  if (!uri.starts_with(viewer)) return false;
  std::string_view rest = uri.substr(viewer.size());
  // Only an empty file query passes: "?file=x" leaves "x" and is refused.
  if (rest.starts_with("?file=")) rest.remove_prefix(6);
  return rest.empty() || rest.front() == '#';
}

bool documentMayShow(std::string_view uri, std::string_view scheme, std::string_view serviceOrigin,
                     bool mayBeFrame) {
  if (isDocumentAddress(uri, scheme, serviceOrigin)) return true;
  return mayBeFrame && isPdfViewerFrame(uri);
}

}  // namespace halvora::host
