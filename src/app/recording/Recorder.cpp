/*
 * Runs one recording on two threads that share a fixed set of frame buffers. A buffer's index
 * moves from free_ to capture(), which fills it, then through ready_ to encode(), which writes it
 * and puts it back in free_. mutex_ guards those lists and the outcome, while the slow reading and
 * writing happen with it released. stop() only raises a flag: capture() ends first, encode()
 * writes what is still queued and closes the file, and then finished() is posted to the recorder's
 * own thread.
 */
#include "app/recording/Recorder.h"

#include <QMetaObject>

Recorder::Recorder(std::unique_ptr<FrameSource> source, VideoCodecs& codecs, Options options,
                   QObject* parent)
    : QObject(parent), source_(std::move(source)), codecs_(codecs), options_(std::move(options)) {
    // At least 1, since capture() divides by it.
    options_.fps = std::clamp(options_.fps, 1, 60);
    options_.buffers = std::max(1, options_.buffers);
}

// The threads use the members, so both must be over before any member goes; joining also waits for
// the file to be finished.
Recorder::~Recorder() {
    stop();
    if (capturing_.joinable()) capturing_.join();
    if (encoding_.joinable()) encoding_.join();
}

Status Recorder::start() {
    // capturing_ stays joinable until the destructor, so a recorder makes one recording; after a
    // failed open, start() can be called again.
    if (capturing_.joinable()) return Failure{QStringLiteral("The recording has started.")};
    auto writer = codecs_.open({options_.path, options_.format, source_->size(), options_.fps, {}});
    if (!writer)
        return Failure{
            QStringLiteral("The recording couldn't start: %1.").arg(writer.failure().message)};
    writer_ = std::move(writer).value();
    // Sized once, before the threads exist: they use elements without the lock, so the vectors
    // must not grow later.
    frames_.resize(size_t(options_.buffers));
    times_.resize(size_t(options_.buffers));
    for (int i = 0; i < options_.buffers; ++i) free_.push_back(i);
    outcome_.path = options_.path;
    started_ = Clock::now();
    capturing_ = std::thread([this] { capture(); });
    encoding_ = std::thread([this] { encode(); });
    return succeeded();
}

// No wake is needed, as capture() looks at paused_ when its next tick comes due.
void Recorder::pause() {
    std::lock_guard lock(mutex_);
    if (paused_ || stopping_) return;
    paused_ = true;
    pausedAt_ = Clock::now();
}

void Recorder::resume() {
    {
        std::lock_guard lock(mutex_);
        if (!paused_) return;
        paused_ = false;
        pausedFor_ += Clock::now() - pausedAt_;
    }
    wake_.notify_all();
}

void Recorder::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

// While paused the end is held at pausedAt_: paused 5 s after the start with 2 s of earlier pauses
// gives 3000, however late `now` is.
qint64 Recorder::recordedMsLocked(Clock::time_point now) const {
    if (started_ == Clock::time_point{}) return 0;
    const Clock::time_point end = paused_ ? pausedAt_ : now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - started_ - pausedFor_)
        .count();
}

qint64 Recorder::elapsedMs() const {
    std::lock_guard lock(mutex_);
    return recordedMsLocked(Clock::now());
}

void Recorder::capture() {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / options_.fps);
    std::unique_lock lock(mutex_);
    qint64 tick = 0;
    for (;;) {
        // Ticks count recorded time, so a pause moves the ones after it along.
        const auto due = started_ + pausedFor_ + period * tick;
        // True means stopped or paused, false that the tick is due. After a pause the same tick is
        // tried again with its due time moved: at 10 frames a second, tick 5 goes from 500 to 3500
        // ms after a 3 s pause.
        if (wake_.wait_until(lock, due, [&] { return stopping_ || paused_; })) {
            if (stopping_) break;
            wake_.wait(lock, [&] { return stopping_ || !paused_; });
            continue;
        }
        const qint64 ms = recordedMsLocked(Clock::now());
        if (ms >= options_.longest.count()) {
            outcome_.reachedLongest = true;
            stopping_ = true;
            break;
        }
        ++tick;
        // A tick that is already past (the machine was busy) takes its frame now and the ticks
        // it ran over are left out, so frames never bunch up.
        const auto late = Clock::now() - (started_ + pausedFor_ + period * tick);
        // At 10 frames a second, tick 3 (due at 300 ms) that runs at 560 makes tick 4 160 ms late:
        // one is missed, and tick 5 comes next.
        if (late > period) {
            const qint64 missed = late / period;
            tick += missed;
            outcome_.dropped += missed;  // missing from the video as surely as dropped ones
        }
        if (free_.empty()) {
            ++outcome_.dropped;
            continue;
        }
        const int slot = free_.back();
        free_.pop_back();
        // The slot is in neither list now, so this thread alone touches its frame while the lock
        // is off.
        lock.unlock();
        const Status read = source_->read(frames_[size_t(slot)]);
        lock.lock();
        if (!read) {
            outcome_.problem = read.failure().message;
            stopping_ = true;
            free_.push_back(slot);
            break;
        }
        times_[size_t(slot)] = ms;
        ready_.push_back(slot);
        wake_.notify_all();
    }
    outcome_.ms = recordedMsLocked(Clock::now());
    captureDone_ = true;
    wake_.notify_all();
}

void Recorder::encode() {
    std::unique_lock lock(mutex_);
    bool writing = true;
    for (;;) {
        // What was captured is written even after a stop, up to the capture's end.
        wake_.wait(lock, [&] { return !ready_.empty() || captureDone_; });
        if (ready_.empty()) break;
        const int slot = ready_.front();
        ready_.pop_front();
        lock.unlock();
        // After a failed write the queue is still emptied, without writing, so the loop can reach
        // its end.
        Status added = writing ? writer_->add(frames_[size_t(slot)], times_[size_t(slot)])
                               : Status(succeeded());
        lock.lock();
        free_.push_back(slot);
        if (writing && !added) {
            writing = false;
            stopping_ = true;  // the capture ends at its next tick
            wake_.notify_all();
            outcome_.problem =
                added.failure().status == 507
                    ? QStringLiteral(
                          "The disk is full, so the recording stopped. What was "
                          "recorded until then is kept.")
                    : QStringLiteral("The recording stopped: %1.").arg(added.failure().message);
        } else if (writing) {
            ++outcome_.frames;
        }
    }
    lock.unlock();
    const Status finished = writer_->finish();
    lock.lock();
    if (!finished && outcome_.problem.isEmpty())
        outcome_.problem = QStringLiteral("The recording couldn't be finished: %1.")
                               .arg(finished.failure().message);
    outcome_.kept = outcome_.frames > 0;
    const Outcome outcome = outcome_;
    lock.unlock();
    // Queued, so the signal is emitted on the recorder's thread and not on this one. The local
    // Status named finished hides the signal, hence `this->`.
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit this->finished(outcome); }, Qt::QueuedConnection);
}
