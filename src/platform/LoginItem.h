#pragma once

#include "core/base/Result.h"

// Whether the desktop starts Kelvane when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    virtual Status setEnabled(bool enabled) = 0;
};
