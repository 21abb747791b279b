#pragma once
// The host facilities the page may reach through the bridge.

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
// How the update check reaches its endpoint: `fetch` answers status and body
// for an address (throwing when unreachable) and `background` runs work off the
// event loop's thread. Empty members take the real network and a new thread.
struct UpdateCheckIo {
  std::function<std::pair<long, std::string>(const std::string& url)> fetch;
  std::function<void(std::function<void()>)> background;
};

Plugin updaterPlugin(UpdateCheckIo io = {});  // commands of the update facility
Plugin processPlugin();       // exit and restart (granted to no window)

}  // namespace halvora::host
