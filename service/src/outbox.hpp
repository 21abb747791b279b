// The development outbox: every mail the service would send (one-time codes, set-up links,
// prescriptions with their PDF) is one JSON file in <data-dir>/outbox/, named so that names sort
// by time. Files are written to a temporary name and renamed, so a reader never sees half a
// mail. Mails never go to the general log: they carry codes.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvora::service {

struct Mail {
  std::string to;
  std::string subject;
  std::string text;
  std::optional<std::string> code;
  std::optional<std::string> link;
};

// A file sent with a mail; stored base64-encoded in the mail's "attachments".
struct MailAttachment {
  std::string filename;
  std::string contentType;
  std::string content;  // the bytes
};

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder);
  // Returns the file written.
  std::filesystem::path send(const Mail& mail, const std::vector<MailAttachment>& attachments = {});
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::atomic<unsigned> sequence_{0};
};

}  // namespace halvora::service
