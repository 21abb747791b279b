#include "halvora/host/app.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

using namespace halvora::host;

namespace {

TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  bool otherThread = false;
  const pthread_t caller = pthread_self();
  ASSERT_TRUE(runOnLargeStackThread("halvora-context", [&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    otherThread = !pthread_equal(caller, pthread_self());
  }));
  EXPECT_GE(stack, 8u << 20);
  EXPECT_STREQ(name, "halvora-context");
  EXPECT_TRUE(otherThread);
}

TEST(ContextThread, AFailureInsideReachesTheCaller) {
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

}  // namespace
