// common/case_blind_path_posix.cpp
#include "case_blind_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ascii_case.h"

std::optional<std::vector<std::string>> EntriesIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR) return std::vector<std::string>{};
        return std::nullopt;
    }
    const std::string folded = FoldAsciiCase(name);
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate != "." && candidate != ".." && FoldAsciiCase(candidate) == folded) found.push_back(candidate);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The first entry of folder, in byte order, equal to name ignoring case; empty when there is none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
    const std::vector<std::string> found = EntriesIgnoringCase(folder, name).value_or(std::vector<std::string>{});
    return found.empty() ? std::string() : found.front();
}

}  // namespace

std::string FindPathIgnoringCase(const std::string& path) {
    std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
    bool lost = false;
    std::size_t start = resolved.size();
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const std::string prefix = resolved.empty() || resolved.back() == '/' ? resolved : resolved + "/";
        std::string next = prefix + part;
        if (!lost && part != "." && part != ".." && !Exists(next)) {
            const std::string found = FindEntryIgnoringCase(resolved, part);
            if (found.empty())
                lost = true;
            else
                next = prefix + found;
        }
        resolved = next;
    }
    if (!path.empty() && path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
    return resolved;
}
