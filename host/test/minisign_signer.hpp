#pragma once
// Test helper: minisign key pairs and signature files made in memory, exactly as
// the minisign tool writes them.

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <string_view>

namespace halvora::host::test_support {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

inline std::string bytes(const unsigned char* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A minisign key pair made for the test, and signature files as minisign writes them.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string keyId;

  explicit Signer(std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08") : keyId(std::move(id)) {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }

  // Base64 of the public key file, as the build setting carries it.
  std::string publicKeyFile() const {
    return base64("untrusted comment: minisign public key\n" +
                  base64("Ed" + keyId + bytes(pk, sizeof pk)) + "\n");
  }

  std::string sign(std::string_view data, bool prehashed = true,
                   std::string trusted = "timestamp:1765800000\tfile:halvora-1.1.0.tar") const {
    unsigned char signature[crypto_sign_BYTES];
    if (prehashed) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      crypto_sign_detached(signature, nullptr, digest, sizeof digest, sk);
    } else {
      crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), sk);
    }
    const std::string sig = bytes(signature, sizeof signature);
    const std::string covered = sig + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(covered.data()),
                         covered.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" +
           base64((prehashed ? "ED" : "Ed") + keyId + sig) + "\ntrusted comment: " + trusted +
           "\n" + base64(bytes(global, sizeof global)) + "\n";
  }
};

}  // namespace halvora::host::test_support
