// The video module's entry point: FFmpeg's codecs, made on request.
#include "engines/Engines.h"
#include "ffmpeg/FfmpegVideo.h"

extern "C" {

__attribute__((visibility("default"))) VideoCodecs* kelvaneMakeVideoCodecs() {
    return new FfmpegVideo();  // owned by the caller
}
}
