// common/case_blind_path.h: finding files on a host that compares names with letter case, the way the
// game's own file system finds them without it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The existing path that names what `path` names when letter case is ignored: each component that does not
// exist as written is replaced by an entry of its folder that equals it ignoring ASCII case (the first in
// byte order when there are several). From the first component that matches nothing, the rest is kept as
// written. A trailing separator is kept.
std::string FindPathIgnoringCase(const std::string& path);

// Every entry of folder whose name equals name when ASCII letter case is ignored, in byte order: the names
// the game's file system would take for one. Empty when folder is missing or no folder; none when it cannot be
// listed.
std::optional<std::vector<std::string>> EntriesIgnoringCase(const std::string& folder, const std::string& name);
