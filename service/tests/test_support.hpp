/*
 * Gives a test its own randomly named folder under the system's temporary directory.
 */
#pragma once

#include <filesystem>
#include <random>
#include <string>

// A temporary folder removed when the test ends.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("halvora-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a filesystem failure without throwing, which matters inside
    // a destructor.
    std::filesystem::remove_all(path, ec);
  }
};
