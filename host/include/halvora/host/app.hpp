#pragma once
// Start-up: the builder collects facilities and set-up steps, the context is
// built on its own thread, then the event loop runs with it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halvora/content/asset_table.hpp"
#include "halvora/content/policy.hpp"
#include "halvora/host/bridge.hpp"
#include "halvora/host/platform.hpp"

namespace halvora::host {

struct AppIdentity {
  std::string productName = "Halvora";
  std::string version;  // set from the build (buildDefaultContext)
  std::string identifier = "com.dunmere.halvora";
  std::string publisher = "Dunmere Innovations";
  std::string description = "Halvora Desktop App";
};

struct AppContext {
  AppIdentity identity;
  WindowSpec mainWindow;
  const content::AssetTable* assets = nullptr;
  content::PolicySettings policy;
  PermissionSet permissions;
  std::string scheme = "halvora";
};

// The context this build runs with: identity, window "main", the embedded
// asset table (with its digests), the policy settings and the permission set.
// Throws when the embedded table lacks the page.
AppContext buildDefaultContext();

// Runs `task` on a new thread named `name` with an 8 MiB stack and waits for
// it. False when the thread cannot be created.
bool runOnLargeStackThread(const char* name, const std::function<void()>& task);

class App;
using SetupStep = std::function<void(App&)>;
// Adjusts window "main"'s web content before the window is created (test builds only).
using ContentHook = std::function<void(WebContentSpec&)>;

class Builder {
 public:
  // A facility with the name of one already added replaces it.
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupStep step);
  // Test builds: e.g. let one foreign page into the view to see that it gets no bridge.
  Builder& content(ContentHook hook);
  // Creates window "main" from the context, runs the set-up steps, then the
  // event loop. Returns the exit code; throws PlatformError from the shell.
  int run(AppContext context, Platform& platform);

 private:
  std::vector<Plugin> plugins_;
  std::vector<SetupStep> setup_;
  ContentHook contentHook_;
};

class App {
 public:
  App(AppContext context, Platform& platform, std::vector<Plugin> plugins,
      ContentHook contentHook = {});
  Platform& platform() { return platform_; }
  const AppContext& context() const { return context_; }
  WebWindow* window(std::string_view label);
  WebWindow& createMainWindow();

 private:
  AppContext context_;
  Platform& platform_;
  Bridge bridge_;
  ContentHook contentHook_;
  std::vector<std::pair<std::string, WebWindow*>> windows_;
};

}  // namespace halvora::host
