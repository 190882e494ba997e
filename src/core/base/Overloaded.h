#pragma once

// One visitor for std::visit out of several lambdas, one per alternative.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
