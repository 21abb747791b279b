/*
 * Tests the calls a page makes to the host, from the JSON message to the answer, and the updater
 * that replaces the running program. BridgeTest sends messages through a Bridge with the main
 * window's permissions and reads what the fake platform and window recorded. UpdateInstall calls
 * the updater's commands directly, with a real file in a temporary folder and signed packages made
 * on the spot. Both run background work inline, so an answer is there when the call returns; the
 * last test queues that work instead, to look at the time in between.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "elf_fixture.hpp"
#include "halvora/host/app.hpp"
#include "halvora/host/facilities.hpp"
#include "halvora/host/update.hpp"
#include "minisign_signer.hpp"
#include "stub_window.hpp"

using namespace halvora::host;
using nlohmann::json;

namespace {

// Records most window commands by name, so that a test can show that a refused command had no
// effect. toggleMaximize is the exception: it flips the flag that isMaximized reports and leaves
// no entry in actions.
struct FakeWindow : stubs::StubWindow {
  std::vector<std::string> actions;
  bool maximized = false;
  bool isMaximized() const override { return maximized; }
  void toggleMaximize() override { maximized = !maximized; }
  void minimize() override { actions.push_back("minimize"); }
  void maximize() override { actions.push_back("maximize"); }
  void unmaximize() override { actions.push_back("unmaximize"); }
  void show() override { actions.push_back("show"); }
  void focus() override { actions.push_back("focus"); }
  void close() override { actions.push_back("close"); }
  void load(std::string_view) override { actions.push_back("load"); }
};

struct FakePlatform : Platform {
  std::vector<std::string> opened;
  std::vector<Notification> notified;
  // Empty until exit is called, which keeps an exit with code 0 apart from no exit.
  std::optional<int> exitCode;
  // The error that notify hands to its completion; empty means success. The notification is
  // recorded in both cases.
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
// Shared by the whole program run, not reset by the fixture, so a test that depends on it assigns
// a fresh value first.
FakeUpdateEndpoint updateEndpoint;

UpdateIo fakeUpdateIo() {
  UpdateIo io;
  // Reads the global at the time of the call, so a test can change the endpoint's reply after the
  // bridge has been built.
  io.fetch = [](const std::string& url) {
    updateEndpoint.lastUrl = url;
    if (updateEndpoint.unreachable) throw std::runtime_error("unreachable");
    return std::pair{updateEndpoint.status, updateEndpoint.body};
  };
  // Running the work inline lets BridgeTest::call find its answer as soon as dispatch returns.
  io.background = [](std::function<void()> work) { work(); };
  io.canReplace = [](const std::filesystem::path&) { return true; };  // a user's own folder
  return io;
}

AppContext contextOfVersion(std::string version) {
  AppContext c;
  c.identity.version = std::move(version);
  return c;
}

const std::string kBaseUrl = "http://127.0.0.1:5080/api";

class BridgeTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  FakeWindow window;
  AppContext app = contextOfVersion("1.0.0");
  Bridge bridge{{windowPlugin(), appPlugin(), openerPlugin(), notificationPlugin(),
                 updaterPlugin({kBaseUrl, ""}, fakeUpdateIo()), processPlugin()},
                mainWindowPermissions()};

  BridgeResult call(const std::string& message) {
    CommandContext c{platform, window, app};
    std::optional<BridgeResult> result;
    bridge.dispatch(message, c, [&](BridgeResult r) { result = std::move(r); });
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The fallback
    // failure lets the test go on without reading an empty optional.
    EXPECT_TRUE(result.has_value()) << "no answer to " << message;
    return result.value_or(BridgeResult::failure("no answer"));
  }
  BridgeResult call(const std::string& facility, const std::string& command,
                    json args = json::object()) {
    return call(json{{"facility", facility}, {"command", command}, {"args", args}}.dump());
  }
};

TEST_F(BridgeTest, RefusesEverythingOutsideThePermissionSet) {
  // The fs and shell facilities and the empty names belong to no plugin given to the bridge, yet
  // they must get the same refusal as known commands that were not granted.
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
  // The answers alone would not show that the commands stayed unrun; the empty record and the
  // unset exit code do.
  EXPECT_TRUE(window.actions.empty());
  EXPECT_FALSE(platform.exitCode.has_value());
}

TEST_F(BridgeTest, RefusesMalformedCalls) {
  // Covers text that is no JSON, JSON that is no object, a missing command, a facility that is no
  // string, and args that are an array or a string. They share one exact error text.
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
  // Comes after the table, whose is_maximized row expects false; the toggle changes the window for
  // the rest of the test.
  EXPECT_TRUE(window.maximized);
}

TEST_F(BridgeTest, OpenerHandsOnlyAllowedAddressesToTheSystem) {
  EXPECT_TRUE(call("opener", "open", {{"url", "https://example.com/help"}}).ok);
  EXPECT_TRUE(call("opener", "open", {{"url", "mailto:care@example.com"}}).ok);
  // A refusal can rest on the scheme or on the type: a number or null must give a failed answer,
  // not an exception that escapes the bridge.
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
  // The page gets the platform's own text unchanged, so the comparison is for equality and not for
  // a part of it.
  platform.notifyError = "The name org.freedesktop.Notifications was not provided";
  const auto r = call("notification", "notify", {{"title", "x"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, *platform.notifyError);
}

TEST_F(BridgeTest, UpdateCheckAsksTheEndpointForThisProgramAndOffersOnlyNewerReleases) {
  updateEndpoint = {};
  auto r = call("updater", "check");
  ASSERT_TRUE(r.ok) << r.error;
  // Status 204 means that there is no release: the call succeeds with JSON null. A page can thus
  // tell "nothing new" from a failed check.
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(updateEndpoint.lastUrl, kBaseUrl + "/desktop/update/linux/x86_64/1.0.0");

  updateEndpoint.status = 200;
  // Here the package address and signature sit under a platform key; the next body has them at the
  // top level. Both forms have to be understood.
  updateEndpoint.body =
      R"({"version":"1.2.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z","platforms":{"linux-x86_64":{"url":"https://u/p","signature":"c2ln"}}})";
  r = call("updater", "check");
  ASSERT_TRUE(r.ok) << r.error;
  // The page sees pub_date renamed to date, and neither the package address nor the signature.
  // managed is false because the fake canReplace says yes.
  EXPECT_EQ(r.value, (json{{"version", "1.2.0"},
                           {"date", "2026-12-01T10:00:00Z"},
                           {"notes", "Fixes"},
                           {"managed", false}}));

  // Offers the version that is already running. Equal is not newer, so the answer is null again.
  updateEndpoint.body = R"({"version":"1.0.0","url":"https://u/p","signature":"c2ln"})";
  r = call("updater", "check");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, nullptr);

  // A server error, a body that is no JSON and a failed connection. Unlike 204 these must fail, or
  // the page would take a broken endpoint for being up to date.
  for (auto broken :
       {FakeUpdateEndpoint{{}, 500, "", false}, FakeUpdateEndpoint{{}, 200, "<html>", false},
        FakeUpdateEndpoint{{}, 200, "", true}}) {
    updateEndpoint = broken;
    EXPECT_FALSE(call("updater", "check").ok) << broken.status << " " << broken.body;
  }
}

TEST_F(BridgeTest, TheSeparateDownloadAndInstallStepsAnswerWithAnError) {
  for (const char* command : {"download", "install"}) {
    const auto r = call("updater", command);
    EXPECT_FALSE(r.ok) << command;
  }
}

// download_and_install with the endpoint, the download, the program file and its start faked.
class UpdateInstall : public ::testing::Test {
 public:
  test_support::Signer signer;
  // The length of 13 is given because the text holds a null byte: 11 letters and spaces, the null
  // and 0x7f. Without it the string would stop at 11. With the 64-byte header the package has 77
  // bytes, and a copy that treats them as text would show.
  std::string package = test_support::elfProgram({}, std::string("new program\0\x7f", 13));
  std::filesystem::path folder;
  std::filesystem::path program;
  long status = 200;
  std::string releaseBody;
  std::function<std::string(const std::string&)> download = [this](const std::string&) {
    return package;
  };
  std::vector<std::string> downloaded;
  std::vector<std::filesystem::path> started;
  std::optional<std::string> startFailure;
  bool programWritable = true;  // whether this user may replace the program file
  // What the new program file prints for --version, or throws.
  std::function<std::string()> reportedVersion = [] { return "halvora 1.2.0\n"; };
  std::vector<std::string> askedBytes;  // the file's bytes when it was asked
  FakePlatform platform;
  FakeWindow window;
  AppContext app = contextOfVersion("1.0.0");

  void SetUp() override {
    // mkdtemp writes the folder's final name over the X characters, so it needs a buffer of its
    // own that it may change.
    std::string name = (std::filesystem::temp_directory_path() / "halvora-update-XXXXXX").string();
    folder = ::mkdtemp(name.data());
    program = folder / "halvora";
    std::ofstream(program) << "old program";
    describe("1.2.0", signedAs(package, "1.2.0"));
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Sets the endpoint's reply for one release. The signature is passed in separately, so a test
  // can pair a version with a signature that does not fit it.
  void describe(const std::string& version, const std::string& signatureFile) {
    releaseBody = json{{"version", version},
                       {"pub_date", "2026-12-01T10:00:00Z"},
                       {"url", "http://127.0.0.1:5080/api/desktop/packages/halvora-" + version},
                       {"signature", test_support::base64(signatureFile)}}
                      .dump();
  }

  // The signature file as the release script makes it: minisign's trusted comment names the
  // package file "halvora-<version>-linux-<arch>".
  std::string signedAs(const std::string& bytes, const std::string& version,
                       std::string arch = std::string(updateArchitecture())) const {
    return signer.sign(
        bytes, true,
        "timestamp:1765800000\tfile:halvora-" + version + "-linux-" + arch + "\thashed");
  }

  // The functions capture the fixture and read its fields when called, so status, package or
  // reportedVersion may change after the plugin is built. The plugin must not be used once the
  // fixture is gone.
  Plugin plugin(std::string key) {
    UpdateIo io;
    io.askVersion = [this](const std::filesystem::path& staged) {
      std::ifstream in(staged, std::ios::binary);
      // Keeps the staged file's content before answering, which shows that the file was complete
      // when its version was asked.
      askedBytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return reportedVersion();
    };
    io.fetch = [this](const std::string&) { return std::pair{status, releaseBody}; };
    io.download = [this](const std::string& url) {
      // Recorded before the download runs, so an attempt that throws counts as well.
      downloaded.push_back(url);
      return download(url);
    };
    io.background = [](std::function<void()> work) { work(); };
    io.programFile = [this] { return program; };
    io.canReplace = [this](const std::filesystem::path&) { return programWritable; };
    io.start = [this](const std::filesystem::path& p) {
      // Throws before recording, so started lists successful starts alone.
      if (startFailure) throw std::runtime_error(*startFailure);
      started.push_back(p);
    };
    return updaterPlugin({kBaseUrl, std::move(key)}, std::move(io));
  }

  BridgeResult installWith(Plugin& p, json args) {
    CommandContext c{platform, window, app};
    std::optional<BridgeResult> result;
    // Goes straight to the command handler, past the bridge and its permission check, which
    // BridgeTest covers.
    p.commands.at("download_and_install")(args, c, [&](BridgeResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value());
    return result.value_or(BridgeResult::failure("no answer"));
  }
  BridgeResult install(Plugin& p, const std::string& version = "1.2.0") {
    // The page's address is never used: the release is asked of the endpoint again.
    return installWith(
        p, json{{"update", {{"version", version}, {"url", "https://elsewhere.example/x"}}}});
  }
  std::string programBytes() const {
    std::ifstream in(program, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(UpdateInstall, InstallsTheVerifiedPackageStartsItAndEndsThisProgram) {
  auto p = plugin(signer.publicKeyFile());
  const auto r = install(p);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(downloaded,
            std::vector<std::string>{"http://127.0.0.1:5080/api/desktop/packages/halvora-1.2.0"});
  EXPECT_EQ(programBytes(), package);
  EXPECT_EQ(askedBytes, std::vector<std::string>{package})
      << "the new file runs before it replaces";
  // The program is started from its final place, not from the staged file whose version was asked.
  EXPECT_EQ(started, std::vector<std::filesystem::path>{program});
  EXPECT_EQ(platform.exitCode, 0);
}

TEST_F(UpdateInstall, AProgramTheSystemInstalledIsLeftToItsPackageManager) {
  for (const bool writable : {true, false}) {
    programWritable = writable;
    downloaded.clear();
    auto p = plugin(signer.publicKeyFile());
    CommandContext c{platform, window, app};
    std::optional<BridgeResult> offer;
    p.commands.at("check")(json::object(), c, [&](BridgeResult r) { offer = std::move(r); });
    ASSERT_TRUE(offer && offer->ok) << writable;
    EXPECT_EQ(offer->value.value("managed", json()), !writable) << writable;
    // The writable round ends after the check, so the program file is still the old one when the
    // second round compares it.
    if (writable) continue;
    const auto r = install(p);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("package manager"), std::string::npos) << r.error;
    EXPECT_TRUE(downloaded.empty()) << "nothing is fetched for a program the system installed";
    EXPECT_EQ(programBytes(), "old program");
  }
}

TEST_F(UpdateInstall, NothingIsInstalledWhenAnyCheckFails) {
  // Signs the right package under the right file name, so the key is the one thing that differs.
  const test_support::Signer stranger("\x09\x09\x09\x09\x09\x09\x09\x09");
  struct Case {
    const char* name;
    std::function<void(UpdateInstall&)> arrange;
    std::string key;  // "" for no key; "signer" for the signer's
    const char* wantedVersion;
    const char* error;  // part of the answer's error text
    // Tells where the attempt must stop: a missing key, a wrong version or a bad endpoint reply
    // before anything is fetched, a bad signature or program after it.
    bool downloads;
  };
  const std::vector<Case> cases = {
      {"package changed after signing",
       [](UpdateInstall& t) { t.download = [&t](const std::string&) { return t.package + "!"; }; },
       "signer", "1.2.0", "signature does not verify", true},
      {"signed with another key",
       [&](UpdateInstall& t) {
         t.describe("1.2.0", stranger.sign(t.package, true,
                                           "timestamp:1\tfile:halvora-1.2.0-linux-" +
                                               std::string(updateArchitecture())));
       },
       "signer", "1.2.0", "another key", true},
      {"an old signed build offered as a newer version",
       [](UpdateInstall& t) { t.describe("1.2.0", t.signedAs(t.package, "0.9.0")); }, "signer",
       "1.2.0", "signed as halvora-0.9.0", true},
      {"a build signed for another architecture",
       [](UpdateInstall& t) { t.describe("1.2.0", t.signedAs(t.package, "1.2.0", "riscv64")); },
       "signer", "1.2.0", "not as halvora-1.2.0-linux-", true},
      {"a signature without the file name",
       [](UpdateInstall& t) {
         // The signature itself is good, but its trusted comment has no file entry, so nothing
         // ties the package to a version and architecture.
         t.describe("1.2.0", t.signer.sign(t.package, true, "timestamp:1765800000"));
       },
       "signer", "1.2.0", "names no file", true},
      {"a signed package that is no program",
       [](UpdateInstall& t) {
         // Correctly signed and named, so it passes the signature checks and must be stopped
         // because its content is no ELF program.
         t.package = "#!/bin/sh\necho halvora 1.2.0\n";
         // The signature made for the default package does not fit the new bytes, so the release
         // has to be signed and described again.
         t.describe("1.2.0", t.signedAs(t.package, "1.2.0"));
       },
       "signer", "1.2.0", "not a program", true},
      {"a signed program for another machine",
       [](UpdateInstall& t) {
         // The first three values are the usual header of elfProgram; just the machine differs. On
         // an x86_64 build it is the number for aarch64, on other builds the one for x86_64.
         t.package = test_support::elfProgram(
             {2, 1, 3,
              *update::elfMachine(updateArchitecture() == "x86_64" ? "aarch64" : "x86_64")});
         t.describe("1.2.0", t.signedAs(t.package, "1.2.0"));
       },
       "signer", "1.2.0", "another architecture", true},
      {"a program that reports another version",
       [](UpdateInstall& t) { t.reportedVersion = [] { return "halvora 1.0.0\n"; }; }, "signer",
       "1.2.0", "reports \"halvora 1.0.0\"", true},
      {"a program that does not start here",
       [](UpdateInstall& t) {
         // The return type is written out because a body that just throws would be deduced as
         // void, which does not fit a function returning a string.
         t.reportedVersion = []() -> std::string {
           throw update::UpdateError("the new program cannot be started: Exec format error");
         };
       },
       "signer", "1.2.0", "cannot be started", true},
      {"an older release offered",
       [](UpdateInstall& t) { t.describe("0.9.0", t.signedAs(t.package, "0.9.0")); }, "signer",
       "0.9.0", "no update available", false},
      {"the running release offered again",
       [](UpdateInstall& t) { t.describe("1.0.0", t.signedAs(t.package, "1.0.0")); }, "signer",
       "1.0.0", "no update available", false},
      {"signature missing its global part",
       [](UpdateInstall& t) {
         const auto file = t.signer.sign(t.package);
         // Drops the last line. The search starts at size - 2 to skip the final newline: in
         // "a\nb\nc\nd\n", 8 characters, it starts at 6 and finds the newline at 5, so the first 6
         // characters, "a\nb\nc\n", remain.
         t.describe("1.2.0", file.substr(0, file.rfind('\n', file.size() - 2) + 1));
       },
       "signer", "1.2.0", "four lines", true},
      {"no key in this build", {}, "", "1.2.0", "no update key", false},
      {"another release than the user agreed to",
       {},
       "signer",
       "1.1.0",
       "now 1.2.0, not 1.1.0",
       false},
      {"release withdrawn", [](UpdateInstall& t) { t.status = 204; }, "signer", "1.2.0",
       "no update available", false},
      {"endpoint broken", [](UpdateInstall& t) { t.status = 500; }, "signer", "1.2.0",
       "answered 500", false},
      {"download failed",
       [](UpdateInstall& t) {
         t.download = [](const std::string&) -> std::string {
           throw update::UpdateError("connection reset");
         };
       },
       "signer", "1.2.0", "connection reset", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateInstall& t = *this;
    // The cases share one fixture, so whatever an arrange function may have changed is put back
    // first. The package is restored before describe, which signs it.
    t.downloaded.clear();
    t.status = 200;
    t.package = test_support::elfProgram({}, std::string("new program\0\x7f", 13));
    t.download = [&t](const std::string&) { return t.package; };
    t.reportedVersion = [] { return "halvora 1.2.0\n"; };
    t.describe("1.2.0", signedAs(package, "1.2.0"));
    // Cases with {} have an empty function, and calling that would throw.
    if (c.arrange) c.arrange(t);
    // Built after arrange and anew for each case, so no state of the plugin passes from one case
    // to the next.
    auto p = plugin(c.key == "signer" ? signer.publicKeyFile() : c.key);
    const auto r = install(p, std::string(c.wantedVersion));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(downloaded.empty(), !c.downloads);
    // Because no case may install anything, the file from SetUp serves as the reference for all of
    // them.
    EXPECT_EQ(programBytes(), "old program");
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(platform.exitCode.has_value());
  }
  auto p = plugin(signer.publicKeyFile());
  // No update entry, an update without a version, and an update that is a string instead of an
  // object.
  for (const json& args :
       {json::object(), json{{"update", {{"url", "https://u/p"}}}}, json{{"update", "1.2.0"}}}) {
    EXPECT_FALSE(installWith(p, args).ok) << args;
  }
}

TEST_F(UpdateInstall, AFailureLeavesTheFacilityReadyForAnotherTry) {
  auto p = plugin(signer.publicKeyFile());
  startFailure = "exec format error";
  auto r = install(p);
  EXPECT_FALSE(r.ok);
  // The start comes after the replacement, so the message has to say that the new file is in
  // place. This program goes on running, as the unset exit code shows.
  EXPECT_NE(r.error.find("installed but did not start"), std::string::npos) << r.error;
  EXPECT_FALSE(platform.exitCode.has_value());

  startFailure.reset();
  // Uses the same plugin, so the mark for a running installation must have been cleared by the
  // failure. The context still says 1.0.0, which keeps 1.2.0 an update.
  r = install(p);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(platform.exitCode, 0);
}

TEST_F(UpdateInstall, OneInstallationAtATime) {
  UpdateIo io;
  std::vector<std::function<void()>> pending;
  io.fetch = [this](const std::string&) { return std::pair{status, releaseBody}; };
  io.download = [this](const std::string&) { return package; };
  // Holds the work back, so the first installation is still open when the second call comes in.
  io.background = [&](std::function<void()> work) { pending.push_back(std::move(work)); };
  io.programFile = [this] { return program; };
  io.start = [this](const std::filesystem::path& p) { started.push_back(p); };
  io.askVersion = [](const std::filesystem::path&) { return std::string("halvora 1.2.0\n"); };
  auto p = updaterPlugin({kBaseUrl, signer.publicKeyFile()}, std::move(io));
  CommandContext c{platform, window, app};
  std::vector<BridgeResult> answers;
  const json args{{"update", {{"version", "1.2.0"}}}};
  p.commands.at("download_and_install")(args, c, [&](BridgeResult r) { answers.push_back(r); });
  p.commands.at("download_and_install")(args, c, [&](BridgeResult r) { answers.push_back(r); });
  ASSERT_EQ(answers.size(), 1u);
  // The first answer to arrive belongs to the second call, which is refused at once; the first
  // call is answered when its queued work runs.
  EXPECT_NE(answers[0].error.find("already being installed"), std::string::npos);
  ASSERT_EQ(pending.size(), 1u);
  pending[0]();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ok) << answers[1].error;
  EXPECT_EQ(started.size(), 1u);
}

}  // namespace
