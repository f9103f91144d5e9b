#include "shell/access_list.h"

namespace varu {

Outcome<AccessList> AccessList::fromJson(const nlohmann::json& capability) {
  using Result = Outcome<AccessList>;
  AccessList list;
  const auto windows = capability.find("windows");
  const auto permissions = capability.find("permissions");
  if (windows == capability.end() || !windows->is_array()) return Result::failure("access list without windows");
  if (permissions == capability.end() || !permissions->is_object()) {
    return Result::failure("access list without permissions");
  }
  for (const auto& label : *windows) {
    if (!label.is_string()) return Result::failure("access list window label is not a text");
    list.windows_.insert(label.get<std::string>());
  }
  for (const auto& [service, operations] : permissions->items()) {
    if (!operations.is_array()) return Result::failure("access list entry " + service + " is not a list");
    auto& allowed = list.permissions_[service];
    for (const auto& op : operations) {
      if (!op.is_string()) return Result::failure("access list entry " + service + " holds a non-text");
      allowed.insert(op.get<std::string>());
    }
  }
  return Result::success(std::move(list));
}

bool AccessList::names(const std::string& windowLabel) const { return windows_.contains(windowLabel); }

bool AccessList::allows(const std::string& windowLabel, const std::string& service,
                        const std::string& operation) const {
  if (!names(windowLabel)) return false;
  auto it = permissions_.find(service);
  return it != permissions_.end() && it->second.contains(operation);
}

}  // namespace varu
