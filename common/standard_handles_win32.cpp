// common/standard_handles_win32.cpp
#include "standard_handles_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

namespace {

// A value a parent passed that is no open handle here could name a file this program opens later.
bool IsMissing(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    SetLastError(NO_ERROR);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

}  // namespace

void OpenMissingStandardHandles(bool runtimeDescriptors) {
    const struct {
        DWORD id;
        int fd;
    } streams[] = {{STD_INPUT_HANDLE, 0}, {STD_OUTPUT_HANDLE, 1}, {STD_ERROR_HANDLE, 2}};
    for (const auto& stream : streams) {
        const bool systemMissing = IsMissing(GetStdHandle(stream.id));
        // The runtime took its descriptors' handles before main, from its parent or from the system.
        const bool runtimeMissing =
            runtimeDescriptors && IsMissing(reinterpret_cast<HANDLE>(_get_osfhandle(stream.fd)));
        if (!systemMissing && !runtimeMissing) continue;
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE) continue;
        if (runtimeMissing) {
            const int fd =
                _open_osfhandle(reinterpret_cast<std::intptr_t>(nul), stream.fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (fd < 0) {
                CloseHandle(nul);
                continue;
            }
            if (fd != stream.fd) {
                const bool copied = _dup2(fd, stream.fd) == 0;
                _close(fd);
                if (!copied) continue;
            }
            nul = reinterpret_cast<HANDLE>(_get_osfhandle(stream.fd));
        }
        if (systemMissing) SetStdHandle(stream.id, nul);
    }
}
