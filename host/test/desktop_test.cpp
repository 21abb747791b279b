/*
 * Tests three desktop rules that need no window or display: which context menu a click gets, how
 * large a new window may be, and where a download is saved. Each is a table of inputs and expected
 * results passed to a plain function.
 */
#include "halvora/host/desktop.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace halvora::host;

namespace {

TEST(ContextMenu, TextFieldsEditLinksCopyTheirAddressElsewhereNothing) {
  using A = ContextAction;
  const struct {
    const char* target;
    ContextTarget hit;
    std::vector<A> items;
  } cases[] = {
      {"a text field", {true, false}, {A::Cut, A::Copy, A::Paste, A::SelectAll}},
      {"a link", {false, true}, {A::CopyLink}},
      // A field inside a link is still edited, not followed.
      {"a text field in a link", {true, true}, {A::Cut, A::Copy, A::Paste, A::SelectAll}},
      {"the page, an image, a button", {false, false}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(contextMenuFor(c.hit), c.items) << c.target;
  // A set drops duplicates, so the comparison with five entries also fails if two actions share a
  // label.
  std::set<std::string_view> labels;
  for (A a : {A::Cut, A::Copy, A::Paste, A::SelectAll, A::CopyLink}) labels.insert(contextActionLabel(a));
  EXPECT_EQ(labels, (std::set<std::string_view>{"Cut", "Copy", "Paste", "Select All", "Copy Link"}));
}

TEST(WindowSize, ANewWindowFitsTheMonitorsWorkArea) {
  const struct {
    // Each axis is the wanted size limited to the area less the frame, and at least 1. In the
    // first row the height is 860 - 37 = 823 and the width stays 900; in the last, 20 - 37 is
    // negative and gives 1. An area of 0 by 0 leaves the wanted size as it is.
    Size wanted, area, frame, fitted;
  } cases[] = {
      {{900, 1000}, {1600, 860}, {0, 37}, {900, 823}},    // the PDF window on a 900 px screen
      {{1280, 900}, {1366, 728}, {0, 37}, {1280, 691}},   // the main window on a laptop
      {{1280, 900}, {1024, 700}, {10, 40}, {1014, 660}},  // narrower too
      {{1280, 900}, {2560, 1400}, {0, 37}, {1280, 900}},  // room enough: as wanted
      {{1280, 900}, {0, 0}, {0, 37}, {1280, 900}},        // no work area known
      {{900, 1000}, {20, 20}, {0, 37}, {20, 1}},          // never below one pixel
  };
  for (const auto& c : cases) {
    const Size got = fitWithin(c.wanted, c.area, c.frame);
    EXPECT_EQ(got.width, c.fitted.width) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(got.height, c.fitted.height) << c.area.width << "x" << c.area.height;
  }
}

TEST(Download, ASavedDocumentLandsInTheDownloadFolderUnderItsOwnNameNeverReplacingAFile) {
  const std::set<std::filesystem::path> taken{"/home/asha/Downloads/prescription-c9 (1).pdf",
                                              "/home/asha/Downloads/taken.pdf",
                                              "/home/asha/Downloads/taken (2).pdf"};
  // Answers from the set above, so the test neither reads nor writes real folders.
  const auto exists = [&](const std::filesystem::path& p) { return taken.count(p) > 0; };
  const struct {
    const char* downloads;
    const char* suggested;
    const char* saved;
  } cases[] = {
      {"/home/asha/Downloads", "prescription-c9.pdf", "/home/asha/Downloads/prescription-c9.pdf"},
      {"", "prescription-c9.pdf", "/home/asha/prescription-c9.pdf"},  // no download folder
      {"/home/asha/Downloads", "taken.pdf", "/home/asha/Downloads/taken (3).pdf"},
      {"/home/asha/Downloads", "../../.bashrc", "/home/asha/Downloads/.bashrc"},
      {"/home/asha/Downloads", "/etc/cron.d/x", "/home/asha/Downloads/x"},
      {"/home/asha/Downloads", "..\\..\\x.pdf", "/home/asha/Downloads/x.pdf"},
      {"/home/asha/Downloads", "..", "/home/asha/Downloads/download"},
      {"/home/asha/Downloads", "", "/home/asha/Downloads/download"},
  };
  // A free name is used as it is, even if its "(1)" copy exists. Numbering starts at 2: taken.pdf
  // and "taken (2).pdf" exist, so the result is "taken (3).pdf". Folders in the suggestion are cut
  // off at either kind of slash, and an empty name or ".." becomes "download".
  for (const auto& c : cases)
    EXPECT_EQ(downloadDestination(c.downloads, "/home/asha", c.suggested, exists),
              std::filesystem::path(c.saved))
        << c.suggested;
}

}  // namespace
