/*
 * Cuts queue payloads down for their audience: kiosks get a copy built from listed fields,
 * signed-in screens get the full entries minus symptoms. Both act only on "queueUpdated" with an
 * array and return other payloads unchanged.
 */
#include "realtime/kiosk_view.hpp"

namespace halvora::service {

nlohmann::json kioskQueueEntry(const nlohmann::json& entry) {
  nlohmann::json out = nlohmann::json::object();
  // A list of what may pass: a new queue field stays off the kiosks until it is named here.
  for (const char* key :
       {"id", "tokenNumber", "status", "doctorId", "doctorName", "calledAt", "calledBy"})
    if (entry.contains(key)) out[key] = entry[key];
  if (const auto p = entry.find("patient"); p != entry.end() && p->is_object()) {
    auto& shown = out["patient"] = nlohmann::json::object();
    for (const char* key : {"name", "age", "gender"})
      if (p->contains(key)) shown[key] = (*p)[key];
  }
  return out;
}

nlohmann::json kioskPayload(std::string_view event, const nlohmann::json& payload) {
  if (event != "queueUpdated" || !payload.is_array()) return payload;
  auto out = nlohmann::json::array();
  for (const auto& entry : payload)
    if (entry.is_object()) out.push_back(kioskQueueEntry(entry));
  return out;
}

nlohmann::json queueEventPayload(std::string_view event, const nlohmann::json& payload) {
  if (event != "queueUpdated" || !payload.is_array()) return payload;
  auto out = payload;
  for (auto& entry : out) {
    // Non-object entries stay in this copy, whereas kioskPayload() drops them.
    if (!entry.is_object()) continue;
    entry.erase("symptoms");
    if (auto p = entry.find("patient"); p != entry.end() && p->is_object()) p->erase("symptoms");
  }
  return out;
}

}  // namespace halvora::service
