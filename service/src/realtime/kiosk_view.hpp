#pragma once
// What a waiting-room screen may show of the clinic's queue: who is waiting and being seen,
// never a phone number or a complaint. The kiosk's queue reads and its event stream both pass
// entries through here.
#include <nlohmann/json.hpp>

namespace halvora::service {

// One queue entry as the waiting room sees it: id, token, status, doctor, who called it and when,
// and the patient's name, age and gender.
nlohmann::json kioskQueueEntry(const nlohmann::json& entry);

// The kiosk stream's copy of an event's payload: a pushed queue becomes the kiosk's view of it;
// other events go as they are.
nlohmann::json kioskPayload(std::string_view event, const nlohmann::json& payload);

// A pushed queue as the signed-in screens get it: without the patients' complaints, which a
// queue change repeats to every screen of the clinic each time; a screen that shows them reads
// GET /queue. Other events pass unchanged.
nlohmann::json queueEventPayload(std::string_view event, const nlohmann::json& payload);

}  // namespace halvora::service
