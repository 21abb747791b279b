#include <gtest/gtest.h>

#include "halvora/host/app.hpp"
#include "halvora/host/facilities.hpp"

using namespace halvora::host;
using nlohmann::json;

namespace {

struct FakeWindow : WebWindow {
  std::vector<std::string> actions;
  bool maximized = false;
  std::string label() const override { return "main"; }
  std::string title() const override { return "Halvora — Dunmere"; }
  Size innerSize() const override { return {1280, 900}; }
  Size outerSize() const override { return {1280, 937}; }
  double scaleFactor() const override { return 1; }
  std::string theme() const override { return "light"; }
  bool isMaximized() const override { return maximized; }
  bool isMinimized() const override { return false; }
  bool isFullscreen() const override { return false; }
  bool isFocused() const override { return true; }
  bool isVisible() const override { return true; }
  bool isDecorated() const override { return true; }
  bool isResizable() const override { return true; }
  void toggleMaximize() override { maximized = !maximized; }
  void minimize() override { actions.push_back("minimize"); }
  void maximize() override { actions.push_back("maximize"); }
  void unmaximize() override { actions.push_back("unmaximize"); }
  void show() override { actions.push_back("show"); }
  void focus() override { actions.push_back("focus"); }
  void close() override { actions.push_back("close"); }
  std::string currentUri() const override { return "halvora://localhost/"; }
  void load(std::string_view) override { actions.push_back("load"); }
  void evaluate(std::string, std::function<void(bool, std::string)>) override {}
  void snapshot(std::filesystem::path, Completion) override {}
};

struct FakePlatform : Platform {
  std::vector<std::string> opened;
  std::vector<Notification> notified;
  std::optional<int> exitCode;
  std::optional<std::string> notifyError;
  void initialize() override {}
  WebWindow& createWindow(const WindowSpec&, const WebContentSpec&) override {
    throw PlatformError("unused");
  }
  int runEventLoop() override { return 0; }
  void exit(int code) override { exitCode = code; }
  void schedule(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  void openExternal(const std::string& uri, Completion done) override {
    opened.push_back(uri);
    done(std::nullopt);
  }
  void notify(const Notification& n, Completion done) override {
    notified.push_back(n);
    done(notifyError);
  }
  void createTray(const TraySpec&) override {}
  std::filesystem::path userDataDirectory(std::string_view) const override { return "/tmp"; }
  std::filesystem::path userCacheDirectory(std::string_view) const override { return "/tmp"; }
};

// The update endpoint as the test sets it; the check runs at once, on this thread.
struct FakeUpdateEndpoint {
  std::string lastUrl;
  long status = 204;
  std::string body;
  bool unreachable = false;
};
FakeUpdateEndpoint updateEndpoint;

UpdateCheckIo fakeUpdateIo() {
  return {[](const std::string& url) {
            updateEndpoint.lastUrl = url;
            if (updateEndpoint.unreachable) throw std::runtime_error("unreachable");
            return std::pair{updateEndpoint.status, updateEndpoint.body};
          },
          [](std::function<void()> work) { work(); }};
}

class BridgeTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  FakeWindow window;
  AppContext app;
  Bridge bridge{{windowPlugin(), appPlugin(), openerPlugin(), notificationPlugin(), updaterPlugin(fakeUpdateIo()),
                 processPlugin()},
                mainWindowPermissions()};

