#pragma once
// Where the window may go. The app lives at <scheme>://localhost; the bridge and the host's page
// scripts exist only there, and a top-level navigation never leaves it: web, mail and phone
// addresses go to the system's handler instead, everything else is refused.

#include <string>
#include <string_view>
#include <vector>

namespace halvora::host {

// "<scheme>://localhost": the origin of every page the host serves.
std::string appOrigin(std::string_view scheme);

// True for an address on the app's origin: "<scheme>://localhost" followed by nothing or by a
// path, query or fragment. Another port, user information or host is another origin.
bool isAppPage(std::string_view uri, std::string_view scheme);

enum class NavigationVerdict {
  Load,          // the view goes there
  HandToSystem,  // not performed; the address goes to the system's browser, mail or dialer
  Refuse,        // not performed
};

struct NavigationRules {
  std::string scheme;
  // Origins the page may put into frames (the payment checkout's), e.g. "https://api.razorpay.com".
  std::vector<std::string> frameOrigins;
};

// `topLevel`: the navigation is known to replace the page itself. When false it may be a
// frame's: the engine asks before it knows which, so frames the page may hold (its own blank
// and srcdoc frames, the checkout's) load, and the answer to a top-level navigation is checked
// again once it is known to be one.
NavigationVerdict decideNavigation(std::string_view uri, const NavigationRules& rules,
                                   bool topLevel);

// What a document window (one the page opens to show a prescription's PDF) may show: the blank
// page it opens with, the page's own blob: documents and addresses of the service
// (`serviceOrigin`, "http://127.0.0.1:5080"). Nothing else, the app's own pages included: such a
// window has no bridge and must never look like the app.
bool isDocumentAddress(std::string_view uri, std::string_view scheme,
                       std::string_view serviceOrigin);

// The inner frame of the engine's PDF viewer. WebKitGTK shows a PDF as a small document of its
// own whose one frame loads the viewer (PDF.js) from the engine's internal address
// "webkit-pdfjs-viewer://pdfjs/web/viewer.html?file=" and is then handed the bytes. Exactly that
// address (with an empty file parameter, or a fragment as the viewer moves between pages) is it:
// a file named in the query, another path or another host is not.
bool isPdfViewerFrame(std::string_view uri);

// The document window's whole policy: what it may show, as the page itself (`mayBeFrame`
// false) or possibly in a frame (the engine asks about a navigation before it knows which). The
// document addresses above anywhere, the viewer's frame only inside the page; nothing else.
bool documentMayShow(std::string_view uri, std::string_view scheme, std::string_view serviceOrigin,
                     bool mayBeFrame);

}  // namespace halvora::host
