// What another process sends over the single-instance socket, and what the running copy answers:
// arbitrary bytes must be refused or read into something that encodes back to the same request.
#include "core/ipc/CaptureLine.h"
#include "core/ipc/FullShotRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto request = FullShotRequest::decode(line)) {
        if (FullShotRequest::decode(request->encode()) != request) std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto capture = CaptureLine::readRequest(text))
        if (CaptureLine::readRequest(CaptureLine::request(*capture)) != capture) std::abort();
    if (const auto path = CaptureLine::readEditRequest(text))
        if (CaptureLine::readEditRequest(CaptureLine::editRequest(*path)) != path) std::abort();
    if (const auto answer = FullShotRequest::readAnswer(line); answer && answer->ok()) {
        const auto again = FullShotRequest::readAnswer(FullShotRequest::answer(*answer));
        if (!again || !again->ok() || again->value() != answer->value()) std::abort();
    }
    return 0;
}
