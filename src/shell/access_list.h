#pragma once
// Which shell service operations the web views may call, by window label.
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"

namespace varu {

class AccessList {
 public:
  /// From the embedded capability: {identifier, windows:[...], permissions:{service:[op...]}}.
  static Outcome<AccessList> fromJson(const nlohmann::json& capability);

  bool allows(const std::string& windowLabel, const std::string& service, const std::string& operation) const;
  /// Whether the label is one of the windows the list names.
  bool names(const std::string& windowLabel) const;

 private:
  std::set<std::string> windows_;
  std::map<std::string, std::set<std::string>> permissions_;
};

}  // namespace varu
