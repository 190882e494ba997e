// What another process sends over the single-instance socket, and what the running copy answers:
// arbitrary bytes must be refused or read into something that encodes back to the same request.
#include "ipc/FullShotRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto request = FullShotRequest::decode(line)) {
        if (FullShotRequest::decode(request->encode()) != request) std::abort();
    }
    if (const auto answer = FullShotRequest::readAnswer(line); answer && answer->ok()) {
        const auto again = FullShotRequest::readAnswer(FullShotRequest::answer(*answer));
        if (!again || !again->ok() || again->value() != answer->value()) std::abort();
    }
    return 0;
}
