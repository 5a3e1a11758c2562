// common/case_blind_path.h: finding files on a host that compares names with letter case, the way the
// game's own file system finds them without it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ascii_case.h"

// The rule both programs follow on such a host. Each component of path that is not there as written is
// replaced by the first name its folder lists, in byte order, that equals it ignoring ASCII case. From the
// first component that matches nothing (or whose folder cannot be listed), the rest is kept as written.
// Leading and trailing separators are kept; "." and ".." pass as they are.
//   listFolder(folder, names) lists folder ("" for the current one) into names, or returns false.
template <typename ListFolder>
std::string ResolvePathIgnoringCase(const std::string& path, char separator, ListFolder&& listFolder) {
    std::string found;
    std::size_t start = 0;
    while (start < path.size() && path[start] == separator) found += path[start++];
    std::vector<std::string> listing;
    while (start < path.size()) {
        std::size_t end = path.find(separator, start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        const std::string* chosen = nullptr;
        if (part.empty() || part == "." || part == "..") {
            chosen = &part;
        } else if (listing.clear(), listFolder(found, listing)) {
            const std::string folded = FoldAsciiCase(part);
            for (const std::string& name : listing) {
                if (name == part) {
                    chosen = &name;
                    break;
                }
                if ((!chosen || name < *chosen) && FoldAsciiCase(name) == folded) chosen = &name;
            }
        }
        if (!chosen) return found + path.substr(start);
        found += *chosen;
        if (end < path.size()) found += separator;
        start = end + 1;
    }
    return found;
}

// ResolvePathIgnoringCase on this host's folders, with '/' between components.
std::string FindPathIgnoringCase(const std::string& path);

// Every entry of folder whose name equals name when ASCII letter case is ignored, in byte order: the names
// the game's file system would take for one. Empty when folder is missing or no folder; none when it cannot be
// listed.
std::optional<std::vector<std::string>> EntriesIgnoringCase(const std::string& folder, const std::string& name);
