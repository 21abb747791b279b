/*
 * Routes a page's JSON call to the handler of a facility's command. A call must be well formed,
 * then be granted by the permission set, then exist; the first condition that fails is answered
 * with a failure through `respond`. The granted pairs are plain data, so what a page may do can be
 * changed without touching the handlers.
 */
#include "halvora/host/bridge.hpp"

namespace halvora::host {

PermissionSet::PermissionSet(
    std::initializer_list<std::pair<std::string, std::vector<std::string>>> grants) {
  for (const auto& [facility, commands] : grants) {
    for (const auto& command : commands) grant(facility, command);
  }
}

void PermissionSet::grant(std::string_view facility, std::string_view command) {
  granted_.emplace(std::string(facility), std::string(command));
}

// Matches the exact pair; there are no wildcards, so a facility's new command stays refused until
// it is granted by name.
bool PermissionSet::allows(std::string_view facility, std::string_view command) const {
  return granted_.contains(std::pair<std::string, std::string>(facility, command));
}

PermissionSet mainWindowPermissions() {
  return {
      // Read-only window queries and the title bar's maximize toggle; no window control.
      {"window",
       {"title", "inner_size", "outer_size", "scale_factor", "theme", "is_maximized",
        "is_minimized", "is_fullscreen", "is_focused", "is_visible", "is_decorated", "is_resizable",
        "internal_toggle_maximize"}},
      {"app", {"name", "version", "identifier"}},
      {"notification",
       {"is_permission_granted", "request_permission", "notify", "list_channels", "get_pending",
        "get_active"}},
      {"opener", {"open"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
      // process: nothing granted.
  };
}

Bridge::Bridge(std::vector<Plugin> plugins, PermissionSet permissions)
    : plugins_(std::move(plugins)), permissions_(std::move(permissions)) {}

void Bridge::dispatch(std::string_view message, CommandContext& context, Respond respond) const {
  // With exceptions turned off, invalid JSON gives a discarded value, which the next test catches.
  const auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("facility") ||
      !parsed["facility"].is_string() || !parsed.contains("command") ||
      !parsed["command"].is_string()) {
    respond(BridgeResult::failure("malformed host call"));
    return;
  }
  const std::string facility = parsed["facility"];
  const std::string command = parsed["command"];
  // Missing or null arguments become an empty object, so handlers can rely on an object; an array
  // or a string is refused below.
  const nlohmann::json args = parsed.contains("args") && !parsed["args"].is_null()
                                  ? parsed["args"]
                                  : nlohmann::json::object();
  if (!args.is_object()) {
    respond(BridgeResult::failure("malformed host call"));
    return;
  }
  // Checked before the lookup, so an ungranted command gets the same refusal whether or not it
  // exists.
  if (!permissions_.allows(facility, command)) {
    respond(BridgeResult::failure(facility + "." + command + " not allowed on window " +
                                  context.window.label()));
    return;
  }
  for (const auto& plugin : plugins_) {
    if (plugin.name != facility) continue;
    const auto it = plugin.commands.find(command);
    if (it == plugin.commands.end()) break;
    // Covers exceptions thrown before the handler returns. Work it starts elsewhere must catch and
    // report its own.
    try {
      it->second(args, context, respond);
    } catch (const std::exception& e) {
      respond(BridgeResult::failure(e.what()));
    }
    return;
  }
  respond(BridgeResult::failure(facility + "." + command + " is not a host command"));
}

}  // namespace halvora::host
