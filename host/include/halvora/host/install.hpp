#pragma once
// Installing a verified release on Linux: the program is one file, replaced
// atomically, and the new version is started before this one ends.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "halvora/host/update.hpp"

namespace halvora::host::update {

// The file this process was started from. Throws UpdateError when it has been
// removed or replaced since (the path then no longer names this program).
std::filesystem::path runningProgramFile();

// The arguments this process was started with, its name first.
std::vector<std::string> runningArguments();

// Puts `package` in place of `program`: written to a new file in the same
// folder, flushed to disk, made executable with the program's permissions,
// checked by `checkStaged` (given the new file's path; it throws to refuse),
// then renamed over it, so the path names either the old or the new program
// and never a part of one. On failure the new file is removed and the program
// is untouched. Throws UpdateError.
void replaceProgramFile(const std::filesystem::path& program, std::string_view package,
                        const std::function<void(const std::filesystem::path&)>& checkStaged = {});

// The version line a program prints for "--version": "halvora <version>".
std::string versionLine(std::string_view version);

// Runs `program --version` with a time-out and returns what it printed on its standard output
// (at most a few kilobytes). Throws UpdateError when it cannot start, is killed, ends with a
// status other than 0 or takes longer than `timeoutSeconds`.
std::string askProgramVersion(const std::string& program, int timeoutSeconds);

// Starts `program` with `arguments` in a session of its own and does not wait
// for it. Throws UpdateError when it cannot be started.
void startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace halvora::host::update
