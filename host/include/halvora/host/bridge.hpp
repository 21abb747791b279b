#pragma once
// The message bridge: the page calls a facility's command by name; the host
// answers only what the window's permission set grants.
//
// From the page: window.__HALVORA__.invoke(facility, command, args) -> Promise.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvora/host/platform.hpp"

namespace halvora::host {

struct AppContext;

struct BridgeResult {
  bool ok = true;
  nlohmann::json value;  // when ok
  std::string error;     // when not
  static BridgeResult success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static BridgeResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

using Respond = std::function<void(BridgeResult)>;

struct CommandContext {
  Platform& platform;
  WebWindow& window;
  const AppContext& app;
};

using CommandHandler = std::function<void(const nlohmann::json& args, CommandContext&, Respond)>;

// A host facility: its commands and the scripts it puts into every page.
struct Plugin {
  std::string name;
  std::map<std::string, CommandHandler, std::less<>> commands;
  std::vector<std::string> scripts;
};

// What one window may call: (facility, command) pairs.
class PermissionSet {
 public:
  PermissionSet() = default;
  PermissionSet(std::initializer_list<std::pair<std::string, std::vector<std::string>>> grants);
  void grant(std::string_view facility, std::string_view command);
  bool allows(std::string_view facility, std::string_view command) const;

 private:
  std::set<std::pair<std::string, std::string>, std::less<>> granted_;
};

// The grants of window "main".
PermissionSet mainWindowPermissions();

class Bridge {
 public:
  Bridge(std::vector<Plugin> plugins, PermissionSet permissions);
  // Answers one message of the page ({"facility","command","args"}). Everything
  // outside the permission set is refused, whether a plugin has it or not.
  void dispatch(std::string_view message, CommandContext& context, Respond respond) const;
  const std::vector<Plugin>& plugins() const { return plugins_; }

 private:
  std::vector<Plugin> plugins_;
  PermissionSet permissions_;
};

}  // namespace halvora::host
