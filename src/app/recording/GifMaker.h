#pragma once

#include "platform/VideoCodecs.h"

#include <QString>

#include <atomic>

// An animated GIF made from a video: at most `fps` frames a second and `width` pixels wide (never
// made larger), with one palette for the whole video, chosen from all of its frames. Reads the
// video twice: once for the colours, once for the frames. Slow for a long video; call it off the
// main thread.
namespace GifMaker {

struct Limits {
    int fps = 15;
    int width = 800;
};

// `cancelled`, when given and set, ends the work at the next frame.
Status make(VideoCodecs& codecs, const QString& video, const QString& gif, Limits limits = {},
            const std::atomic<bool>* cancelled = nullptr);

}  // namespace GifMaker
