/*
 * Checks the address rules that decide what the app window and a document window may show. The
 * tests are tables: a row holds an address and the expected answer, a loop passes it to the
 * function under test, and a failure prints the address. isAppPage and isDocumentAddress answer
 * yes or no, decideNavigation gives one of three verdicts, and documentMayShow answers separately
 * for the page and for a frame. The tests share no state, so a row can be added without touching
 * another test.
 */
#include "halvora/host/navigation.hpp"

#include <gtest/gtest.h>

using namespace halvora::host;

namespace {

TEST(AppOrigin, OnlyTheAppsOwnSchemeAndHostAreTheApp) {
  EXPECT_EQ(appOrigin("halvora"), "halvora://localhost");
  const std::pair<const char*, bool> cases[] = {
      {"halvora://localhost", true},
      {"halvora://localhost/", true},
      {"halvora://localhost/doctor/patients?tab=2#top", true},
      {"halvora://localhost?x=1", true},
      {"halvora://localhost#frag", true},
      {"halvora://localhost.evil.example/", false},
      {"halvora://localhost:8080/", false},
      {"halvora://localhost@evil.example/", false},
      {"halvora://evil.example/", false},
      {"halvora://LOCALHOST/", false},  // the engine hands the host lower-cased
      {"halvora:/localhost/", false},
      {"http://localhost/", false},
      {"https://localhost/", false},
      {"http://127.0.0.1:5080/login", false},
      {"halvoraX://localhost/", false},
      {"xhalvora://localhost/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const auto& [uri, app] : cases) EXPECT_EQ(isAppPage(uri, "halvora"), app) << uri;
  // With an empty scheme the origin would shrink to "://localhost", which this address starts
  // with, so an empty scheme has to be refused on its own account.
  EXPECT_FALSE(isAppPage("://localhost/", ""));
}

TEST(Navigation, TheWindowNeverLeavesTheAppWebAddressesGoToTheSystem) {
  const NavigationRules rules{"halvora",
                              {"https://api.razorpay.com", "https://checkout.razorpay.com"}};
  using V = NavigationVerdict;
  // An address has two expected verdicts because a checkout origin or a blank document may load in
  // a frame, while the same address may not take the place of the page.
  const struct {
    const char* uri;
    V mayBeFrame;  // asked before the engine knows whether it is the page's or a frame's
    V topLevel;    // known to replace the page
  } cases[] = {
      {"halvora://localhost/", V::Load, V::Load},
      {"halvora://localhost/doctor/dashboard", V::Load, V::Load},
      {"https://example.com/help", V::HandToSystem, V::HandToSystem},
      {"http://example.com/", V::HandToSystem, V::HandToSystem},
      {"http://127.0.0.1:5080/login", V::HandToSystem, V::HandToSystem},
      {"mailto:clinic@example.com", V::HandToSystem, V::HandToSystem},
      {"tel:9876543210", V::HandToSystem, V::HandToSystem},
      // The checkout's frames load; the checkout as the page itself goes to the browser.
      {"https://api.razorpay.com/v1/checkout/public", V::Load, V::HandToSystem},
      {"https://checkout.razorpay.com/", V::Load, V::HandToSystem},
      {"https://api.razorpay.com.evil.example/", V::HandToSystem, V::HandToSystem},
      {"http://api.razorpay.com/", V::HandToSystem, V::HandToSystem},
      {"https://api.razorpay.com:8443/", V::HandToSystem, V::HandToSystem},
      // The page's own blank and srcdoc frames.
      {"about:blank", V::Load, V::Refuse},
      {"about:srcdoc", V::Load, V::Refuse},
      // Nothing else leaves the app, nor reaches the system.
      {"file:///etc/passwd", V::Refuse, V::Refuse},
      {"FILE:///etc/passwd", V::Refuse, V::Refuse},
      {"data:text/html,<script>1</script>", V::Refuse, V::Refuse},
      {"blob:halvora://localhost/1234", V::Refuse, V::Refuse},
      {"javascript:alert(1)", V::Refuse, V::Refuse},
      {"ftp://example.com/", V::Refuse, V::Refuse},
      {"halvora://localhost:1/", V::Refuse, V::Refuse},
      {"https://", V::Refuse, V::Refuse},
      {"HTTPS://example.com/", V::Refuse, V::Refuse},
      {"", V::Refuse, V::Refuse},
  };
  // The last argument says whether the navigation is known to replace the page. With false it
  // could still be a frame's, and the looser verdict applies.
  for (const auto& c : cases) {
    EXPECT_EQ(decideNavigation(c.uri, rules, false), c.mayBeFrame) << c.uri << " (may be a frame)";
    EXPECT_EQ(decideNavigation(c.uri, rules, true), c.topLevel) << c.uri << " (top level)";
  }
}

}  // namespace

namespace {

// The third argument is the origin of the local service. Its addresses pass once a path follows,
// and a blob passes when the app's own origin and a further part stand behind "blob:". The app's
// own pages are refused here, unlike in isAppPage.
TEST(Navigation, ADocumentWindowShowsOnlyThePagesDocumentsAndTheServices) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"about:blank", true},
      {"blob:halvora://localhost/6f1c2a9e-0d3b-4c55-9d8e-1b2c3d4e5f60", true},
      {"http://127.0.0.1:5080/api/consultations/c1/pdf", true},
      {"blob:halvora://localhost.evil.example/6f1c", false},
      {"blob:https://evil.example/6f1c", false},
      {"blob:halvora://localhost", false},
      {"http://127.0.0.1:50801/api/x", false},
      {"http://127.0.0.1:5080", false},
      {"halvora://localhost/doctor/dashboard", false},
      {"https://example.com/help", false},
      {"file:///etc/passwd", false},
      {"about:srcdoc", false},
      {"data:application/pdf;base64,JVBERi0=", false},
  };
  for (const auto& [uri, allowed] : cases)
    EXPECT_EQ(isDocumentAddress(uri, "halvora", "http://127.0.0.1:5080"), allowed) << uri;
  // An empty service origin is a prefix of any address and an empty scheme names no app, so
  // neither may let this blob through.
  EXPECT_FALSE(isDocumentAddress("blob:halvora://localhost/x", "", ""));
}

}  // namespace

