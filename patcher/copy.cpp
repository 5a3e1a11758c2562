// patcher/copy.cpp
#include "copy.h"

#include <algorithm>
#include <new>

CopyStatus CopyBuffer::Copy(os::File& from, std::uint64_t fromOffset, os::File& to, std::uint64_t toOffset,
                            std::uint64_t count) {
    if (count != 0 && !buffer_) {
        buffer_.reset(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
        if (!buffer_) return CopyStatus::kOutOfMemory;
    }
    while (count != 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBufferSize));
        std::size_t got = 0;
        if (!from.ReadAt(fromOffset, buffer_.get(), chunk, got)) return CopyStatus::kReadFailed;
        if (got != chunk) return CopyStatus::kEndedEarly;
        if (!to.WriteAt(toOffset, buffer_.get(), chunk)) return CopyStatus::kWriteFailed;
        fromOffset += chunk;
        toOffset += chunk;
        count -= chunk;
    }
    return CopyStatus::kOk;
}
