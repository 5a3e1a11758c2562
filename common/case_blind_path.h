// common/case_blind_path.h: finding files on a host that compares names with letter case, the way the
// game's own file system finds them without it.
#pragma once

#include <string>

// The existing path that names what `path` names when letter case is ignored: each component that does not
// exist as written is replaced by an entry of its folder that equals it ignoring ASCII case (the first in
// byte order when there are several). From the first component that matches nothing, the rest is kept as
// written. A trailing separator is kept.
std::string FindPathIgnoringCase(const std::string& path);
