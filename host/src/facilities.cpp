#include "halvora/host/facilities.hpp"

#include <regex>
#include <thread>

#include "halvora/host/app.hpp"
#include "halvora/host/update.hpp"

namespace halvora::host {

using nlohmann::json;

namespace {

CommandHandler reply(std::function<json(CommandContext&)> answer) {
  return [answer = std::move(answer)](const json&, CommandContext& c, Respond respond) {
    respond(BridgeResult::success(answer(c)));
  };
}

CommandHandler act(std::function<void(CommandContext&)> action) {
  return [action = std::move(action)](const json&, CommandContext& c, Respond respond) {
    action(c);
    respond(BridgeResult::success());
  };
}

void complete(const Respond& respond, std::optional<std::string> error) {
  respond(error ? BridgeResult::failure(*error) : BridgeResult::success());
}

json size(Size s) { return {{"width", s.width}, {"height", s.height}}; }

}  // namespace

bool isOpenableAddress(std::string_view address) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address.begin(), address.end(), rule);
}

Plugin windowPlugin() {
  Plugin p{"window", {}, {}};
  p.commands = {
      {"title", reply([](auto& c) { return json(c.window.title()); })},
      {"inner_size", reply([](auto& c) { return size(c.window.innerSize()); })},
      {"outer_size", reply([](auto& c) { return size(c.window.outerSize()); })},
      {"scale_factor", reply([](auto& c) { return json(c.window.scaleFactor()); })},
      {"theme", reply([](auto& c) { return json(c.window.theme()); })},
      {"is_maximized", reply([](auto& c) { return json(c.window.isMaximized()); })},
      {"is_minimized", reply([](auto& c) { return json(c.window.isMinimized()); })},
      {"is_fullscreen", reply([](auto& c) { return json(c.window.isFullscreen()); })},
      {"is_focused", reply([](auto& c) { return json(c.window.isFocused()); })},
      {"is_visible", reply([](auto& c) { return json(c.window.isVisible()); })},
      {"is_decorated", reply([](auto& c) { return json(c.window.isDecorated()); })},
      {"is_resizable", reply([](auto& c) { return json(c.window.isResizable()); })},
      {"internal_toggle_maximize", act([](auto& c) { c.window.toggleMaximize(); })},
      // Present so that refusing them is the permission set's doing.
      {"minimize", act([](auto& c) { c.window.minimize(); })},
      {"maximize", act([](auto& c) { c.window.maximize(); })},
      {"unmaximize", act([](auto& c) { c.window.unmaximize(); })},
      {"close", act([](auto& c) { c.window.close(); })},
      {"start_dragging", act([](auto&) {})},
  };
  return p;
}

Plugin appPlugin() {
  Plugin p{"app", {}, {}};
  p.commands = {
      {"name", reply([](auto& c) { return json(c.app.identity.productName); })},
      {"version", reply([](auto& c) { return json(c.app.identity.version); })},
      {"identifier", reply([](auto& c) { return json(c.app.identity.identifier); })},
  };
  return p;
}

Plugin openerPlugin() {
  Plugin p{"opener", {}, {}};
  p.commands["open"] = [](const json& args, CommandContext& c, Respond respond) {
    const auto url =
        args.value("url", json()).is_string() ? args["url"].get<std::string>() : std::string();
    if (!isOpenableAddress(url)) {
      respond(BridgeResult::failure("this address is not opened by the system"));
      return;
    }
    c.platform.openExternal(
        url, [respond](std::optional<std::string> error) { complete(respond, error); });
  };
  // Links that open a new window go to the system's handler instead; the
  // host opens no second window.
  p.scripts.push_back(R"JS((() => {
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const link = event.target.closest('a');
    if (!link || link.target !== '_blank') return;
    const address = link.href;
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(address)) return;
    event.preventDefault();
    window.__HALVORA__.invoke('opener', 'open', { url: address }).catch(() => {});
  }, true);
})();)JS");
  return p;
}

