#pragma once
// A value or an error text: every host operation answers one or the other,
// and the error text is what the page finally sees.
#include <string>
#include <utility>
#include <variant>

namespace verolune {

struct Err {
  std::string text;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  Err take_error() { return std::move(std::get<1>(v_)); }

 private:
  std::variant<T, Err> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace verolune
