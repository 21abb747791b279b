// Callers of the doctor-practice endpoints and the small display rules they share.
#pragma once

#include <cstdint>
#include <string>

#include "app.hpp"

namespace halvora::service {

// A signed-in doctor, front-desk user or administrator with a clinic; 403 for anyone else. The
// clinic always comes from the account, never from the request.
User requirePracticeCaller(App& app, const Request& request);
// The same, limited to the roles that run a consultation queue (doctor, admin).
User requireQueueOwner(App& app, const Request& request);

// A doctor's name with exactly one "Dr. " in front ("dr mehta" -> "Dr. Mehta").
std::string formatDoctorName(const std::string& name);

// The number of characters (code points) of UTF-8 text.
std::size_t utf8Length(const std::string& text);

}  // namespace halvora::service
