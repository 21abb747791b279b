#pragma once
// The host facilities the page may reach through the bridge.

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
Plugin updaterPlugin();       // commands of the update facility
Plugin processPlugin();       // exit and restart (granted to no window)

}  // namespace halvora::host
