/*
 * Turns a JSON table of states, districts and talukas into vectors and answers name lookups by
 * scanning them. The shared table is built on first use and only read afterwards. District and
 * taluka lookups resolve the state first, so an unknown state gives nullopt before a district name
 * is considered.
 */
#include "locations.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace halvora::service {

namespace {
// The size check comes first because std::equal takes b's length on trust. The casts matter:
// std::tolower is undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

const Locations& Locations::shipped() {
  // Initialised once even when threads race here; if parsing throws, the next call tries again.
  static const Locations table(shippedLocations());
  return table;
}

Locations::Locations(std::string_view json) {
  auto doc = nlohmann::json::parse(json);
  for (const auto& s : doc.at("states")) {
    State state{s.at("name").get<std::string>(), {}};
    // A missing "districts" or "talukas" becomes an empty list, while a missing "name" throws.
    for (const auto& d : s.value("districts", nlohmann::json::array()))
      state.districts.push_back(
          {d.at("name").get<std::string>(),
           d.value("talukas", nlohmann::json::array()).get<std::vector<std::string>>()});
    // Copied before the move below empties state.
    stateNames_.push_back(state.name);
    states_.push_back(std::move(state));
  }
}

const Locations::State* Locations::findState(std::string_view name) const {
  for (const auto& s : states_)
    if (sameName(s.name, name)) return &s;
  return nullptr;
}

std::vector<std::string> Locations::statesWithData() const {
  std::vector<std::string> out;
  for (const auto& s : states_)
    if (!s.districts.empty()) out.push_back(s.name);
  return out;
}

std::optional<std::vector<std::string>> Locations::districts(std::string_view state) const {
  auto s = findState(state);
  if (!s) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& d : s->districts) out.push_back(d.name);
  return out;
}

std::optional<std::vector<std::string>> Locations::talukas(std::string_view state,
                                                           std::string_view district) const {
  auto s = findState(state);
  if (!s) return std::nullopt;
  // A state without details knows none of its districts: whatever was typed gets no talukas.
  if (s->districts.empty()) return std::vector<std::string>{};
  for (const auto& d : s->districts)
    if (sameName(d.name, district)) return d.talukas;
  return std::nullopt;
}

}  // namespace halvora::service
