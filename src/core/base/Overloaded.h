#pragma once

// One visitor for std::visit out of several lambdas, one per alternative.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang 14).
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;
