/*
 * Makes the desktop shell's small decisions: context menu entries, a window size that fits the
 * monitor, and a free name for a download. The functions keep no state and learn which files exist
 * through a callback, so they need neither a display nor a disk.
 */
#include "halvora/host/desktop.hpp"

#include <algorithm>

namespace halvora::host {

// Editable wins when a target is both editable and a link; a target that is neither gets an empty
// menu.
std::vector<ContextAction> contextMenuFor(const ContextTarget& target) {
  if (target.editable)
    return {ContextAction::Cut, ContextAction::Copy, ContextAction::Paste, ContextAction::SelectAll};
  if (target.link) return {ContextAction::CopyLink};
  return {};
}

std::string_view contextActionLabel(ContextAction action) {
  switch (action) {
    case ContextAction::Cut:
      return "Cut";
    case ContextAction::Copy:
      return "Copy";
    case ContextAction::Paste:
      return "Paste";
    case ContextAction::SelectAll:
      return "Select All";
    case ContextAction::CopyLink:
      return "Copy Link";
  }
  return "";
}

Size fitWithin(Size wanted, Size area, Size frame) {
  // A monitor that reports no work area (0 × 0) limits nothing.
  auto fit = [](int want, int room, int taken) {
    if (room <= 0) return std::max(want, 1);
    // The frame's share comes off first: a wanted height of 900 on a 768 high area with a 40 high
    // frame gives 728. The result is at least 1, even when the frame fills the area.
    return std::max(1, std::min(want, room - taken));
  };
  return {fit(wanted.width, area.width, frame.width), fit(wanted.height, area.height, frame.height)};
}

std::filesystem::path downloadDestination(const std::filesystem::path& downloads,
                                          const std::filesystem::path& home,
                                          std::string_view suggested,
                                          const std::function<bool(const std::filesystem::path&)>& exists) {
  const std::filesystem::path folder = downloads.empty() ? home : downloads;
  // The page names the file; a path in that name (or "..") must not choose the folder.
  std::string name(suggested);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name = name.substr(slash + 1);
  // Catches an empty name as well as "." and "..", which consist of nothing but dots.
  if (name.find_first_not_of('.') == std::string::npos) name = "download";
  std::filesystem::path candidate = folder / name;
  if (!exists(candidate)) return candidate;
  const std::filesystem::path plain(name);
  const std::string stem = plain.stem().string();
  const std::string extension = plain.extension().string();
  // Numbering starts at 2: a taken "scan.pdf" leads to "scan (2).pdf", then "scan (3).pdf". Just
  // the last extension is kept apart, so "a.tar.gz" becomes "a.tar (2).gz".
  for (int n = 2;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace halvora::host
