// Error values with a context chain, and Expected<T>: a value or an Error.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

// An error is a chain of messages, outermost first. Callers that know more wrap it with
// context(); the entry point prints the chain joined by ": " once.
class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  Error& context(std::string outer) & {
    chain_.insert(chain_.begin(), std::move(outer));
    return *this;
  }
  Error&& context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  const std::vector<std::string>& chain() const { return chain_; }

  std::string display() const {
    std::string out;
    for (size_t i = 0; i < chain_.size(); ++i) {
      if (i != 0) out += ": ";
      out += chain_[i];
    }
    return out;
  }

 private:
  std::vector<std::string> chain_;
};

// A value or an error. E is Error unless a module has a richer error record (the Python
// front end's PythonError carries a byte range).
template <class T, class E = Error>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok() && "value() on an error");
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok() && "value() on an error");
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok() && "value() on an error");
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    assert(!ok() && "error() on a value");
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!ok() && "error() on a value");
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok() && "error() on a value");
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, E> state_;
};

template <>
class [[nodiscard]] Expected<void, Error> {
 public:
  Expected() = default;
  Expected(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  Error& error() & {
    assert(!ok_ && "error() on success");
    return error_;
  }
  const Error& error() const& {
    assert(!ok_ && "error() on success");
    return error_;
  }
  Error&& error() && {
    assert(!ok_ && "error() on success");
    return std::move(error_);
  }

 private:
  Error error_{""};
  bool ok_ = true;
};

}  // namespace tw
