#pragma once
// Test helper: the first bytes of an ELF program, enough for the update facility's checks.

#include <cstdint>
#include <string>
#include <string_view>

#include "halvora/host/facilities.hpp"
#include "halvora/host/update.hpp"

namespace halvora::host::test_support {

struct ElfHeader {
  unsigned char elfClass = 2;  // 64-bit
  unsigned char data = 1;      // little-endian
  std::uint16_t type = 3;      // ET_DYN: a position-independent program
  std::uint16_t machine = *update::elfMachine(updateArchitecture());
};

// A 64-byte ELF header followed by `body`.
inline std::string elfProgram(ElfHeader h = {}, std::string_view body = "program body") {
  std::string bytes(64, '\0');
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = static_cast<char>(h.elfClass);
  bytes[5] = static_cast<char>(h.data);
  bytes[6] = 1;  // EV_CURRENT
  bytes[16] = static_cast<char>(h.type & 0xff);
  bytes[17] = static_cast<char>(h.type >> 8);
  bytes[18] = static_cast<char>(h.machine & 0xff);
  bytes[19] = static_cast<char>(h.machine >> 8);
  bytes.append(body);
  return bytes;
}

}  // namespace halvora::host::test_support