namespace {

// The whole policy of a document window, as the page and as a possible frame: the engine's PDF
// viewer loads in its inner frame, and nothing that could make the window an app or a browser.
TEST(Navigation, ADocumentWindowAdmitsTheEnginesPdfViewerFrameAndNothingElse) {
  // The viewer rows are the ones whose two columns differ: the viewer may load as a frame but not
  // as the page. Its file parameter has to be empty, though a fragment such as "#page=2" may
  // follow it.
  const struct {
    const char* uri;
    bool asFrame;
    bool asPage;
  } cases[] = {
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html?file=", true, false},
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html", true, false},
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html?file=#page=2", true, false},
      {"blob:halvora://localhost/6f1c2a9e-0d3b-4c55-9d8e-1b2c3d4e5f60", true, true},
      {"http://127.0.0.1:5080/api/consultations/c1/pdf", true, true},
      {"about:blank", true, true},
      // The viewer told to fetch a file, another page of the viewer, another host or scheme.
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html?file=https://evil.example/x.pdf", false, false},
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html?file=file:///etc/passwd", false, false},
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.htmlx", false, false},
      {"webkit-pdfjs-viewer://pdfjs/web/debugger.html", false, false},
      {"webkit-pdfjs-viewer://pdfjs.evil.example/web/viewer.html", false, false},
      {"webkit-pdfjs-viewer:/pdfjs/web/viewer.html", false, false},
      {"http://pdfjs/web/viewer.html", false, false},
      // The app's pages, web addresses, local files and inline documents.
      {"halvora://localhost/", false, false},
      {"halvora://localhost/doctor/dashboard", false, false},
      {"https://example.com/", false, false},
      {"http://127.0.0.1:5081/api/consultations/c1/pdf", false, false},
      {"file:///home/user/prescription.pdf", false, false},
      {"data:application/pdf;base64,JVBERi0=", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"javascript:alert(1)", false, false},
  };
  // Here true means the address may be a frame's, the reverse of decideNavigation, where true
  // means the page itself. Both are plain bools, so the compiler would not notice a mix-up.
  for (const auto& c : cases) {
    EXPECT_EQ(documentMayShow(c.uri, "halvora", "http://127.0.0.1:5080", true), c.asFrame)
        << c.uri << " (may be a frame)";
    EXPECT_EQ(documentMayShow(c.uri, "halvora", "http://127.0.0.1:5080", false), c.asPage)
        << c.uri << " (the page)";
  }
}

}  // namespace
