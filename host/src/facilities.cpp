/*
 * Supplies the commands a page can call, as tables from command name to handler, and scripts that
 * route the page's links and notifications to them. Simple handlers answer at once, those that
 * call the system answer when its completion arrives, and the updater works in the background and
 * answers on the event loop's thread. An install asks the endpoint again, downloads, verifies,
 * tries out and swaps in the new program, starts it, and then ends this one.
 */
#include "halvora/host/facilities.hpp"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <regex>
#include <thread>

#include "halvora/host/app.hpp"
#include "halvora/host/build_settings.hpp"
#include "halvora/host/install.hpp"
#include "halvora/host/update.hpp"

namespace halvora::host {

using nlohmann::json;

namespace {

// Makes a handler for a query without arguments. If `answer` throws, nothing has been sent yet and
// Bridge::dispatch replies with the failure.
CommandHandler reply(std::function<json(CommandContext&)> answer) {
  return [answer = std::move(answer)](const json&, CommandContext& c, Respond respond) {
    respond(BridgeResult::success(answer(c)));
  };
}

// The action runs before the success is sent, so an action that throws is reported as a failure
// instead.
CommandHandler act(std::function<void(CommandContext&)> action) {
  return [action = std::move(action)](const json&, CommandContext& c, Respond respond) {
    action(c);
    respond(BridgeResult::success());
  };
}

// Turns the platform's optional error text into the page's answer.
void complete(const Respond& respond, std::optional<std::string> error) {
  respond(error ? BridgeResult::failure(*error) : BridgeResult::success());
}

json size(Size s) { return {{"width", s.width}, {"height", s.height}}; }

}  // namespace

// Tests how the address begins: a lower-case scheme, a word character, and at least one further
// character. "tel:12" passes because `\w+` gives the "2" back to `.+`, while "tel:1" does not.
// What follows is not examined.
bool isOpenableAddress(std::string_view address) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address.begin(), address.end(), rule);
}

// Each handler reads the window from its call's context, so the plugin itself is tied to no
// window.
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

