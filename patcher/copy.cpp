// patcher/copy.cpp
#include "copy.h"

#include <algorithm>
#include <new>

Status CopyBuffer::Copy(os::File& from, std::uint64_t fromOffset, os::File& to, std::uint64_t toOffset,
                        std::uint64_t count) {
    // Allocated at the first copy that has bytes to move and kept for later calls; a count of 0
    // touches neither file.
    if (count != 0 && !buffer_) {
        buffer_.reset(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
        if (!buffer_) return Status::kOutOfMemory;
    }
    while (count != 0) {
        // The minimum is taken in 64 bits, before the cast. 300 KiB goes as 128, 128 and 44.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBufferSize));
        std::size_t got = 0;
        if (!from.ReadAt(fromOffset, buffer_.get(), chunk, got)) return Status::kCantRead;
        // Chunks written before a failure stay in the target; undoing them is left to the caller.
        if (got != chunk) return Status::kChanged;
        if (!to.WriteAt(toOffset, buffer_.get(), chunk)) return Status::kCantWrite;
        fromOffset += chunk;
        toOffset += chunk;
        count -= chunk;
    }
    return Status::kOk;
}
