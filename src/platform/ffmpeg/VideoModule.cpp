// The video module's entry point: FFmpeg's codecs, made on request.
#include "platform/engines/Engines.h"
#include "platform/ffmpeg/FfmpegVideo.h"

extern "C" {

__attribute__((visibility("default"))) VideoCodecs* kelvaneMakeVideoCodecs() {
    return new FfmpegVideo();  // owned by the caller
}
}
