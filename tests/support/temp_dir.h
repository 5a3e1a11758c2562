// tests/support/temp_dir.h: a scratch folder that is removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    // A new folder inside base; inside $TMPDIR or /tmp when base is empty.
    explicit TempDir(const std::string& base = "") {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (base.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") : base) + "/pakmendi-test-XXXXXX";
        std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

private:
    std::filesystem::path path_;
};
