/*
 * Builds the program's default context, collects facilities and set-up steps, and runs them on a
 * platform. Builder::run moves the registered facilities into an App, brings up the shell, creates
 * the main window, performs the steps and enters the event loop, in that order. The window's
 * callbacks pass page messages to the bridge and navigations to rules built from the context. Some
 * of them hold a pointer to the App, which lives in run's frame until the event loop has returned.
 */
#include "halvora/host/app.hpp"

#include <pthread.h>

#include <exception>
#include <stdexcept>

#include "halvora/host/build_settings.hpp"
#include "halvora/host/facilities.hpp"
#include "halvora/host/navigation.hpp"

namespace halvora::host {

AppContext buildDefaultContext() {
  AppContext c;
  c.identity.version = std::string(build::version());
  c.mainWindow.label = "main";
  c.mainWindow.title = "Halvora — Dunmere";
  c.mainWindow.innerSize = {1280, 900};
  c.mainWindow.minInnerSize = {900, 600};
  c.mainWindow.centred = true;
  c.mainWindow.resizable = true;
  c.mainWindow.decorations = true;
#ifdef NDEBUG
  c.mainWindow.developerTools = false;
#else
  c.mainWindow.developerTools = true;
#endif
  c.assets = &content::embeddedAssets();
  // Stops the start while the context is still being built, before a window could open on a start
  // page that the table cannot serve.
  if (!c.assets->find("/index.html"))
    throw std::runtime_error("the asset table has no /index.html");
  c.policy = content::PolicySettings::fromBuild();
  c.permissions = mainWindowPermissions();
  return c;
}

namespace {
// Shared between the starter and its thread. It lives on the starter's stack, which is sound
// because the starter joins the thread before returning.
struct ThreadTask {
  const char* name;
  const std::function<void()>* task;
  std::exception_ptr failure;
};

// An exception that left a thread function would end the process, so it is stored here and
// rethrown by the starter. Linux takes thread names of at most 15 characters; a longer one is
// refused and the thread simply goes unnamed.
void* runThreadTask(void* raw) {
  auto* t = static_cast<ThreadTask*>(raw);
  pthread_setname_np(pthread_self(), t->name);
  try {
    (*t->task)();
  } catch (...) {
    t->failure = std::current_exception();
  }
  return nullptr;
}
}  // namespace

// Runs `task` on a thread with a stack of 8 MiB (8 << 20 = 8388608 bytes) and blocks until it
// ends. False means that the task did not run at all; an exception thrown by the task comes out
// here, in the caller's thread.
bool runOnLargeStackThread(const char* name, const std::function<void()>& task) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  ThreadTask t{name, &task, nullptr};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, 8u << 20) == 0 &&
                       pthread_create(&thread, &attributes, &runThreadTask, &t) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  if (t.failure) std::rethrow_exception(t.failure);
  return true;
}

Builder& Builder::plugin(Plugin p) {
  // A facility registered again replaces the earlier one in its place (test builds
  // point the update facility at their own service and key this way).
  for (auto& existing : plugins_) {
    if (existing.name == p.name) {
      existing = std::move(p);
      return *this;
    }
  }
  plugins_.push_back(std::move(p));
  return *this;
}

Builder& Builder::content(ContentHook hook) {
  contentHook_ = std::move(hook);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_.push_back(std::move(step));
  return *this;
}

int Builder::run(AppContext context, Platform& platform) {
  // The shell's own facilities come first, then the registered ones in order.
  std::vector<Plugin> plugins{windowPlugin(), appPlugin()};
  // A registered facility named "window" or "app" does not displace the shell's own: it lands
  // behind it, and dispatch stops at the first match. The elements are moved out, so a builder
  // serves one run.
  for (auto& p : plugins_) plugins.push_back(std::move(p));
  App app(std::move(context), platform, std::move(plugins), contentHook_);
  platform.initialize();
  app.createMainWindow();
  // Steps may look up window "main", which exists by now, but no event has been dispatched by the
  // loop yet. A step that throws ends the run before the loop starts.
  for (const auto& step : setup_) step(app);
  return platform.runEventLoop();
}

// `bridge_` copies its permissions from `context_`, not from the moved-from parameter, so
// `context_` has to be declared before it in the class.
App::App(AppContext context, Platform& platform, std::vector<Plugin> plugins,
         ContentHook contentHook)
    : context_(std::move(context)),
      platform_(platform),
      bridge_(std::move(plugins), context_.permissions),
      contentHook_(std::move(contentHook)) {}

WebWindow* App::window(std::string_view label) {
  for (auto& [l, w] : windows_) {
    if (l == label) return w;
  }
  return nullptr;
}

// All callbacks are complete before the window is created, since createWindow receives the
// finished specification. The window is entered in `windows_` after that call, so a message
// arriving during creation would be answered "the window is gone".
WebWindow& App::createMainWindow() {
  WebContentSpec content;
  content.scheme = context_.scheme;
  content.startPath.assign(1, '/');  // assign: GCC 12 warns falsely (-Wrestrict) on = "/"
  content.serve = [table = context_.assets, policy = context_.policy](std::string_view path) {
    return content::serve(*table, path, policy);
  };
  content.bridgeName = "halvora";
  for (const auto& plugin : bridge_.plugins()) {
    for (const auto& script : plugin.scripts) content.documentStartScripts.push_back(script);
  }
  const std::string label = context_.mainWindow.label;
  content.onMessage = [this, label](std::string_view message, std::string_view pageUri,
                                    std::function<void(bool, std::string)> answer) {
    // The bridge is the app's own: a page of any other origin (one the view should never
    // show) is answered nothing but a refusal.
    if (!isAppPage(pageUri, context_.scheme))
      return answer(false, "host calls are answered only on " + appOrigin(context_.scheme));
    WebWindow* w = window(label);
    if (!w) return answer(false, "the window is gone");
    // Valid for the duration of the dispatch call. A handler that answers later must first copy
    // out what it needs, as the updater does.
    CommandContext c{platform_, *w, context_};
    bridge_.dispatch(message, c, [answer](BridgeResult r) {
      if (r.ok) {
        answer(true, r.value.dump());
      } else {
        answer(false, r.error);
      }
    });
  };
  // Closing slashes are stripped so that a source configured with or without them yields the same
  // origin.
  NavigationRules rules{context_.scheme, {}};
  for (std::string origin : context_.policy.checkoutFrameSources) {
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    rules.frameOrigins.push_back(std::move(origin));
  }
  content.allowNavigation = [this, rules = std::move(rules)](std::string_view uri, bool topLevel) {
    const NavigationVerdict verdict = decideNavigation(uri, rules, topLevel);
    // Handing over also returns false, so the view stays on its page; a failure to open the
    // address is dropped.
    if (verdict == NavigationVerdict::HandToSystem)
      platform_.openExternal(std::string(uri), [](std::optional<std::string>) {});
    return verdict == NavigationVerdict::Load;
  };
  content.allowDocument = [scheme = context_.scheme, service = context_.policy.serviceOrigin](
                              std::string_view uri, bool mayBeFrame) {
    return documentMayShow(uri, scheme, service, mayBeFrame);
  };
  const auto base = platform_.userDataDirectory(context_.identity.identifier);
  content.dataDirectory = base / "webview";
  content.cacheDirectory = platform_.userCacheDirectory(context_.identity.identifier) / "webview";
  // Runs last, so the hook can override anything set above and createWindow sees the result.
  if (contentHook_) contentHook_(content);
  WebWindow& w = platform_.createWindow(context_.mainWindow, content);
  windows_.emplace_back(label, &w);
  return w;
}

}  // namespace halvora::host
