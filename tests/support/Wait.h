#pragma once

#include <functional>

// Polls `condition` until it holds or `ms` milliseconds have passed, letting Qt events run.
bool waitFor(const std::function<bool()>& condition, int ms = 5000);
