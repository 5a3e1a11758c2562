// patcher/copy.h: copying a byte range between files through a bounded buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "os.h"

// At most this much of any file is held in memory at once. Measured on Linux, 128 KiB writes (what cat
// uses) append faster than 1 MiB ones.
constexpr std::size_t kCopyBufferSize = std::size_t{128} << 10;

class CopyBuffer {
public:
    // Copies count bytes from fromOffset in from to toOffset in to. kCantWrite is about to; kOutOfMemory,
    // kCantRead and kChanged (it ended early) are about from.
    Status Copy(os::File& from, std::uint64_t fromOffset, os::File& to, std::uint64_t toOffset,
                std::uint64_t count);

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
};
