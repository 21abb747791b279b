// The payment checkout's merchant side: the public key the buyer's checkout opens with and the
// secret that signs a paid order. A checkout reports a payment as order id, payment id and the
// signature HMAC-SHA256(order id "|" payment id) in hex under the merchant secret; only a
// result carrying that signature is a payment.
//
// Without a provider's secret the service is its own stand-in provider: it generates a secret
// into the data folder (kept across restarts, 0600) and signs the orders its own checkout frame
// pays, so that a purchase runs end to end on one machine.
#pragma once

#include <filesystem>
#include <string>

namespace halvora::service {

class CheckoutMerchant {
 public:
  // The stand-in merchant of a data folder: its secret is generated there at first use.
  static const CheckoutMerchant& standIn(const std::filesystem::path& dataDir);
  CheckoutMerchant(std::string keyId, std::string secret, bool isStandIn);

  const std::string& keyId() const { return keyId_; }
  bool isStandIn() const { return standIn_; }
  // The signature the provider gives a paid order.
  std::string sign(const std::string& orderId, const std::string& paymentId) const;
  // Compared in constant time.
  bool verify(const std::string& orderId, const std::string& paymentId,
              const std::string& signature) const;

 private:
  std::string keyId_;
  std::string secret_;
  bool standIn_;
};

}  // namespace halvora::service
