// The states and union territories of India, with the districts and talukas of those the
// service knows in detail. Compiled in from data/locations.json and read once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::service {

std::string_view shippedLocations();

class Locations {
 public:
  // Parses the shipped table; throws when it is malformed.
  static const Locations& shipped();
  explicit Locations(std::string_view json);

  const std::vector<std::string>& states() const { return stateNames_; }
  // The states whose districts are listed.
  std::vector<std::string> statesWithData() const;
  // Names compare without regard to case. Unknown names answer nullopt; a known state or
  // district without details answers an empty list.
  std::optional<std::vector<std::string>> districts(std::string_view state) const;
  std::optional<std::vector<std::string>> talukas(std::string_view state,
                                                  std::string_view district) const;

 private:
  struct District {
    std::string name;
    std::vector<std::string> talukas;
  };
  struct State {
    std::string name;
    std::vector<District> districts;
  };
  const State* findState(std::string_view name) const;
  std::vector<State> states_;
  std::vector<std::string> stateNames_;
};

}  // namespace halvora::service
