#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace veltrin {

// The failure side of a handler's result: the text the page shows unchanged.
struct Error {
    std::string message;
};

// The success value of a handler that has nothing to report (answered as null).
using Nothing = std::monostate;

// A handler's outcome: its answer value or its error string, never both.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}
    // A result of another value type whose value converts (a JSON value into an ordered one).
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U>) Result(Result<U> other)
        : state_(other ? std::variant<T, Error>(std::in_place_index<0>, std::move(other).value())
                       : std::variant<T, Error>(std::in_place_index<1>, Error{other.error()})) {}

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
    [[nodiscard]] const std::string& error() const& { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace veltrin
