/*
 * Drives the tray entry without a desktop. ShellPlatform keeps the TraySpec that setUpTray hands
 * it, and the tests call that spec's callbacks as the shell would. What the callbacks do to the
 * window lands in one log shared by platform and windows, and a request to quit lands in exitCode.
 * The main window has to exist before a menu choice can show it.
 */
#include "halvora/host/tray.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stub_window.hpp"

using namespace halvora::host;

namespace {

// A window that records what is asked of it and follows its own minimized and focused state.
// minimize leaves no log entry, so a test can prepare a minimized window without disturbing the
// expected log.
struct ShellWindow : stubs::StubWindow {
  explicit ShellWindow(std::vector<std::string>& log) : log(log) {}
  // Refers to the log of the platform that made the window, which therefore has to outlive it.
  std::vector<std::string>& log;
  bool minimized = false;
  bool focused = false;
  bool refuseFocus = false;
  bool isMinimized() const override { return minimized; }
  bool isFocused() const override { return focused; }
  void minimize() override { minimized = true, focused = false; }
  void show() override {
    log.push_back("show");
    minimized = false;
  }
  // Logs before it may throw, so a refused focus request still shows up as an attempt.
  void focus() override {
    log.push_back("focus");
    if (refuseFocus) throw PlatformError("the window manager refused");
    focused = true;
  }
  void close() override { log.push_back("close"); }
};

// A platform that works at once and in memory: scheduled tasks run inside schedule whatever their
// delay, and exit just stores the code. Tests therefore need no running event loop.
struct ShellPlatform : Platform {
  std::vector<std::string> log;
  // Held by pointer so that references given out by createWindow stay valid when the vector grows.
  // Declared after log, so the windows are destroyed before the log they refer to.
  std::vector<std::unique_ptr<ShellWindow>> windows;
  std::optional<TraySpec> tray;
  std::optional<int> exitCode;
  bool refuseTray = false;
  void initialize() override {}
  WebWindow& createWindow(const WindowSpec&, const WebContentSpec&) override {
    windows.push_back(std::make_unique<ShellWindow>(log));
    return *windows.back();
  }
  int runEventLoop() override { return exitCode.value_or(0); }
  void exit(int code) override { exitCode = code; }
  void schedule(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  void openExternal(const std::string&, Completion done) override { done(std::nullopt); }
  void notify(const Notification&, Completion done) override { done(std::nullopt); }
  void createTray(const TraySpec& desc) override {
    if (refuseTray) throw PlatformError("no notification area");
    // Copied, so that the callbacks can be called after createTray has returned.
    tray = desc;
  }
  std::filesystem::path userDataDirectory(std::string_view) const override { return "/tmp"; }
  std::filesystem::path userCacheDirectory(std::string_view) const override { return "/tmp"; }
};

AppContext mainOnly() {
  AppContext c;
  c.mainWindow.label = "main";
  return c;
}

class TrayTest : public ::testing::Test {
 protected:
  // Declared before app, which is constructed with a reference to it.
  ShellPlatform platform;
  App app{mainOnly(), platform, {}};

  // Clears the log last, so that it holds only what happens after start-up.
  ShellWindow& openMain() {
    app.createMainWindow();
    setUpTray(app);
    platform.log.clear();
    return *platform.windows.back();
  }
};

TEST_F(TrayTest, TheEntryOffersShowThenQuitUnderTheProgramsName) {
  openMain();
  ASSERT_TRUE(platform.tray);
  ASSERT_EQ(platform.tray->menu.size(), 2u);
  EXPECT_EQ(platform.tray->menu[0].id, "show");
  EXPECT_EQ(platform.tray->menu[0].text, "Show Window");
  EXPECT_EQ(platform.tray->menu[1].id, "quit");
  EXPECT_EQ(platform.tray->menu[1].text, "Quit Halvora");
  EXPECT_EQ(platform.tray->tooltip, "Halvora — Dunmere");
}

TEST_F(TrayTest, ShowWindowRestoresAMinimizedWindowAndFocusesIt) {
  ShellWindow& w = openMain();
  w.minimize();
  platform.tray->onMenu("show");
  EXPECT_EQ(platform.log, (std::vector<std::string>{"show", "focus"}));
  EXPECT_FALSE(w.isMinimized());
  EXPECT_TRUE(w.isFocused());
  EXPECT_FALSE(platform.exitCode);
}

TEST_F(TrayTest, AWindowThatRefusesTheFocusIsStillShownAndNothingEscapes) {
  ShellWindow& w = openMain();
  w.refuseFocus = true;
  EXPECT_NO_THROW(platform.tray->onMenu("show"));
  EXPECT_EQ(platform.log, (std::vector<std::string>{"show", "focus"}));
}

TEST_F(TrayTest, QuitEndsTheProgramWithCodeZero) {
  openMain();
  platform.tray->onMenu("quit");
  // An optional without a value does not equal 0, so this also fails when exit was not called.
  EXPECT_EQ(platform.exitCode, 0);
}

TEST_F(TrayTest, TrayEventsShowTheWindowOnlyOnDoubleClickOrActivation) {
  const struct {
    TrayEvent event;
    bool shows;
  } cases[] = {
      {TrayEvent::DoubleClick, true}, {TrayEvent::Activate, true}, {TrayEvent::Click, false},
      {TrayEvent::Enter, false},      {TrayEvent::Move, false},    {TrayEvent::Leave, false},
  };
  openMain();
  for (const auto& c : cases) {
    platform.log.clear();
    platform.tray->onTray(c.event);
    EXPECT_EQ(!platform.log.empty(), c.shows) << static_cast<int>(c.event);
  }
  EXPECT_FALSE(platform.exitCode);
}

// The second app gets a tray but no window, so "show" and a double click find nothing to act on.
TEST_F(TrayTest, UnknownItemsAndAMissingWindowDoNothing) {
  ShellPlatform bare;
  App noWindow{mainOnly(), bare, {}};
  setUpTray(noWindow);
  ASSERT_TRUE(bare.tray);
  EXPECT_NO_THROW(bare.tray->onMenu("show"));
  EXPECT_NO_THROW(bare.tray->onTray(TrayEvent::DoubleClick));
  bare.tray->onMenu("settings");
  EXPECT_TRUE(bare.log.empty());
  EXPECT_FALSE(bare.exitCode);
}

// setUpTray runs here as a Builder setup step, and its PlatformError has to reach the caller of
// run.
TEST_F(TrayTest, AShellWithoutATrayStopsStartUp) {
  platform.refuseTray = true;
  Builder builder;
  builder.setup(setUpTray);
  EXPECT_THROW(builder.run(mainOnly(), platform), PlatformError);
}

}  // namespace
