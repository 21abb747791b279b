#include "halvora/host/install.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace halvora::host::update {

namespace {

std::string systemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Closes on every path out; the descriptor's errors are checked where they matter.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw UpdateError(systemError("cannot write the new program", errno));
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::filesystem::path runningProgramFile() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw UpdateError("cannot find the running program's file: " + ec.message());
  // The kernel marks a file that was removed or renamed over since the start.
  constexpr std::string_view gone = " (deleted)";
  if (path.native().ends_with(gone))
    throw UpdateError("the program's file has changed since it started; start Halvora again");
  return path;
}

std::vector<std::string> runningArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

void replaceProgramFile(const std::filesystem::path& program, std::string_view package,
                        const std::function<void(const std::filesystem::path&)>& checkStaged) {
  struct stat current {};
  if (::stat(program.c_str(), &current) != 0)
    throw UpdateError(systemError("cannot read the program's file " + program.string(), errno));
  if (!S_ISREG(current.st_mode)) throw UpdateError(program.string() + " is not a regular file");

  const auto folder = program.parent_path();
  // Beside the program: a rename within one file system is atomic.
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + name + suffix.
  std::string name = folder.string();
  name.append("/.").append(program.filename().string()).append(".update-XXXXXX");
  Descriptor file{::mkstemp(name.data())};
  if (file.fd < 0)
    throw UpdateError(systemError("cannot write beside the program in " + folder.string(), errno));
  const std::filesystem::path fresh = name;
  try {
    writeAll(file.fd, package);
    // The program's permissions without set-id bits, and runnable by its owner at least.
    const mode_t mode = (current.st_mode & 0777) | S_IXUSR;
    if (::fchmod(file.fd, mode) != 0)
      throw UpdateError(systemError("cannot make the new program executable", errno));
    if (::fsync(file.fd) != 0)
      throw UpdateError(systemError("cannot flush the new program", errno));
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) throw UpdateError(systemError("cannot finish the new program", errno));
    // Closed first: a file still open for writing cannot be run (ETXTBSY).
    if (checkStaged) checkStaged(fresh);
    if (::rename(fresh.c_str(), program.c_str()) != 0)
      throw UpdateError(systemError("cannot put the new program in place", errno));
  } catch (...) {
    ::unlink(fresh.c_str());
    throw;
  }
  // The rename itself must reach the disk, or a power cut could bring the old program back
  // half-way; failing here no longer undoes anything, so it is not an error.
  Descriptor directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.fd >= 0) ::fsync(directory.fd);
}

std::string versionLine(std::string_view version) { return "halvora " + std::string(version); }

std::string askProgramVersion(const std::string& program, int timeoutSeconds) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    throw UpdateError(systemError("cannot ask the new program its version", errno));
  Descriptor reader{out[0]};
  Descriptor writer{out[1]};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writer.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string name = program;
  std::string flag = "--version";
  char* argv[] = {name.data(), flag.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw UpdateError(systemError("the new program cannot be started", rc));
  ::close(writer.fd);
  writer.fd = -1;

  // A program that prints more than a line or never ends is not the one we want.
  constexpr std::size_t kMaxOutput = 4096;
  std::string printed;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd ready{reader.fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      timedOut = polled == 0;
      break;
    }
    char buffer[512];
    const ssize_t got = ::read(reader.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    printed.append(buffer, static_cast<std::size_t>(got));
    if (printed.size() > kMaxOutput) break;
  }
  int status = 0;
  if (timedOut || printed.size() > kMaxOutput) ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut)
    throw UpdateError("the new program did not answer --version within " +
                      std::to_string(timeoutSeconds) + " s");
  if (printed.size() > kMaxOutput)
    throw UpdateError("the new program printed too much for --version");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw UpdateError("the new program failed its --version check (status " +
                      std::to_string(status) + ")");
  return printed;
}

void startDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::vector<std::string> copy = arguments;
  if (copy.empty()) copy.push_back(program.string());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (int rc = posix_spawnattr_init(&attributes); rc != 0)
    throw UpdateError(systemError("cannot start the new program", rc));
  // Its own session, default signal handling and no blocked signals: nothing of this
  // process's event loop carries over to the new one.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw UpdateError(systemError("cannot start " + program.string(), rc));
}

}  // namespace halvora::host::update
