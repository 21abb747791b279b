// Proportional set size of a process and all its descendants, in KiB. PSS splits
// each shared page between the processes that map it, so summing over the tree
// counts the web and network processes' shared libraries once, unlike RSS.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace halvora::bench {

inline long pssKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:" && in >> value) return value;
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// Sums PSS over `root` and every process whose chain of parents reaches it.
inline long treePssKib(pid_t root = getpid()) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command name may hold spaces, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent) children.emplace(parent, std::stoi(name));
  }
  long total = 0;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    total += pssKib(pid);
    for (auto [it, end] = children.equal_range(pid); it != end; ++it) pending.push_back(it->second);
  }
  return total;
}

}  // namespace halvora::bench
