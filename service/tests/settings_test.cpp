#include "settings.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace halvora::service;

namespace {
SettingsResult parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  return parseSettings(args, [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}
}  // namespace

TEST(Settings, DefaultsFlagsAndEnvironment) {
  auto d = parse({});
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.settings.address, "127.0.0.1");
  EXPECT_EQ(d.settings.port, 5080);
  EXPECT_EQ(d.settings.tokenLifetime, 900);
  EXPECT_EQ(d.settings.timeZone, "Asia/Kolkata");
  EXPECT_EQ(d.settings.demoPassword, "Demo@1234");
  EXPECT_FALSE(d.settings.seedDemo);

  auto s = parse({"--port", "6000", "--token-lifetime=150", "--seed-demo", "--web-origins",
                  "http://a.test, http://b.test,", "--data-dir", "/tmp/x"},
                 {{"HALVORA_PORT", "7000"}, {"HALVORA_TIME_ZONE", "Asia/Dubai"}});
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.settings.port, 6000) << "the flag wins over the environment";
  EXPECT_EQ(s.settings.tokenLifetime, 150);
  EXPECT_TRUE(s.settings.seedDemo);
  EXPECT_EQ(s.settings.timeZone, "Asia/Dubai");
  EXPECT_EQ(s.settings.webOrigins, (std::vector<std::string>{"http://a.test", "http://b.test"}));
  EXPECT_EQ(s.settings.dataDir, "/tmp/x");

  auto speech =
      parse({}, {{"HALVORA_SPEECH_KEY", "k1"}, {"HALVORA_SPEECH_REGION", "centralindia"}});
  ASSERT_EQ(speech.error, "");
  EXPECT_EQ(speech.settings.speechKey, "k1");
  EXPECT_EQ(speech.settings.speechRegion, "centralindia");
  EXPECT_FALSE(parse({}, {{"HALVORA_SPEECH_KEY", ""}}).settings.speechKey) << "empty is unset";

  EXPECT_FALSE(parse({"--no-seed-demo"}, {{"HALVORA_SEED_DEMO", "1"}}).settings.seedDemo);
  EXPECT_TRUE(parse({}, {{"HALVORA_SEED_DEMO", "true"}}).settings.seedDemo);
}

TEST(Settings, BadInputIsAnError) {
  std::vector<std::vector<std::string>> bad = {
      {"--port", "http"},
      {"--port", "70000"},
      {"--port"},
      {"--nonsense"},
      {"stray"},
      {"--token-lifetime", "-5"},
      {"--secret", "short"},
      {"--operator-email", "op@x.in"},
      {"--operator-email", "op@x.in", "--operator-password", "short"},
      {"--seed-demo=maybe"},
      {"--no-port"},
      {"--speech-key", "k"},
      {"--speech-key", "k", "--speech-region", "evil.example/x?"},
      {"--speech-token-url", "file:///etc/passwd"},
  };
  for (const auto& args : bad) EXPECT_NE(parse(args).error, "") << args[0];
  EXPECT_NE(parse({}, {{"HALVORA_SEED_DEMO", "perhaps"}}).error, "");
  EXPECT_TRUE(parse({"--help"}).help);
}
