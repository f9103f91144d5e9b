#pragma once
// The answer of a host operation: its value, or one error text for the page.
#include <string>
#include <utility>
#include <variant>

namespace varu {

/// Success value of an operation that answers nothing (the page receives null).
struct Nothing {};

template <class T>
class Outcome {
 public:
  static Outcome success(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
  static Outcome failure(std::string error) { return Outcome(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return state_.index() == 0; }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  Outcome(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, std::string> state_;
};

}  // namespace varu
