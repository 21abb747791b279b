#pragma once
// How the program behaves as a desktop program rather than a browser: what its context menu
// offers, how big a new window may be, and where a saved document goes. Decisions only; the
// platform backend applies them.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "halvora/host/platform.hpp"

namespace halvora::host {

// What a right-click landed on, as the engine reports it.
struct ContextTarget {
  bool editable = false;  // a text field or other editable content
  bool link = false;      // inside a link with an address
};

enum class ContextAction { Cut, Copy, Paste, SelectAll, CopyLink };

// The menu for a right-click: a text field's editing commands, a link's address, and nothing
// elsewhere. Never the engine's browser commands (Back, Forward, Stop, Reload): the window is a
// program, not a browser.
std::vector<ContextAction> contextMenuFor(const ContextTarget& target);
// The item's text as the menu shows it.
std::string_view contextActionLabel(ContextAction action);

// A window's inner size that fits the monitor's work area (`area`, the screen less panels and
// docks), leaving `frame` for the title bar and borders the window manager adds. Never larger
// than wanted; never below 1 × 1.
Size fitWithin(Size wanted, Size area, Size frame);

// Where a document the page saves goes: the user's download folder, or the home folder when
// there is none. `suggested` is the page's name for the file; only its last part counts, and a
// name that is empty or only dots becomes "download". An existing file is never replaced: the
// name gets " (2)", " (3)"... before its extension.
std::filesystem::path downloadDestination(const std::filesystem::path& downloads,
                                          const std::filesystem::path& home,
                                          std::string_view suggested,
                                          const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace halvora::host
