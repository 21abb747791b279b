#pragma once
// The host facilities the page may reach through the bridge.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "halvora/host/bridge.hpp"

namespace halvora::host {

// Only addresses matching ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ go to the system.
bool isOpenableAddress(std::string_view address);

Plugin windowPlugin();        // core: read-only window queries and the maximize toggle
Plugin appPlugin();           // core: name, version, identifier
Plugin openerPlugin();        // external-link opener with its click script
Plugin notificationPlugin();  // the page's Notification forwarded to the system
// Where the update facility looks and what it trusts.
struct UpdateSettings {
  std::string baseUrl;    // the service base address, ending in "/api"
  std::string publicKey;  // Base64 of the minisign public key file; empty: nothing is installed
};
UpdateSettings buildUpdateSettings();  // the settings this program was built with

// How the update facility reaches the world; tests put fakes in. Empty members
// take the real thing.
struct UpdateIo {
  // Status and body of the endpoint's answer; throws when unreachable.
  std::function<std::pair<long, std::string>(const std::string& url)> fetch;
  // The package's bytes; throws on any failure.
  std::function<std::string(const std::string& url)> download;
  // Runs work off the event loop's thread.
  std::function<void(std::function<void()>)> background;
  // The running program's file, which an installation replaces.
  std::function<std::filesystem::path()> programFile;
  // Whether this user may replace the program file (its folder is writable). A program the
  // system installed (/usr/bin) is the package manager's to update.
  std::function<bool(const std::filesystem::path&)> canReplace;
  // Starts the freshly installed program.
  std::function<void(const std::filesystem::path&)> start;
  // What a new program file prints for --version (run before it replaces this one).
  std::function<std::string(const std::filesystem::path&)> askVersion;
};

// The processor architecture this program was built for, as update addresses and release
// file names spell it ("x86_64", "aarch64").
std::string_view updateArchitecture();

// Commands of the update facility: check, and download_and_install, which
// installs a verified package and ends this program once the new one runs.
Plugin updaterPlugin(UpdateSettings settings = buildUpdateSettings(), UpdateIo io = {});
Plugin processPlugin();  // exit and restart (granted to no window)

}  // namespace halvora::host
