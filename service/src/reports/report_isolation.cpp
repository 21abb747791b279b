/*
 * Runs a reading callback in a forked child and brings its result back to the parent through a
 * pipe. The child sets its resource limits, calls the reader, writes one JSON document and exits
 * without returning to the caller's code. The parent collects the bytes until end of file or the
 * deadline, reaps the child, and only then interprets its exit status and the JSON. The keys
 * written in runChild and those read at the end of readIsolated form one format and must change
 * together.
 */
#include "reports/report_isolation.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

namespace halvora::service {

namespace {

// The address space mapped now, in bytes (/proc/self/statm counts pages).
std::size_t mappedBytes() {
  // Stays 0 if the file cannot be opened or parsed, in which case the child's limit is the bare
  // allowance with nothing added for inherited memory.
  std::size_t pages = 0;
  if (auto* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A pipe may accept only part of the data, so writing continues from where the last call stopped.
// Other errors end it silently; the parent then finds incomplete JSON.
void writeAll(int fd, const std::string& data) {
  std::size_t at = 0;
  while (at < data.size()) {
    auto n = ::write(fd, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// The child's side: read, then hand the result back as one JSON document ("kind" says which).
[[noreturn]] void runChild(int out, const std::function<ReportText()>& read,
                           const ReadLimits& limits) {
  // The child is a copy of the service: its allowance counts from what it inherited.
  rlimit memory{};
  // RLIMIT_AS covers the whole address space, inherited mappings included: with 300 MiB already
  // mapped and the default allowance, the limit is 1324 MiB.
  memory.rlim_cur = memory.rlim_max = mappedBytes() + limits.memoryBytes;
  setrlimit(RLIMIT_AS, &memory);
  // A second bound should the parent be stopped while it waits: processor seconds.
  auto seconds = static_cast<rlim_t>(limits.time.count() / 1000 + 2);
  rlimit cpu{seconds, seconds};
  setrlimit(RLIMIT_CPU, &cpu);
  // A crash leaves no core file: it would hold a patient's report.
  rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);
  nlohmann::json result;
  try {
    auto text = read();
    result = {{"kind", "read"},
              {"readable", text.readable},
              {"problem", text.problem},
              {"source", static_cast<int>(text.source)},
              {"pages", text.pages},
              {"ocrPages", text.ocrPages},
              {"text", text.text}};
  } catch (const std::bad_alloc&) {
    // Must come before the std::exception handler, which would also catch bad_alloc and report a
    // reader failure.
    result = {{"kind", "memory"}};
  } catch (const std::exception& e) {
    result = {{"kind", "reader"}, {"problem", e.what()}};
  }
  // Text that is not valid UTF-8 would make a strict dump throw; here the bad bytes are replaced.
  writeAll(out, result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // No destructors, no atexit handlers: those belong to the service.
  _exit(0);
}

}  // namespace

IsolatedRead readIsolated(const std::function<ReportText()>& read, const ReadLimits& limits) {
  IsolatedRead out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out.outcome = IsolatedRead::Outcome::ReaderFailed;
    out.problem = "no pipe for the reader";
    return out;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    out.outcome = IsolatedRead::Outcome::ReaderFailed;
    out.problem = "the reader could not be started";
    return out;
  }
  if (pid == 0) {
    close(fds[0]);
    runChild(fds[1], read, limits);
  }
  // While the parent holds a write end, read never reports end of file, and even a finished
  // reading would wait for the deadline.
  close(fds[1]);

  std::string data;
  bool timedOut = false;
  auto deadline = std::chrono::steady_clock::now() + limits.time;
  char buffer[65536];
  for (;;) {
    // Recomputed on each pass, so a child that trickles out data cannot extend its time.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    // Nothing arrived within this wait of at most a second; go round to check the deadline again.
    if (ready <= 0) continue;
    auto n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child is done (or gone)
    // The pipe is emptied before waitpid because it holds a limited amount: a child with a long
    // text would block in write while the parent waited for its exit.
    data.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // Without the kill, waitpid below would block for as long as the child hangs.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  out.outcome = IsolatedRead::Outcome::ReportFailed;
  // Checked before the exit status, as the parent's own SIGKILL would otherwise be reported as a
  // crash.
  if (timedOut) {
    out.problem = "reading it took longer than " +
                  std::to_string(limits.time.count() / 1000) + " seconds";
    return out;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
    out.problem = "reading it took too long";
    return out;
  }
  // With exceptions off, empty or truncated data gives a discarded value, which fails the
  // is_object test below.
  auto result = nlohmann::json::parse(data, nullptr, false);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !result.is_object()) {
    out.problem = "the reader stopped while reading it";
    return out;
  }
  auto kind = result.value("kind", "");
  if (kind == "memory") {
    out.problem = "reading it needed more memory than allowed";
    return out;
  }
  if (kind == "reader") {
    // ReportReader leaves the report unread on this outcome, whereas ReportFailed stores an
    // unreadable analysis.
    out.outcome = IsolatedRead::Outcome::ReaderFailed;
    out.problem = result.value("problem", "");
    return out;
  }
  // Read means only that the child finished; text.readable may still be false, with the reason in
  // text.problem.
  out.outcome = IsolatedRead::Outcome::Read;
  out.text.readable = result.value("readable", false);
  out.text.problem = result.value("problem", "");
  // The enum crosses the pipe as its integer value, which holds because the forked child runs the
  // same program.
  out.text.source = static_cast<ReportText::Source>(result.value("source", 0));
  out.text.pages = result.value("pages", 0);
  out.text.ocrPages = result.value("ocrPages", 0);
  out.text.text = result.value("text", "");
  return out;
}

}  // namespace halvora::service