Plugin notificationPlugin() {
  Plugin p{"notification", {}, {}};
  p.commands = {
      {"is_permission_granted", reply([](auto&) { return json(true); })},
      {"request_permission", reply([](auto&) { return json("granted"); })},
      {"list_channels", reply([](auto&) { return json::array(); })},
      {"get_pending", reply([](auto&) { return json::array(); })},
      {"get_active", reply([](auto&) { return json::array(); })},
  };
  p.commands["notify"] = [](const json& args, CommandContext& c, Respond respond) {
    auto text = [&](const char* key) {
      return args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                         : std::string();
    };
    Notification n{text("title"), text("body"), text("icon")};
    if (n.title.empty()) {
      respond(BridgeResult::failure("a notification needs a title"));
      return;
    }
    c.platform.notify(n, [respond](std::optional<std::string> error) { complete(respond, error); });
  };
  // The page's Notification, forwarded to the system's notification centre.
  p.scripts.push_back(R"JS((() => {
  class HostNotification extends EventTarget {
    static get permission() { return 'granted'; }
    static requestPermission(callback) {
      const answer = Promise.resolve('granted');
      if (typeof callback === 'function') answer.then(callback);
      return answer;
    }
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options.body == null ? '' : String(options.body);
      this.icon = options.icon == null ? '' : String(options.icon);
      this.tag = options.tag == null ? '' : String(options.tag);
      this.data = options.data ?? null;
      this.onshow = null; this.onerror = null; this.onclick = null; this.onclose = null;
      window.__HALVORA__.invoke('notification', 'notify', { title: this.title, body: this.body, icon: this.icon })
        .then(() => this.#fire('show'), () => this.#fire('error'));
    }
    close() { this.#fire('close'); }
    #fire(type) {
      const event = new Event(type);
      this.dispatchEvent(event);
      const handler = this['on' + type];
      if (typeof handler === 'function') handler.call(this, event);
    }
  }
  Object.defineProperty(window, 'Notification', { value: HostNotification, configurable: true, writable: true });
})();)JS");
  return p;
}

#ifndef HALVORA_UPDATE_BASE_URL
#define HALVORA_UPDATE_BASE_URL "http://127.0.0.1:5080/api"
#endif

namespace {
constexpr const char* kUpdateTarget = "linux";
constexpr const char* kRunningVersion = "1.0.0";
constexpr long kCheckTimeoutSeconds = 30;

const char* updateArch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}
}  // namespace

Plugin updaterPlugin(UpdateCheckIo io) {
  if (!io.fetch) {
    io.fetch = [](const std::string& url) {
      auto answer = update::httpGet(url, kCheckTimeoutSeconds);
      return std::pair{answer.status, std::move(answer.body)};
    };
  }
  if (!io.background) io.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  // Downloading and installing arrive with the verification key; until then
  // they have nothing to act on.
  Plugin p{"updater", {}, {}};
  p.commands["check"] = [io](const json&, CommandContext& c, Respond respond) {
    Platform* platform = &c.platform;
    // The request may take up to its time-out; the answer goes back on the event loop's thread.
    io.background([io, platform, respond = std::move(respond)]() mutable {
      BridgeResult result;
      try {
        const std::string arch = updateArch();
        auto url = update::endpointUrl(
            HALVORA_UPDATE_BASE_URL "/desktop/update/{{target}}/{{arch}}/{{current_version}}", kUpdateTarget,
            arch, kRunningVersion);
        auto [status, body] = io.fetch(url);
        auto release = update::offeredRelease(status, body,
                                              std::string(kUpdateTarget) + "-" + arch,
                                              *update::parseVersion(kRunningVersion));
        result = BridgeResult::success(
            release ? json{{"version", release->version.text},
                           {"date", release->pubDate.empty() ? json(nullptr) : json(release->pubDate)},
                           {"notes", release->notes}}
                    : json(nullptr));
      } catch (const std::exception& e) {
        result = BridgeResult::failure(e.what());
      }
      platform->schedule(std::chrono::milliseconds(0),
                         [respond = std::move(respond), result = std::move(result)] { respond(result); });
    });
  };
  for (const char* command : {"download", "install", "download_and_install"}) {
    p.commands[command] = [](const json&, CommandContext&, Respond respond) {
      respond(BridgeResult::failure("no update available"));
    };
  }
  return p;
}

Plugin processPlugin() {
  Plugin p{"process", {}, {}};
  p.commands["exit"] = [](const json& args, CommandContext& c, Respond respond) {
    respond(BridgeResult::success());
    c.platform.exit(args.value("code", 0));
  };
  p.commands["restart"] = [](const json&, CommandContext&, Respond respond) {
    respond(BridgeResult::failure("restart is not available"));
  };
  return p;
}

}  // namespace halvora::host
