/*
 * Checks the updater piece by piece: reading and ordering versions, reading a release description
 * and deciding whether to offer it, fetching, verifying the signature and the file name it covers,
 * checking the program's header, and finally replacing, questioning and starting programs on disk.
 * Signatures and program headers are made in memory by the test helpers, and files live in a
 * TempFolder that is removed afterwards. Most refusals are expected as UpdateError, and several
 * tables also look for a piece of its message, so a case cannot pass by failing for another
 * reason.
 */
#include "halvora/host/update.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "elf_fixture.hpp"
#include "halvora/host/build_settings.hpp"
#include "halvora/host/install.hpp"
#include "minisign_signer.hpp"

using namespace halvora::host::test_support;

using namespace halvora::host::update;

namespace {

using namespace std::string_literals;
// The s suffix keeps the literal's full length. Made from a plain character pointer, the string
// would end at the zero byte after 23 characters and the binary part would be lost.
const std::string package = "halvora release package\x00\x01\x02 with binary bytes"s;

// Copies a signature file with one line exchanged, counting from 0: untrusted comment, signature,
// trusted comment, global signature. Each line of the input must end in a newline, as those from
// sign do, because the search for the line's end relies on it. An index past the last line gives
// an unchanged copy.
std::string replaceLine(const std::string& file, int index, const std::string& line) {
  std::string out;
  int i = 0;
  std::size_t start = 0;
  while (start < file.size()) {
    const auto end = file.find('\n', start);
    out += (i++ == index ? line : file.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

// The rows alter one thing at a time, so each refusal points at one check. Both signers with the
// default id share a key id but not a key, which separates the "wrong key" case from "wrong key
// id".
TEST(MinisignVerification, AcceptsOnlyAnIntactPackageSignedWithTheConfiguredKey) {
  const Signer signer;
  const Signer other;                                        // same key id, another key
  const Signer otherId("\x09\x09\x09\x09\x09\x09\x09\x09");  // another key id
  const std::string ed = signer.sign(package);
  std::string tamperedPackage = package;
  // Flips the lowest bit of the space after "halvora", 0x20 to 0x21, so the length stays the same
  // and just the content differs.
  tamperedPackage[7] ^= 0x01;

  // Changing the trusted comment leaves the package signature valid; the global signature, made
  // over signature and comment together, is what exposes it. The short line decodes to 2 + 8 + 5 =
  // 15 bytes instead of 2 + 8 + 64 = 74, while the "Xx" line has the full 74 and fails on its
  // algorithm mark.
  const struct {
    const char* name;
    std::string signature;  // Base64 of the file, as the release carries it
    std::string data;
    bool accepted;
  } cases[] = {
      {"valid prehashed ED", base64(ed), package, true},
      {"valid legacy Ed", base64(signer.sign(package, false)), package, true},
      {"wrong key id", base64(otherId.sign(package)), package, false},
      {"wrong key", base64(other.sign(package)), package, false},
      {"one package byte changed", base64(ed), tamperedPackage, false},
      {"trusted comment changed",
       base64(replaceLine(ed, 2, "trusted comment: timestamp:1765800001\tfile:halvora-1.1.0.tar")),
       package, false},
      {"signature truncated", base64(ed.substr(0, ed.size() / 2)), package, false},
      {"signature line cut short",
       base64(replaceLine(ed, 1, base64(std::string("ED") + signer.keyId + "short"))), package,
       false},
      {"bad Base64", "not*base64!", package, false},
      {"bad Base64 inside the file", base64(replaceLine(ed, 3, "%%%")), package, false},
      {"empty signature file", "", package, false},
      {"empty signature file, Base64", base64(""), package, false},
      {"unknown algorithm",
       base64(replaceLine(ed, 1, base64("Xx" + signer.keyId + std::string(64, 'a')))), package,
       false},
  };
  const PublicKey key = parsePublicKey(signer.publicKeyFile());
  for (const auto& c : cases) {
    if (c.accepted) {
      // verify hands back the trusted comment without its "trusted comment: " prefix.
      // checkTrustedComment takes text of this form.
      EXPECT_EQ(verify(key, c.signature, c.data), "timestamp:1765800000\tfile:halvora-1.1.0.tar")
          << c.name;
    } else {
      EXPECT_THROW(verify(key, c.signature, c.data), UpdateError) << c.name;
    }
  }
}

// Both forms have to give the same key: the whole two-line file in Base64, or just its second
// line.
TEST(MinisignVerification, TheKeyIsTakenFromTheKeyFileOrItsKeyLine) {
  const Signer signer;
  const PublicKey fromFile = parsePublicKey(signer.publicKeyFile());
  const PublicKey fromLine = parsePublicKey(base64("Ed" + signer.keyId + bytes(signer.pk, 32)));
  EXPECT_EQ(fromFile.key, fromLine.key);
  EXPECT_EQ(std::string(fromFile.keyId.begin(), fromFile.keyId.end()), signer.keyId);
  // The third entry decodes to 10 bytes, the mark and the key id, where a full key line has 2 + 8
  // + 32 = 42. The last one is a comment line with no key line after it.
  for (const std::string& bad : {std::string(), std::string("###"), base64("Ed" + signer.keyId),
                                 base64("untrusted comment: x\n")}) {
    EXPECT_THROW(parsePublicKey(bad), UpdateError) << bad;
  }
}

// Numbers compare as numbers, so 1.9.0 comes before 1.10.0 and beta.2 before beta.11, which a text
// comparison would reverse. A pre-release comes before its release, and a numeric identifier
// before a textual one.
TEST(VersionOrder, FollowsSemanticVersioning) {
  const struct {
    const char* lower;
    const char* higher;
  } cases[] = {
      {"1.0.0", "1.0.1"},
      {"1.0.9", "1.1.0"},
      {"1.9.0", "1.10.0"},
      {"1.99.99", "2.0.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "1.0.1-rc.1"},
  };
  for (const auto& c : cases) {
    const auto lower = parseVersion(c.lower);
    const auto higher = parseVersion(c.higher);
    // Stops the test before the values are dereferenced below when either text does not parse.
    ASSERT_TRUE(lower && higher) << c.lower << " " << c.higher;
    EXPECT_TRUE(compare(*lower, *higher) < 0) << c.lower << " < " << c.higher;
    // Compared in both directions, since an order that answers "less" both ways would pass the
    // first check alone.
    EXPECT_TRUE(compare(*higher, *lower) > 0) << c.higher << " > " << c.lower;
  }
  // Build metadata after '+' has no part in the order, so such a build counts as equal and not as
  // newer.
  EXPECT_TRUE(compare(*parseVersion("1.0.0+build.7"), *parseVersion("1.0.0")) == 0);
  EXPECT_TRUE(compare(*parseVersion("1.0.0"), *parseVersion("1.0.0")) == 0);
}

// The whole text must match: missing or extra parts, leading zeros, empty identifiers and
// surrounding spaces are refused. The last entry exceeds the largest 64-bit unsigned number,
// 18446744073709551615, and has to be refused instead of wrapping to a small version.
TEST(VersionOrder, RejectsWhatIsNotASemanticVersion) {
  for (const char* bad :
       {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0+",
        "1.0.0-a..b", "1.0.x", " 1.0.0", "1.0.0 ", "-1.0.0", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parseVersion(bad)) << '"' << bad << '"';
  }
}

// The url and signature stand either at the top level or under "platforms", keyed by system and
// architecture. Both forms must give the same Release for the same key, so the accepted rows share
// one set of expected values.
TEST(ReleaseDescription, ReadsBothFormsAndRefusesIncompleteOnes) {
  const std::string platformKey = "windows-x86_64";
  // In the "platforms" row the linux entry comes first with other values, so picking the first
  // entry instead of the one for platformKey would fail.
  const struct {
    const char* name;
    const char* json;
    const char* error;  // nullptr: the description is accepted
  } cases[] = {
      {"flat",
       R"({"version":"1.1.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z","url":"https://u/p.tar","signature":"c2ln"})",
       nullptr},
      {"platforms",
       R"({"version":"1.1.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00+05:30","platforms":{"linux-x86_64":{"url":"https://u/l","signature":"bA=="},"windows-x86_64":{"url":"https://u/p.tar","signature":"c2ln"}}})",
       nullptr},
      {"no notes or date", R"({"version":"1.1.0","url":"https://u/p.tar","signature":"c2ln"})",
       nullptr},
      {"not JSON", "{version", "not JSON"},
      {"not an object", R"(["1.1.0"])", "not an object"},
      {"no version", R"({"url":"https://u/p.tar","signature":"c2ln"})", "no version"},
      {"bad version", R"({"version":"1.1","url":"https://u/p.tar","signature":"c2ln"})",
       "not a semantic version"},
      {"numeric version", R"({"version":110,"url":"https://u/p.tar","signature":"c2ln"})",
       "not text"},
      {"no url", R"({"version":"1.1.0","signature":"c2ln"})", "no url"},
      {"no signature", R"({"version":"1.1.0","url":"https://u/p.tar"})", "no signature"},
      {"empty signature", R"({"version":"1.1.0","url":"https://u/p.tar","signature":""})", "empty"},
      {"bad date",
       R"({"version":"1.1.0","pub_date":"yesterday","url":"https://u/p.tar","signature":"c2ln"})",
       "RFC 3339"},
      {"other platform only",
       R"({"version":"1.1.0","platforms":{"linux-x86_64":{"url":"https://u/l","signature":"bA=="}}})",
       "nothing for windows-x86_64"},
      {"platform without signature",
       R"({"version":"1.1.0","platforms":{"windows-x86_64":{"url":"https://u/l"}}})",
       "no signature"},
  };
  for (const auto& c : cases) {
    if (!c.error) {
      const Release r = parseRelease(c.json, platformKey);
      EXPECT_EQ(r.version.text, "1.1.0") << c.name;
      EXPECT_EQ(r.url, "https://u/p.tar") << c.name;
      EXPECT_EQ(r.signature, "c2ln") << c.name;
      continue;
    }
    try {
      parseRelease(c.json, platformKey);
      // Reached only when parseRelease did not throw, which for these rows is the failure.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const UpdateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  // Relies on the flat row staying first in the table, since notes and date are compared with that
  // row's values.
  const Release full = parseRelease(cases[0].json, platformKey);
  EXPECT_EQ(full.notes, "Fixes");
  EXPECT_EQ(full.pubDate, "2026-12-01T10:00:00Z");
}

}  // namespace

// A valid signature shows who signed a package but not which version it is, so an old package
// could be offered under a new number. The file name inside the signed comment closes that gap: it
// has to equal packageFileName for the offered version, system and architecture.
TEST(SignedAs, TheTrustedCommentMustNameThePackageOfTheOfferedVersionAndMachine) {
  EXPECT_EQ(packageFileName("1.2.0", "linux", "x86_64"), "halvora-1.2.0-linux-x86_64");
  EXPECT_EQ(packageFileName("2.0.0-rc.1", "linux", "aarch64"), "halvora-2.0.0-rc.1-linux-aarch64");

  const std::string expected = "halvora-1.2.0-linux-x86_64";
  // The comment is a list of fields separated by tabs, and exactly one must start with "file:".
  // Its value is compared whole, so a longer name or a leading folder is refused, while other
  // fields such as the timestamp are ignored.
  const struct {
    const char* name;
    const char* comment;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"minisign 0.11", "timestamp:1765800000\tfile:halvora-1.2.0-linux-x86_64\thashed", nullptr},
      {"older minisign", "timestamp:1765800000\tfile:halvora-1.2.0-linux-x86_64", nullptr},
      {"file alone", "file:halvora-1.2.0-linux-x86_64", nullptr},
      {"an old build offered as the new version",
       "timestamp:1765800000\tfile:halvora-1.0.0-linux-x86_64\thashed", "signed as halvora-1.0.0"},
      {"another architecture", "timestamp:1\tfile:halvora-1.2.0-linux-aarch64", "not as"},
      {"another system", "timestamp:1\tfile:halvora-1.2.0-windows-x86_64", "not as"},
      {"a longer name", "timestamp:1\tfile:halvora-1.2.0-linux-x86_64.tar", "not as"},
      {"a path", "timestamp:1\tfile:/tmp/halvora-1.2.0-linux-x86_64", "not as"},
      {"a pre-release of it", "timestamp:1\tfile:halvora-1.2.0-rc.1-linux-x86_64", "not as"},
      {"no file", "timestamp:1765800000", "names no file"},
      {"a comment of one's own", "release 1.2.0 for halvora-1.2.0-linux-x86_64", "names no file"},
      {"empty", "", "names no file"},
      {"two files", "file:halvora-1.2.0-linux-x86_64\tfile:halvora-1.0.0-linux-x86_64",
       "more than one"},
  };
  for (const auto& c : cases) {
    if (!c.error) {
      EXPECT_NO_THROW(checkTrustedComment(c.comment, expected)) << c.name;
      continue;
    }
    try {
      checkTrustedComment(c.comment, expected);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const UpdateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// The package's header is read without running it. The numbers given to elfProgram are, in order,
// the word size (2 is 64-bit), byte order (1 is little-endian), file type (2 fixed-address, 3
// position-independent) and machine.
TEST(ProgramForThisMachine, OnlyA64BitLittleEndianProgramOfThisArchitecturePasses) {
  using halvora::host::test_support::ElfHeader;
  using halvora::host::test_support::elfProgram;
  // The result is dereferenced directly, so both architectures must be known to elfMachine;
  // "riscv64" serves below as one that is not.
  const std::uint16_t x86 = *elfMachine("x86_64");
  const std::uint16_t arm = *elfMachine("aarch64");
  // The script and the archive are padded past the 64 bytes of an ELF header, so they are refused
  // for their content and not for their length. The cut row keeps just 40 of those 64 bytes.
  const struct {
    const char* name;
    std::string package;
    const char* arch;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"position-independent x86_64", elfProgram({2, 1, 3, x86}), "x86_64", nullptr},
      {"fixed-address x86_64", elfProgram({2, 1, 2, x86}), "x86_64", nullptr},
      {"aarch64 on aarch64", elfProgram({2, 1, 3, arm}), "aarch64", nullptr},
      {"aarch64 on x86_64", elfProgram({2, 1, 3, arm}), "x86_64", "another architecture"},
      {"x86_64 on aarch64", elfProgram({2, 1, 3, x86}), "aarch64", "another architecture"},
      {"32-bit", elfProgram({1, 1, 3, x86}), "x86_64", "not a 64-bit"},
      {"big-endian", elfProgram({2, 2, 3, x86}), "x86_64", "not a little-endian"},
      {"relocatable object", elfProgram({2, 1, 1, x86}), "x86_64", "not an executable"},
      {"core dump", elfProgram({2, 1, 4, x86}), "x86_64", "not an executable"},
      {"a script", "#!/bin/sh\necho halvora 9.0.0\n" + std::string(64, ' '), "x86_64",
       "not a program"},
      {"an archive", "!<arch>\n" + std::string(100, 'a'), "x86_64", "not a program"},
      {"header cut short", elfProgram({2, 1, 3, x86}).substr(0, 40), "x86_64", "not a program"},
      {"empty", "", "x86_64", "not a program"},
      {"unknown machine", elfProgram({2, 1, 3, x86}), "riscv64", "unknown"},
  };
  for (const auto& c : cases) {
    if (!c.error) {
      EXPECT_NO_THROW(checkProgramFor(c.package, c.arch)) << c.name;
      continue;
    }
    try {
      checkProgramFor(c.package, c.arch);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const UpdateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// A placeholder is replaced wherever it occurs, and one the updater does not know stays as it is.
TEST(UpdateCheck, FillsTheEndpointTemplate) {
  EXPECT_EQ(endpointUrl("http://h/api/desktop/update/{{target}}/{{arch}}/{{current_version}}",
                        "linux", "x86_64", "1.0.0"),
            "http://h/api/desktop/update/linux/x86_64/1.0.0");
  EXPECT_EQ(endpointUrl("{{arch}}-{{arch}}/{{other}}", "linux", "x86_64", "1.0.0"),
            "x86_64-x86_64/{{other}}");
}

// Status 204 and a version that is not newer both give an empty result, which means no update and
// no error. Any other status tested here throws, even though its body describes a newer release.
TEST(UpdateCheck, OffersOnlyANewerRelease) {
  const auto running = *parseVersion("1.0.0");
  // Builds the flat form of the description with just the required fields, so the version alone
  // decides the outcome.
  auto describe = [](const char* version) {
    return std::string(R"({"version":")") + version +
           R"(","url":"https://u/p","signature":"c2ln"})";
  };
  EXPECT_FALSE(offeredRelease(204, "", "linux-x86_64", running));
  EXPECT_FALSE(offeredRelease(200, describe("1.0.0"), "linux-x86_64", running));
  EXPECT_FALSE(offeredRelease(200, describe("0.9.9"), "linux-x86_64", running));
  // The pre-release 1.0.0-rc.1 orders before the running 1.0.0, so it is not offered.
  EXPECT_FALSE(offeredRelease(200, describe("1.0.0-rc.1"), "linux-x86_64", running));
  auto newer = offeredRelease(200, describe("1.0.1"), "linux-x86_64", running);
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->version.text, "1.0.1");
  for (long status : {404L, 500L, 0L})
    EXPECT_THROW(offeredRelease(status, describe("2.0.0"), "linux-x86_64", running), UpdateError)
        << status;
  EXPECT_THROW(offeredRelease(200, "<html>", "linux-x86_64", running), UpdateError);
}

TEST(UpdateCheck, AnUnreachableEndpointIsAnError) {
  // Port 9 on the loopback address: nothing listens there.
  EXPECT_THROW(httpGet("http://127.0.0.1:9/api/desktop/update/linux/x86_64/1.0.0", 5), UpdateError);
  // This file exists and can be read on an ordinary Linux system, so the error has to come from
  // refusing the scheme.
  EXPECT_THROW(httpGet("file:///etc/passwd", 5), UpdateError);
}

TEST(UpdateCheck, APackageDownloadRefusesOtherSchemes) {
  EXPECT_THROW(downloadPackage("file:///etc/passwd", 1 << 20, 5), UpdateError);
  EXPECT_THROW(downloadPackage("http://127.0.0.1:9/p", 1 << 20, 5), UpdateError);
}

namespace {
// A folder of its own for one test or one loop pass, deleted with everything in it when the object
// goes out of scope, also after a failed ASSERT.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "halvora-install-XXXXXX").string();
    // mkdtemp writes the chosen letters over the six X's, so it needs the string's own writable
    // buffer.
    path = ::mkdtemp(name.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  // Directory order is unspecified, so the result suits comparison with a single expected name, as
  // the tests do.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      out.push_back(e.path().filename());
    return out;
  }
};

// A missing file reads as an empty string and raises no error.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of its statement, before the mode is set. That matters
// for programs: Linux refuses to run a file that is still open for writing. Setting the mode
// afterwards also makes it exact, whatever the umask.
void writeFile(const std::filesystem::path& p, std::string_view text, mode_t mode) {
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}
}  // namespace

// The pairs give the mode before and after. Most stay as they are, but 0644 becomes 0744, because
// the owner must be able to run the new file, and 04755 becomes 0755, because the set-user-ID bit
// is not carried over.
TEST(ProgramInstall, ReplacesTheProgramByRenameKeepingItsPermissions) {
  for (const auto& [before, after] :
       {std::pair<mode_t, mode_t>{0755, 0755}, {0750, 0750}, {0644, 0744}, {04755, 0755}}) {
    TempFolder folder;
    const auto program = folder.path / "halvora";
    writeFile(program, "old program", before);
    // A running program keeps its file open: it must go on seeing the old bytes.
    std::ifstream running(program, std::ios::binary);

    replaceProgramFile(program, package);

    EXPECT_EQ(readFile(program), package);
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    // The mask 07777 keeps the special bits as well as the permissions, so a set-user-ID bit left
    // in place would show.
    EXPECT_EQ(st.st_mode & 07777, after) << std::oct << before;
    // No staged file may remain beside the program.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"halvora"});
    const std::string oldBytes{std::istreambuf_iterator<char>(running),
                               std::istreambuf_iterator<char>()};
    // Read after the replacement through the stream opened before it. Renaming leaves the old file
    // intact for those who hold it open; writing into it in place would show the package here.
    EXPECT_EQ(oldBytes, "old program");
  }
}

// A missing program, a folder and a path whose parent does not exist are all refused, and the
// listing shows that no staged file was left on the way.
TEST(ProgramInstall, RefusesWhatIsNotAProgramFileAndLeavesNothingBehind) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path / "folder");
  EXPECT_THROW(replaceProgramFile(folder.path / "missing", package), UpdateError);
  EXPECT_THROW(replaceProgramFile(folder.path / "folder", package), UpdateError);
  EXPECT_THROW(replaceProgramFile(folder.path / "no-such-folder" / "halvora", package),
               UpdateError);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"folder"});
}

// The check runs on the staged file before the rename, and an exception from it cancels the
// replacement.
TEST(ProgramInstall, ANewFileThatFailsItsCheckNeverReplacesTheProgram) {
  TempFolder folder;
  const auto program = folder.path / "halvora";
  writeFile(program, "old program", 0755);
  std::filesystem::path checked;
  std::string checkedBytes;
  bool executable = false;
  EXPECT_THROW(replaceProgramFile(program, package,
                                  [&](const std::filesystem::path& staged) {
                                    checked = staged;
                                    checkedBytes = readFile(staged);
                                    executable = ::access(staged.c_str(), X_OK) == 0;
                                    throw UpdateError("does not start");
                                  }),
               UpdateError);
  // The staged file lies in the program's own folder, since a rename cannot cross file systems. It
  // must already be complete and executable, so that the check can start it.
  EXPECT_EQ(checked.parent_path(), folder.path);
  EXPECT_EQ(checkedBytes, package);
  EXPECT_TRUE(executable);
  EXPECT_EQ(readFile(program), "old program");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"halvora"});

  // A check that returns normally lets the replacement go ahead.
  replaceProgramFile(program, package, [](const std::filesystem::path&) {});
  EXPECT_EQ(readFile(program), package);
}

// Small shell scripts stand in for a new program. An answer counts only with exit code 0, and it
// is standard output alone: the "noise" sent to standard error does not appear in it.
TEST(ProgramInstall, AsksANewProgramItsVersionAndGivesUpOnOneThatFails) {
  TempFolder folder;
  // The "hangs" script uses exec, so sleep takes the place of the shell and no child is left
  // behind when it is stopped. The "reads its input" script gets end of input at once, so its line
  // is empty and it prints "halvora " with nothing after the space.
  const struct {
    const char* name;
    const char* script;   // the program, as a shell script; nullptr: no such file
    const char* printed;  // nullptr: refused
  } cases[] = {
      {"answers", "echo \"halvora 1.2.0\"", "halvora 1.2.0\n"},
      {"answers and complains elsewhere", "echo noise >&2; echo \"halvora 1.2.0\"",
       "halvora 1.2.0\n"},
      {"fails", "echo \"halvora 1.2.0\"; exit 3", nullptr},
      {"crashes", "kill -SEGV $$", nullptr},
      {"hangs", "exec sleep 30", nullptr},
      {"floods", "yes halvora", nullptr},
      {"reads its input", "read line; echo \"halvora $line\"", "halvora \n"},
      {"missing", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The row's index makes the name unique, from program-0 to program-7. The last row writes no
    // file, so its name leads nowhere.
    const auto program = folder.path / (std::string("program-") + std::to_string(&c - cases));
    if (c.script) writeFile(program, std::string("#!/bin/sh\n") + c.script + "\n", 0755);
    const auto started = std::chrono::steady_clock::now();
    if (c.printed) {
      EXPECT_EQ(askProgramVersion(program.string(), 2), c.printed) << c.name;
    } else {
      EXPECT_THROW(askProgramVersion(program.string(), 2), UpdateError) << c.name;
    }
    // The limit passed above is 2 seconds. Finishing within 5 leaves room for a slow machine, yet
    // fails if the 30-second sleep is waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
  }
}

TEST(ProgramInstall, TheProgramAnswersVersionWithoutADisplay) {
  // The program beside this test, built with the same version.
  const auto program = runningProgramFile().parent_path() / "halvora";
  // The text is copied before the variable is removed, because the pointer from getenv may no
  // longer be valid afterwards.
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  // The started program inherits this environment, so it has to answer without opening a window.
  const auto printed = askProgramVersion(program.string(), 20);
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(printed, versionLine(halvora::host::build::version()) + "\n");
}

// A session of its own keeps the new program independent of the one that started it. The process
// that leads a session has the same number as the session, which is what the script's output is
// checked for.
TEST(ProgramInstall, FindsTheRunningProgramAndStartsANewOneInItsOwnSession) {
  EXPECT_EQ(runningProgramFile().filename(), "halvora_host_tests");
  ASSERT_FALSE(runningArguments().empty());
  EXPECT_TRUE(runningArguments()[0].ends_with("halvora_host_tests"));

  TempFolder folder;
  const auto out = folder.path / "started";
  // Fields 1 and 6 of /proc/<pid>/stat: the process and its session.
  startDetached("/bin/sh", {"sh", "-c",
                            "cut -d' ' -f1,6 /proc/$$/stat > " + out.string() + ".part && mv " +
                                out.string() + ".part " + out.string()});
  // Waits at most 200 times 20 ms, about 4 seconds. The script writes to a ".part" file and
  // renames it, so once the name exists its content is complete.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::istringstream seen(readFile(out));
  // The starting values differ, and if the file never appeared the text is empty and pid stays 0,
  // so the checks below fail.
  long pid = 0, session = -1;
  seen >> pid >> session;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(pid, session) << "the new program must lead its own session";

  // A program that cannot be started has to be reported to the caller, although the new process is
  // detached.
  EXPECT_THROW(startDetached(folder.path / "no-such-program", {"x"}), UpdateError);
}
