/*
 * Writes each mail as a JSON file that appears under its final name only when complete. send()
 * builds the JSON, writes and syncs a hidden temporary file, then renames it within the same
 * folder. A failure throws, so a returned path means the mail was stored.
 */
#include "outbox.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "crypto/random.hpp"

namespace halvora::service {

Outbox::Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

std::filesystem::path Outbox::send(const Mail& mail,
                                   const std::vector<MailAttachment>& attachments) {
  auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  nlohmann::json j = {
      {"to", mail.to}, {"subject", mail.subject}, {"text", mail.text}, {"createdAt", nowMs}};
  if (mail.code) j["code"] = *mail.code;
  if (mail.link) j["link"] = *mail.link;
  for (const auto& a : attachments) {
    // The macro counts a terminating NUL: 3 bytes need 5 characters, cut to 4 below.
    std::string encoded(sodium_base64_ENCODED_LEN(a.content.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(),
                      reinterpret_cast<const unsigned char*>(a.content.data()), a.content.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1);  // the terminating NUL
    j["attachments"].push_back(
        {{"filename", a.filename}, {"contentType", a.contentType}, {"content", encoded}});
  }
  char name[64];
  // Zero padding makes text order match time order; the atomic sequence orders mails of the same
  // millisecond until it wraps at 1000000.
  std::snprintf(name, sizeof name, "%013lld-%06u-%s.json", static_cast<long long>(nowMs),
                sequence_.fetch_add(1) % 1000000, randomHex(3).c_str());
  auto final = folder_ / name;
  auto temp = folder_ / (std::string(".") + name + ".tmp");
  std::string data = j.dump(2) + "\n";
  // O_EXCL refuses an existing file, and 0600 keeps the codes readable by the owner alone.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("outbox: cannot create " + temp.string());
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // fsync stands first so that it runs even after a short write, and before the rename so the
  // final name never precedes its data.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || std::rename(temp.c_str(), final.c_str()) != 0) {
    std::filesystem::remove(temp);
    throw std::runtime_error("outbox: cannot write " + final.string());
  }
  return final;
}

}  // namespace halvora::service