  BridgeResult call(const std::string& message) {
    CommandContext c{platform, window, app};
    std::optional<BridgeResult> result;
    bridge.dispatch(message, c, [&](BridgeResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value()) << "no answer to " << message;
    return result.value_or(BridgeResult::failure("no answer"));
  }
  BridgeResult call(const std::string& facility, const std::string& command,
                    json args = json::object()) {
    return call(json{{"facility", facility}, {"command", command}, {"args", args}}.dump());
  }
};

TEST_F(BridgeTest, RefusesEverythingOutsideThePermissionSet) {
  const std::vector<std::pair<std::string, std::string>> refused{
      {"window", "minimize"}, {"window", "maximize"},       {"window", "unmaximize"},
      {"window", "close"},    {"window", "start_dragging"}, {"window", "set_title"},
      {"process", "exit"},    {"process", "restart"},       {"opener", "reveal_item_in_dir"},
      {"fs", "read_file"},    {"shell", "execute"},         {"", ""},
  };
  for (const auto& [facility, command] : refused) {
    const auto r = call(facility, command, {{"code", 3}});
    EXPECT_FALSE(r.ok) << facility << "." << command;
    EXPECT_NE(r.error.find("not allowed"), std::string::npos) << r.error;
  }
  EXPECT_TRUE(window.actions.empty());
  EXPECT_FALSE(platform.exitCode.has_value());
}

TEST_F(BridgeTest, RefusesMalformedCalls) {
  for (const std::string message : {"", "not json", "[]", "null", R"({"facility":"window"})",
                                    R"({"facility":1,"command":"title"})",
                                    R"({"facility":"window","command":"title","args":[1]})",
                                    R"({"facility":"window","command":"title","args":"x"})"}) {
    const auto r = call(message);
    EXPECT_FALSE(r.ok) << message;
    EXPECT_EQ(r.error, "malformed host call") << message;
  }
}

TEST_F(BridgeTest, AnswersGrantedQueries) {
  const std::vector<std::tuple<std::string, std::string, json>> answers{
      {"window", "title", "Halvora — Dunmere"},
      {"window", "inner_size", json{{"width", 1280}, {"height", 900}}},
      {"window", "theme", "light"},
      {"window", "is_maximized", false},
      {"app", "version", "1.0.0"},
      {"app", "identifier", "com.dunmere.halvora"},
      {"notification", "is_permission_granted", true},
      {"notification", "get_active", json::array()},
  };
  for (const auto& [facility, command, expected] : answers) {
    const auto r = call(facility, command);
    ASSERT_TRUE(r.ok) << facility << "." << command << ": " << r.error;
    EXPECT_EQ(r.value, expected) << facility << "." << command;
  }
  // Args may be left out.
  EXPECT_TRUE(call(R"({"facility":"window","command":"title"})").ok);
  EXPECT_TRUE(call("window", "internal_toggle_maximize").ok);
  EXPECT_TRUE(window.maximized);
}

TEST_F(BridgeTest, OpenerHandsOnlyAllowedAddressesToTheSystem) {
  EXPECT_TRUE(call("opener", "open", {{"url", "https://example.com/help"}}).ok);
  EXPECT_TRUE(call("opener", "open", {{"url", "mailto:care@example.com"}}).ok);
  for (const json& url :
       {json("file:///etc/passwd"), json("javascript:alert(1)"), json(42), json(nullptr)}) {
    EXPECT_FALSE(call("opener", "open", {{"url", url}}).ok) << url;
  }
  EXPECT_FALSE(call("opener", "open").ok);
  EXPECT_EQ(platform.opened,
            (std::vector<std::string>{"https://example.com/help", "mailto:care@example.com"}));
}

TEST_F(BridgeTest, NotificationsGoToTheSystemAndItsFailureReachesThePage) {
  EXPECT_TRUE(
      call("notification", "notify", {{"title", "Token 12"}, {"body", "Please come in"}}).ok);
  ASSERT_EQ(platform.notified.size(), 1u);
  EXPECT_EQ(platform.notified[0].title, "Token 12");
  EXPECT_EQ(platform.notified[0].body, "Please come in");

  EXPECT_FALSE(call("notification", "notify", {{"body", "no title"}}).ok);
  platform.notifyError = "The name org.freedesktop.Notifications was not provided";
  const auto r = call("notification", "notify", {{"title", "x"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, *platform.notifyError);
}

TEST_F(BridgeTest, UpdateCheckAsksTheEndpointForThisProgramAndOffersOnlyNewerReleases) {
  updateEndpoint = {};
  auto r = call("updater", "check");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(updateEndpoint.lastUrl, HALVORA_UPDATE_BASE_URL_FOR_TESTS "/desktop/update/linux/x86_64/1.0.0");

  updateEndpoint.status = 200;
  updateEndpoint.body =
      R"({"version":"1.2.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z","platforms":{"linux-x86_64":{"url":"https://u/p","signature":"c2ln"}}})";
  r = call("updater", "check");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (json{{"version", "1.2.0"}, {"date", "2026-12-01T10:00:00Z"}, {"notes", "Fixes"}}));

  updateEndpoint.body = R"({"version":"1.0.0","url":"https://u/p","signature":"c2ln"})";
  r = call("updater", "check");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, nullptr);

  for (auto broken : {FakeUpdateEndpoint{{}, 500, "", false}, FakeUpdateEndpoint{{}, 200, "<html>", false},
                      FakeUpdateEndpoint{{}, 200, "", true}}) {
    updateEndpoint = broken;
    EXPECT_FALSE(call("updater", "check").ok) << broken.status << " " << broken.body;
  }
}

TEST_F(BridgeTest, UpdateCommandsAreRegisteredAndAnswer) {
  for (const char* command : {"download", "install", "download_and_install"}) {
    const auto r = call("updater", command);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no update available");
  }
}

}  // namespace
