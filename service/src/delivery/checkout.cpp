/*
 * Signs and checks payment results for a merchant, and keeps a locally generated merchant's secret
 * in a file. The two meet in standIn, which loads or creates the secret once per data folder and
 * hands out one shared merchant, so signatures made before a restart still verify after it.
 */
#include "delivery/checkout.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "crypto/random.hpp"

namespace halvora::service {

namespace {

std::string readOrCreateSecret(const std::filesystem::path& file) {
  {
    std::ifstream in(file);
    std::string secret;
    // A missing file or a short first line falls through to a new secret; a generated one is 64
    // characters long.
    if (in && std::getline(in, secret) && secret.size() >= 32) return secret;
  }
  auto secret = randomHex(32);
  std::filesystem::create_directories(file.parent_path());
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string());
  auto line = secret + "\n";
  // A short write counts as failure: a secret not saved whole could not verify its signatures
  // after a restart.
  bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + file.string());
  return secret;
}

}  // namespace

const CheckoutMerchant& CheckoutMerchant::standIn(const std::filesystem::path& dataDir) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CheckoutMerchant>> merchants;
  std::lock_guard lock(mutex);
  // The entry starts out null and stays null if making the merchant throws, so the next call tries
  // again. The unique_ptr keeps returned references valid as the map grows.
  auto& merchant = merchants[dataDir.string()];
  if (!merchant)
    merchant = std::make_unique<CheckoutMerchant>(
        "rzp_test_halvora_local", readOrCreateSecret(dataDir / "checkout-secret"), true);
  return *merchant;
}

CheckoutMerchant::CheckoutMerchant(std::string keyId, std::string secret, bool isStandIn)
    : keyId_(std::move(keyId)), secret_(std::move(secret)), standIn_(isStandIn) {
  ensureSodium();
}

std::string CheckoutMerchant::sign(const std::string& orderId,
                                   const std::string& paymentId) const {
  auto input = orderId + "|" + paymentId;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret_.data()),
                              secret_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()),
                                input.size());
  crypto_auth_hmacsha256_final(&state, mac);
  char hex[crypto_auth_hmacsha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

bool CheckoutMerchant::verify(const std::string& orderId, const std::string& paymentId,
                              const std::string& signature) const {
  // The computed side is lowercase hex, so the same signature in capitals is refused.
  return constantTimeEquals(sign(orderId, paymentId), signature);
}

}  // namespace halvora::service
