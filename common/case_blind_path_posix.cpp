// common/case_blind_path_posix.cpp
#include "case_blind_path.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ascii_case.h"

// Gathers the entries whose names match once ASCII case is folded: "README" and "Readme" in one
// folder both come back. An empty list means no match or no such folder; nullopt means the folder
// could not be opened for another reason.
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
    // readdir promises no order, so sorting keeps the result repeatable: "README" comes before
    // "Readme".
    std::sort(found.begin(), found.end());
    return found;
}

std::string FindPathIgnoringCase(const std::string& path) {
    return ResolvePathIgnoringCase(path, '/', [](const std::string& folder, std::vector<std::string>& names) {
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        // Unlike EntriesIgnoringCase, an absent folder and an unreadable one both give false here.
        if (!dir) return false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        return true;
    });
}
