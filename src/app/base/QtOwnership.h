#pragma once

#include <QObject>

#include <algorithm>
#include <memory>
#include <vector>

// Owns a QObject that may still be inside one of its own event handlers when let go: the object is
// deleted by the event loop once that handler has returned.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

template <class T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;

// Windows owned by one list (the open pins, the open viewers): each lives exactly as long as it
// is in the list. A window let go from inside one of its own handlers is freed by the event loop
// once that handler has returned; `clear` frees them all at once (not from a handler).
template <class W>
class OwnedWindows {
public:
    W* add(std::unique_ptr<W> window) { return windows_.emplace_back(std::move(window)).get(); }
    std::vector<W*> all() const {
        std::vector<W*> out;
        for (const auto& window : windows_) out.push_back(window.get());
        return out;
    }
    // False when the window is not in the list.
    bool letGo(W* window) {
        const auto it = std::find_if(windows_.begin(), windows_.end(),
                                     [window](const auto& held) { return held.get() == window; });
        if (it == windows_.end()) return false;
        it->release()->deleteLater();
        windows_.erase(it);
        return true;
    }
    void clear() {
        auto gone = std::move(windows_);
        windows_.clear();
    }

private:
    std::vector<std::unique_ptr<W>> windows_;
};
