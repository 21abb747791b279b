/*
 * Checks how flags, environment variables and defaults combine into one settings result, and which
 * combinations are refused. The tests go through the parse helper, which feeds parseSettings a map
 * in place of the process environment, so the outcome does not depend on the machine. A refusal
 * shows as a non-empty error string beside the settings, not as an exception.
 */
#include "settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace halvora::service;

namespace {
SettingsResult parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  // A missing name gives nullopt, while a variable that is set but empty gives an empty string, so
  // parseSettings itself has to treat the two alike.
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

  // Flags are given both as two arguments and with an equals sign. The port is set twice, 6000 by
  // flag and 7000 by environment, while the time zone comes from the environment alone. The
  // origins have a space after the comma and a trailing comma, yet yield just two entries.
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

  // The no- form of a switch beats the environment just as the plain flag does.
  EXPECT_FALSE(parse({"--no-seed-demo"}, {{"HALVORA_SEED_DEMO", "1"}}).settings.seedDemo);
  EXPECT_TRUE(parse({}, {{"HALVORA_SEED_DEMO", "true"}}).settings.seedDemo);
}

TEST(Settings, BadInputIsAnError) {
  // Some rows fail on a single value, such as a port above 65535; others fail because something is
  // missing beside it: an operator email needs a password, and a speech key needs a region.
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
  // args[0] names the failing row, so no row may be empty.
  for (const auto& args : bad) EXPECT_NE(parse(args).error, "") << args[0];
  EXPECT_NE(parse({}, {{"HALVORA_SEED_DEMO", "perhaps"}}).error, "");
  EXPECT_TRUE(parse({"--help"}).help);
}

// Switches that make the service unsafe on a network: each row is a command line and whether it
// must be refused.
TEST(Settings, DevelopmentSwitchesOnlyOnLoopback) {
  struct Case {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
      {{"--test-hooks"}, false},
      {{"--test-hooks", "--address", "127.0.0.1"}, false},
      {{"--seed-demo", "--address", "::1"}, false},
      {{"--seed-demo", "--address", "localhost"}, false},
      {{"--test-hooks", "--address", "0.0.0.0"}, true},
      {{"--test-hooks", "--address", "192.168.1.20"}, true},
      {{"--seed-demo", "--address", "0.0.0.0"}, true},
      {{"--seed-demo", "--address", "127.evil.example"}, true},
      {{"--address", "0.0.0.0"}, false},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(!r.error.empty(), c.refused) << line << r.error;
  }
  EXPECT_FALSE(parse({}, {{"HALVORA_TEST_HOOKS", "1"}}).settings.testHooks)
      << "the environment cannot switch the test hooks on";
  // The help text must not offer a variable that has no effect.
  EXPECT_EQ(usage().find("HALVORA_TEST_HOOKS"), std::string::npos);
}

TEST(Settings, SecretsMayComeFromFiles) {
  auto dir = std::filesystem::temp_directory_path() / "halvora-settings-secret-test";
  std::filesystem::create_directories(dir);
  {
    // Each file ends in a newline that must not become part of the value. The unnamed streams are
    // destroyed at the end of their statements, which flushes and closes the files before parse
    // reads them.
    std::ofstream(dir / "secret") << "a-signing-secret-from-a-file-0123\n";
    std::ofstream(dir / "operator") << "Operator@123\n";
  }
  auto r = parse({"--secret-file", (dir / "secret").string(), "--operator-email", "op@x.in",
                  "--operator-password-file", (dir / "operator").string()});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.settings.secret, "a-signing-secret-from-a-file-0123");
  EXPECT_EQ(r.settings.operatorPassword, "Operator@123");
  // A secret file that cannot be read is an error, not an unset secret.
  EXPECT_NE(parse({"--secret-file", (dir / "missing").string()}).error, "");
  std::filesystem::remove_all(dir);
}
