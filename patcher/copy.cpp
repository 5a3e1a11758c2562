// patcher/copy.cpp
#include "copy.h"

#include <algorithm>
#include <new>

CopyStatus CopyBuffer::Copy(std::FILE* from, std::FILE* to, std::uint64_t count) {
    if (count != 0 && !buffer_) {
        buffer_.reset(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
        if (!buffer_) return CopyStatus::kOutOfMemory;
    }
    while (count != 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBufferSize));
        const std::size_t got = std::fread(buffer_.get(), 1, chunk, from);
        if (got != chunk) return std::ferror(from) ? CopyStatus::kReadFailed : CopyStatus::kEndedEarly;
        if (std::fwrite(buffer_.get(), 1, chunk, to) != chunk) return CopyStatus::kWriteFailed;
        count -= chunk;
    }
    return CopyStatus::kOk;
}
