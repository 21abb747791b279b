// The development outbox: every mail the service would send (one-time codes, set-up links) is
// one JSON file in <data-dir>/outbox/, named so that names sort by time. Files are written
// to a temporary name and renamed, so a reader never sees half a mail. Mails never go to the
// general log: they carry codes.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace halvora::service {

struct Mail {
  std::string to;
  std::string subject;
  std::string text;
  std::optional<std::string> code;
  std::optional<std::string> link;
};

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder);
  // Returns the file written.
  std::filesystem::path send(const Mail& mail);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::atomic<unsigned> sequence_{0};
};

}  // namespace halvora::service
