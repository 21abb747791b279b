/*
 * Checks how the host gets going: work run on a separate large-stack thread, the default
 * application context, and what the main window is created with. ContentPlatform plays the
 * desktop: App::createMainWindow hands it the web content settings, it keeps them, and the tests
 * then call the stored callbacks directly, as a window would. The fake completes its work at once
 * on the calling thread, so results can be examined right after a call.
 */
#include "halvora/host/app.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "halvora/host/facilities.hpp"
#include "stub_window.hpp"

using namespace halvora::host;

namespace {

TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  bool otherThread = false;
  const pthread_t caller = pthread_self();
  ASSERT_TRUE(runOnLargeStackThread("halvora-context", [&] {
    pthread_attr_t attributes;
    // A failing ASSERT here leaves just the lambda, not the test; stack then stays 0 and the size
    // check below fails as well. The captured locals are read after the call, so it must not
    // return before the work is done.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    otherThread = !pthread_equal(caller, pthread_self());
  }));
  EXPECT_GE(stack, 8u << 20);
  // Linux limits a thread name to 15 characters plus the terminating null. This name has exactly
  // 15, so a longer one could not be set.
  EXPECT_STREQ(name, "halvora-context");
  EXPECT_TRUE(otherThread);
}

TEST(ContextThread, AFailureInsideReachesTheCaller) {
  // An exception that escapes a thread's own function ends the process, so it has to be caught
  // there and thrown again on the calling thread.
  EXPECT_THROW(
      runOnLargeStackThread("halvora-context", [] { throw std::runtime_error("no table"); }),
      std::runtime_error);
}

TEST(ContextThread, TheDefaultContextHasWindowMainAndThePage) {
  AppContext context;
  ASSERT_TRUE(runOnLargeStackThread("halvora-context", [&] { context = buildDefaultContext(); }));
  EXPECT_EQ(context.mainWindow.label, "main");
  EXPECT_EQ(context.mainWindow.title, "Halvora — Dunmere");
  EXPECT_EQ(context.mainWindow.innerSize.width, 1280);
  EXPECT_EQ(context.mainWindow.minInnerSize.height, 600);
  ASSERT_NE(context.assets, nullptr);
  EXPECT_NE(context.assets->find("/index.html"), nullptr);
  EXPECT_FALSE(context.permissions.allows("process", "exit"));
}

// Keeps the web content window "main" is created with.
struct ContentPlatform : Platform {
  WebContentSpec content;
  stubs::StubWindow window;
  std::vector<std::string> opened;
  void initialize() override {}
  // The returned reference points into this object, so the tests declare the platform before the
  // App and it is destroyed after it.
  WebWindow& createWindow(const WindowSpec&, const WebContentSpec& c) override {
    content = c;
    return window;
  }
  int runEventLoop() override { return 0; }
  void exit(int) override {}
  // Runs the task straight away and ignores the delay, so nothing is left waiting when a test
  // ends.
  void schedule(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  void openExternal(const std::string& uri, Completion done) override {
    opened.push_back(uri);
    done(std::nullopt);
  }
  void notify(const Notification&, Completion done) override { done(std::nullopt); }
  void createTray(const TraySpec&) override {}
  std::filesystem::path userDataDirectory(std::string_view) const override { return "/tmp"; }
  std::filesystem::path userCacheDirectory(std::string_view) const override { return "/tmp"; }
};

AppContext testContext() {
  AppContext context;
  context.identity.version = "1.0.0";
  context.mainWindow.label = "main";
  context.permissions = mainWindowPermissions();
  context.policy.checkoutFrameSources = {"https://api.razorpay.com/"};
  return context;
}

TEST(MainWindow, TheBridgeAnswersOnlyPagesOfTheAppsOrigin) {
  ContentPlatform platform;
  App app(testContext(), platform, {appPlugin()});
  app.createMainWindow();
  ASSERT_TRUE(platform.content.onMessage);
  const std::pair<const char*, bool> pages[] = {
      {"halvora://localhost/login", true},
      {"halvora://localhost/", true},
      {"http://127.0.0.1:5080/login", false},  // the same front end, served from elsewhere
      {"https://evil.example/", false},
      {"halvora://localhost.evil.example/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [page, answered] : pages) {
    std::optional<std::pair<bool, std::string>> answer;
    // The message is the same for each page, so the page address alone decides between an answer
    // and a refusal.
    platform.content.onMessage(R"({"facility":"app","command":"name"})", page,
                               [&](bool ok, std::string value) { answer.emplace(ok, value); });
    ASSERT_TRUE(answer) << page;
    EXPECT_EQ(answer->first, answered) << page << ": " << answer->second;
    if (answered) {
      // The value is JSON text, so a string arrives with its quotes.
      EXPECT_EQ(answer->second, "\"Halvora\"") << page;
    } else {
      EXPECT_NE(answer->second.find("only on halvora://localhost"), std::string::npos);
    }
  }
}

TEST(MainWindow, NavigationsThatLeaveTheAppAreNotPerformedAndWebAddressesGoToTheSystem) {
  ContentPlatform platform;
  App app(testContext(), platform, {});
  app.createMainWindow();
  ASSERT_TRUE(platform.content.allowNavigation);
  auto& allow = platform.content.allowNavigation;
  EXPECT_TRUE(allow("halvora://localhost/doctor/dashboard", false));
  EXPECT_TRUE(allow("halvora://localhost/login", true));
  EXPECT_FALSE(allow("https://example.com/help", false));
  EXPECT_FALSE(allow("mailto:clinic@example.com", true));
  EXPECT_FALSE(allow("file:///etc/passwd", false));
  EXPECT_FALSE(allow("javascript:alert(1)", true));
  // The checkout's frames (configured with a trailing slash) load in place.
  EXPECT_TRUE(allow("https://api.razorpay.com/v1/checkout", false));
  // Comparing the whole list also shows that the file, javascript and checkout addresses were not
  // handed to the system.
  EXPECT_EQ(platform.opened,
            (std::vector<std::string>{"https://example.com/help", "mailto:clinic@example.com"}));
}

TEST(MainWindow, PageScriptsAndBridgeNameGoToTheWindow) {
  ContentPlatform platform;
  App app(testContext(), platform, {openerPlugin()});
  app.createMainWindow();
  EXPECT_EQ(platform.content.scheme, "halvora");
  EXPECT_EQ(platform.content.bridgeName, "halvora");
  EXPECT_EQ(platform.content.documentStartScripts.size(), 1u);
}

}  // namespace
