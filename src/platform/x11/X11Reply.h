#pragma once

#include <cstdlib>
#include <memory>

// Replies of the XCB library, which the caller frees with free().
namespace X11 {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace X11
