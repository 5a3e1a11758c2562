// patcher/copy.h: copying a byte range between streams through a bounded buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// At most this much of any file is held in memory at once. Measured on Linux, 128 KiB writes (what cat
// uses) append faster than 1 MiB ones.
constexpr std::size_t kCopyBufferSize = std::size_t{128} << 10;

enum class CopyStatus { kOk, kOutOfMemory, kReadFailed, kEndedEarly, kWriteFailed };

class CopyBuffer {
public:
    // Copies count bytes from the current position of from to the current position of to.
    CopyStatus Copy(std::FILE* from, std::FILE* to, std::uint64_t count);

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
};
