#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// A failure the user can be told about: one sentence and, for network work, the HTTP status
// (0 when there was none).
struct [[nodiscard]] Failure {
    QString message;
    int status = 0;
    bool operator==(const Failure&) const = default;
};

// What every fallible operation of the core returns: its value, or the error saying why not.
template <class T, class E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(E error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& failure() const { return std::get<1>(state_); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> state_;
};

// For operations that give nothing back but may fail.
struct Done {
    bool operator==(const Done&) const = default;
};
using Status = Result<Done>;
inline Status succeeded() {
    return Done{};
}
