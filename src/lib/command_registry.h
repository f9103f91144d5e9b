#pragma once
// The application commands the page calls by name: each device area adds its own,
// as a name, the readers of its arguments (in order) and a body. The registry reads
// the arguments from the call's JSON object, runs the body with their values and
// turns its answer into JSON.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/arguments.h"
#include "lib/outcome.h"

namespace varu {

using Bytes = std::vector<std::uint8_t>;

/// One named argument of a command and how its JSON value becomes a native one.
template <class T>
struct Arg {
  const char* key;
  std::function<Outcome<T>(const nlohmann::json&)> read;
};

namespace arg {
inline Arg<std::string> text(const char* key) { return {key, &readText}; }
inline Arg<Bytes> bytes(const char* key) { return {key, &readBytes}; }
/// An integer from 0 to the largest value of `T`.
template <class T>
Arg<T> count(const char* key) {
  return {key, [](const nlohmann::json& value) {
            auto n = readCount(value, std::numeric_limits<T>::max());
            return n.ok() ? Outcome<T>::success(static_cast<T>(n.value())) : Outcome<T>::failure(n.error());
          }};
}
}  // namespace arg

/// The JSON the page receives for a body's value.
inline nlohmann::json commandJson(const Nothing&) { return nullptr; }
inline nlohmann::json commandJson(const std::vector<std::string>& list) { return list; }
inline nlohmann::json commandJson(const Bytes& bytes) {
  nlohmann::json array = nlohmann::json::array();
  for (auto b : bytes) array.push_back(static_cast<unsigned>(b));
  return array;
}
inline nlohmann::json commandJson(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

class CommandRegistry {
 public:
  using Answer = Outcome<nlohmann::json>;

  CommandRegistry() = default;
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;
  /// The objects held for the bodies go first (newest first), while the bodies are
  /// still there.
  ~CommandRegistry() {
    while (!held_.empty()) held_.pop_back();
  }

  /// Adds the command `name`: `body` runs with the values of `args`, read in order;
  /// the first argument missing or of the wrong kind refuses the call, naming it.
  /// A name added again replaces the earlier command.
  template <class Body, class... T>
  void add(const std::string& name, Body body, Arg<T>... args) {
    commands_[name] = [name, body = std::move(body),
                       readers = std::make_tuple(std::move(args)...)](const nlohmann::json& json) {
      return std::apply([&](const auto&... reader) { return run(name, body, json, reader...); }, readers);
    };
  }

  /// Keeps `object` (something the bodies use, such as a running reader) as long as
  /// the registry lives, and answers it.
  template <class T>
  T& hold(std::unique_ptr<T> object) {
    T& kept = *object;
    held_.push_back(std::shared_ptr<void>(std::move(object)));
    return kept;
  }

  /// Runs the command on the calling thread. Nothing when no command has that name:
  /// the caller declines the call. Otherwise the command's JSON value or its error text.
  std::optional<Answer> dispatch(const std::string& name, const nlohmann::json& args) const {
    auto found = commands_.find(name);
    if (found == commands_.end()) return std::nullopt;
    return found->second(args);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& [name, command] : commands_) list.push_back(name);
    return list;
  }

 private:
  template <class T>
  static bool take(const std::string& command, const nlohmann::json& json, const Arg<T>& reader, std::optional<T>& slot,
                   std::optional<std::string>& refusal) {
    const auto refuse = [&](const std::string& reason) {
      refusal = "invalid args `" + std::string(reader.key) + "` for command `" + command + "`: " + reason;
      return false;
    };
    if (!json.is_object()) return refuse("command " + command + " missing required key " + reader.key);
    auto value = json.find(reader.key);
    if (value == json.end()) return refuse("command " + command + " missing required key " + reader.key);
    auto converted = reader.read(*value);
    if (!converted.ok()) return refuse(converted.error());
    slot = std::move(converted.value());
    return true;
  }

  template <class Body, class... T>
  static Answer run(const std::string& command, const Body& body, const nlohmann::json& json,
                    const Arg<T>&... readers) {
    std::optional<std::string> refusal;
    std::tuple<std::optional<T>...> values;
    // Left to right, stopping at the first refusal.
    std::apply([&](auto&... slot) { (void)(take(command, json, readers, slot, refusal) && ...); }, values);
    if (refusal) return Answer::failure(*refusal);
    auto outcome = std::apply([&](auto&... slot) { return body(std::move(*slot)...); }, values);
    if (!outcome.ok()) return Answer::failure(outcome.error());
    return Answer::success(commandJson(outcome.value()));
  }

  std::map<std::string, std::function<Answer(const nlohmann::json&)>> commands_;
  std::vector<std::shared_ptr<void>> held_;
};

/// The text with which the shell declines a name that no command answers to.
inline std::string commandNotFound(const std::string& name) { return "command " + name + " not found"; }

}  // namespace varu
