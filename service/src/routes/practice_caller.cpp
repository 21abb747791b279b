#include "routes/practice_caller.hpp"

#include <cctype>

namespace halvora::service {

User requirePracticeCaller(App& app, const Request& request) {
  auto user = app.requireUser(request);
  if (!user.clinicId || (user.role != "doctor" && user.role != "staff" && user.role != "admin"))
    throw ApiError{403, "Only clinic accounts can do this", "FORBIDDEN", {}};
  return user;
}

User requireQueueOwner(App& app, const Request& request) {
  auto user = requirePracticeCaller(app, request);
  if (user.role == "staff")
    throw ApiError{403, "Only doctors can manage their queue", "FORBIDDEN", {}};
  return user;
}

std::string formatDoctorName(const std::string& name) {
  std::size_t i = 0;
  while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
  std::size_t rest = i;
  if (i + 2 <= name.size() && std::tolower(static_cast<unsigned char>(name[i])) == 'd' &&
      std::tolower(static_cast<unsigned char>(name[i + 1])) == 'r') {
    std::size_t j = i + 2;
    // "Dr" is a title only when a dot, a blank or the end follows (Drishti keeps her name).
    if (j == name.size() || name[j] == '.' || std::isspace(static_cast<unsigned char>(name[j]))) {
      if (j < name.size() && name[j] == '.') ++j;
      rest = j;
    }
  }
  while (rest < name.size() && std::isspace(static_cast<unsigned char>(name[rest]))) ++rest;
  auto end = name.size();
  while (end > rest && std::isspace(static_cast<unsigned char>(name[end - 1]))) --end;
  if (end <= rest) return name;
  auto bare = name.substr(rest, end - rest);
  // Same reading as the front end: the name after the title starts with a capital.
  if (std::islower(static_cast<unsigned char>(bare[0])))
    bare[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(bare[0])));
  return "Dr. " + bare;
}

std::size_t utf8Length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace halvora::service
