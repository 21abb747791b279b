// libFuzzer target: what a hub client sends after a good handshake, cut into WebSocket messages
// at arbitrary places. Whatever arrives, the session must not throw; once it has failed, the
// connection must have left every group and the sink must have been told to close. Run by
// `make fuzz` (clang, sanitizers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "realtime/event_stream.hpp"
#include "realtime/hub.hpp"
#include "realtime/signalr.hpp"

using namespace halvora::service;

namespace {
struct Sink : StreamSink {
  bool closed = false;
  void send(std::string) override {}
  void close() override { closed = true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KioskStreams kiosks;
  static Hub hub(kiosks);
  auto sink = std::make_shared<Sink>();
  auto session = hub.openSession("fuzz", {"clinic:fuzz", "user:fuzz"});
  session->onOpen(sink);
  session->onMessage(std::string(R"({"protocol":"json","version":1})") + kRecordSeparator);
  // The first byte picks where the input is split into two messages.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = size ? data[0] % (size + 1) : 0;
  try {
    session->onMessage(input.substr(0, cut));
    session->onMessage(input.substr(cut));
  } catch (...) {
    std::abort();  // a throw here would skip the network layer's close path
  }
  if (sink->closed && hub.connectionCount() != 0) std::abort();  // closed but still subscribed
  session->onClose();
  if (hub.connectionCount() != 0) std::abort();
  return 0;
}