// The script listens in the capture phase, ahead of the handlers on the link itself, and cancels
// the click before invoking the command. Links with other schemes keep their normal behaviour.
Plugin openerPlugin() {
  Plugin p{"opener", {}, {}};
  p.commands["open"] = [](const json& args, CommandContext& c, Respond respond) {
    // A missing or non-string address becomes an empty string, which the test below refuses.
    const auto url =
        args.value("url", json()).is_string() ? args["url"].get<std::string>() : std::string();
    if (!isOpenableAddress(url)) {
      respond(BridgeResult::failure("this address is not opened by the system"));
      return;
    }
    // `respond` is copied into the completion, which may run after this handler has returned.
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

// Permission queries have fixed answers, so a page finds notifications granted without a prompt.
// In the script, "show" fires once the host reports success and "error" when it reports a failure;
// `close()` just fires its event and sends nothing to the host.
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
    // Absent or non-string fields read as empty; of the three, the title alone is required.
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

namespace {
// Goes into the endpoint's address, the platform key and the signed package name, so a change here
// must match what is published under all three.
constexpr const char* kUpdateTarget = "linux";
constexpr long kCheckTimeoutSeconds = 30;
// The program is a few megabytes; the cap only stops an endless or mistaken download.
constexpr std::size_t kMaxPackageBytes = 256u << 20;
// Ten minutes for the whole package, which is why downloads run in the background.
constexpr long kDownloadTimeoutSeconds = 600;

// A new program that takes longer than this to print its version is not healthy.
constexpr int kVersionCheckSeconds = 20;

// What the endpoint offers the running version now; nothing when it offers no newer release.
std::optional<update::Release> askEndpoint(const UpdateSettings& settings, const UpdateIo& io,
                                           const std::string& running) {
  const std::string arch(updateArchitecture());
  // Parsed ahead of the request, so an unusable version fails without any network traffic.
  const auto version = update::parseVersion(running);
  if (!version)
    throw update::UpdateError("the running version \"" + running + "\" is not a semantic version");
  auto url = update::endpointUrl(
      settings.baseUrl + "/desktop/update/{{target}}/{{arch}}/{{current_version}}", kUpdateTarget,
      arch, running);
  auto [status, body] = io.fetch(url);
  // The key joins target and architecture, for example "linux-x86_64".
  return update::offeredRelease(status, body, std::string(kUpdateTarget) + "-" + arch, *version);
}

// Hands `result` to the page on the event loop's thread.
void answerOnLoop(Platform* platform, Respond respond, BridgeResult result) {
  // The zero delay serves to change threads. Answer and callback are moved into the task, so the
  // worker's stack can go away.
  platform->schedule(
      std::chrono::milliseconds(0),
      [respond = std::move(respond), result = std::move(result)] { respond(result); });
}
}  // namespace

// Fixed at compile time: the architecture this program was built for, not one probed on the
// machine.
std::string_view updateArchitecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

// An empty key leaves checking possible, but download_and_install then refuses.
UpdateSettings buildUpdateSettings() {
  return {std::string(build::updateBaseUrl()), std::string(build::updatePublicKey())};
}

// Fills each operation the caller left unset with the real one, so a test can replace just those
// it needs. This has to happen before the handlers are made, because they capture copies of `io`.
Plugin updaterPlugin(UpdateSettings settings, UpdateIo io) {
  if (!io.fetch) {
    io.fetch = [](const std::string& url) {
      auto answer = update::httpGet(url, kCheckTimeoutSeconds);
      return std::pair{answer.status, std::move(answer.body)};
    };
  }
  if (!io.download) {
    io.download = [](const std::string& url) {
      return update::downloadPackage(url, kMaxPackageBytes, kDownloadTimeoutSeconds);
    };
  }
  // Nothing joins this thread, so the work must own all it uses and let no exception escape, which
  // would end the process.
  if (!io.background)
    io.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  if (!io.programFile) io.programFile = update::runningProgramFile;
  // Both the file and its folder must be writable. Otherwise "check" reports the program as
  // managed and download_and_install refuses.
  if (!io.canReplace) {
    io.canReplace = [](const std::filesystem::path& program) {
      return ::access(program.parent_path().c_str(), W_OK) == 0 &&
             ::access(program.c_str(), W_OK) == 0;
    };
  }
  if (!io.start) {
    io.start = [](const std::filesystem::path& program) {
      auto arguments = update::runningArguments();
      // The first argument names the program, so it is set to the file being started; the others
      // are passed on as they are.
      if (!arguments.empty()) arguments[0] = program.string();
      update::startDetached(program, arguments);
    };
  }
  if (!io.askVersion) {
    io.askVersion = [](const std::filesystem::path& program) {
      return update::askProgramVersion(program.string(), kVersionCheckSeconds);
    };
  }
  // Shared by the install handler, its copies and the pending tasks. An atomic cannot be copied,
  // hence the shared pointer.
  auto installing = std::make_shared<std::atomic<bool>>(false);

  Plugin p{"updater", {}, {}};
  p.commands["check"] = [settings, io](const json&, CommandContext& c, Respond respond) {
    // The command context ends with this call, so the worker takes the platform's address and a
    // copy of the version instead of `c`.
    Platform* platform = &c.platform;
    // The request may take up to its time-out; the answer goes back on the event loop's thread.
    io.background([settings, io, platform, running = c.app.identity.version,
                   respond = std::move(respond)]() mutable {
      BridgeResult result;
      try {
        const auto release = askEndpoint(settings, io, running);
        // Null tells the page that nothing newer is offered; a failed request is answered as an
        // error, so the two can be told apart.
        result = BridgeResult::success(
            release
                ? json{{"version", release->version.text},
                       {"date", release->pubDate.empty() ? json(nullptr) : json(release->pubDate)},
                       {"notes", release->notes},
                       {"managed", !io.canReplace(io.programFile())}}
                : json(nullptr));
      } catch (const std::exception& e) {
        result = BridgeResult::failure(e.what());
      }
      answerOnLoop(platform, std::move(respond), std::move(result));
    });
  };

  // The page names the version the user agreed to; everything else (address, signature) is
  // asked of the endpoint again here, never taken from the page.
  p.commands["download_and_install"] = [settings, io, installing](
                                           const json& args, CommandContext& c, Respond respond) {
    const json requested = args.value("update", json::object());
    // An "update" that is not an object counts as naming no version.
    const json wanted = requested.is_object() ? requested.value("version", json()) : json();
    if (!wanted.is_string()) {
      respond(BridgeResult::failure("the update to install names no version"));
      return;
    }
    if (settings.publicKey.empty()) {
      respond(BridgeResult::failure("this program has no update key, so it installs no update"));
      return;
    }
    if (!io.canReplace(io.programFile())) {
      respond(BridgeResult::failure(
          "this program was installed by the system: its package manager updates it"));
      return;
    }
    // Parsed before the flag is raised: a malformed key throws here, dispatch answers with its
    // message, and the flag is not left set.
    const auto key = update::parsePublicKey(settings.publicKey);
    // `exchange` returns the previous value, so the first call sees false and proceeds, while a
    // second one during the install sees true and is refused.
    if (installing->exchange(true)) {
      respond(BridgeResult::failure("an update is already being installed"));
      return;
    }
    Platform* platform = &c.platform;
    io.background([settings, io, installing, key, platform, wanted = wanted.get<std::string>(),
                   runningText = c.app.identity.version, respond = std::move(respond)]() mutable {
      std::optional<std::string> error;
      std::filesystem::path installed;
      try {
        // Nothing at all unless the endpoint offers a version newer than this one.
        const auto release = askEndpoint(settings, io, runningText);
        if (!release) throw update::UpdateError("no update available");
        // If the user agreed to 1.4.0 and the endpoint has moved on to 1.4.1, the install stops
        // instead of bringing in a version nobody agreed to.
        if (release->version.text != wanted)
          throw update::UpdateError("the offered release is now " + release->version.text +
                                    ", not " + wanted);
        // The package stays in memory through the checks below; it is handed over for writing
        // after they have passed.
        const std::string package = io.download(release->url);
        // The trusted comment may be relied on after this call, since the signature check covers
        // it too.
        const std::string trusted = update::verify(key, release->signature, package);
        // For 1.4.0 on x86_64 the signed name must be "halvora-1.4.0-linux-x86_64".
        const std::string arch(updateArchitecture());
        // Signed, but signed as what: the package must be the offered version for this machine.
        update::checkTrustedComment(
            trusted, update::packageFileName(release->version.text, kUpdateTarget, arch));
        update::checkProgramFor(package, arch);
        installed = io.programFile();
        // The new file runs once before it takes the program's place: a program that cannot
        // start here, or that is not the version offered, never replaces a working one.
        update::replaceProgramFile(installed, package, [&](const std::filesystem::path& staged) {
          // The line ending is stripped because the comparison is exact. Throwing from this
          // callback rejects the staged file.
          std::string printed = io.askVersion(staged);
          while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r'))
            printed.pop_back();
          // The quoted output is cut to 80 characters, so a program that prints a lot cannot flood
          // the message.
          if (printed != update::versionLine(release->version.text))
            throw update::UpdateError("the new program reports \"" + printed.substr(0, 80) +
                                      "\", not " + update::versionLine(release->version.text));
        });
      } catch (const std::exception& e) {
        // Kept as text, because the outcome is handled later on the event loop's thread.
        error = e.what();
      }
      platform->schedule(std::chrono::milliseconds(0), [io, installing, platform, error, installed,
                                                        respond = std::move(respond)] {
        if (!error) {
          try {
            io.start(installed);
          } catch (const std::exception& e) {
            // The new file is already in place, but this process goes on running the old version.
            // Clearing the flag allows another attempt.
            installing->store(false);
            respond(
                BridgeResult::failure(std::string("the update is installed but did not start (") +
                                      e.what() + "); start Halvora again to use it"));
            return;
          }
          // The flag stays set on success, so no second install can begin while the program is
          // ending. The answer goes out before the exit.
          respond(BridgeResult::success());
          // The new version runs; this one ends as an installer would end it.
          platform->exit(0);
          return;
        }
        // Cleared before answering, so the page can retry as soon as it has the error.
        installing->store(false);
        respond(BridgeResult::failure(*error));
      });
    });
  };
  // Both are granted to the main window, so a page that calls them gets this explanation and not a
  // permission refusal.
  for (const char* command : {"download", "install"}) {
    p.commands[command] = [](const json&, CommandContext&, Respond respond) {
      respond(BridgeResult::failure("this program downloads and installs an update in one step"));
    };
  }
  return p;
}

// mainWindowPermissions grants none of these, so with that set dispatch refuses them before a
// handler runs.
Plugin processPlugin() {
  Plugin p{"process", {}, {}};
  p.commands["exit"] = [](const json& args, CommandContext& c, Respond respond) {
    // Answered first, because the exit ends the event loop. Without a "code" the program ends with
    // 0.
    respond(BridgeResult::success());
    c.platform.exit(args.value("code", 0));
  };
  p.commands["restart"] = [](const json&, CommandContext&, Respond respond) {
    respond(BridgeResult::failure("restart is not available"));
  };
  return p;
}

}  // namespace halvora::host
