// bench/copy_floor.cpp: the floor for saving originals: each file read and written to a new one in 128 KiB
// pieces, then flushed to the device with one fsync, as a plain copy that survives a power cut does.
//   copy_floor FROM TO [FROM TO]...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

bool Copy(const char* from, const char* to) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buffer(128 * 1024);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            ok = put > 0;
            done += put;
        }
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fputs("usage: copy_floor FROM TO [FROM TO]...\n", stderr);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!Copy(argv[i], argv[i + 1])) {
            std::perror(argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
