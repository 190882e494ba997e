#pragma once

#include <QObject>

#include <functional>
#include <memory>

class CancelState : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;
signals:
    void fired();
};

// A way to stop work that is waiting on something. Copies share one state: cancelling any copy
// cancels them all, and whatever was hooked with onCancel runs once, at once.
class CancelToken {
public:
    CancelToken() : state_(std::make_shared<CancelState>()) {}

    void cancel() const {
        if (state_->cancelled) return;
        state_->cancelled = true;
        emit state_->fired();
    }
    bool isCancelled() const { return state_->cancelled; }

    // Runs `action` when the token is cancelled, for as long as `context` lives.
    QMetaObject::Connection onCancel(QObject* context, std::function<void()> action) const {
        return QObject::connect(state_.get(), &CancelState::fired, context, std::move(action));
    }

private:
    std::shared_ptr<CancelState> state_;
};
