// tools/payload_check.h: a team's payload as the switcher and the patcher will see it on Windows, walked once,
// checked, and copied under the layout's own names. Every fault and note goes to standard error, one a line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class PayloadCheck {
public:
    explicit PayloadCheck(std::filesystem::path payload) : payload_(std::move(payload)) {}

    // Walks the payload once: what is shipped under which name, and every fault of a name on the way.
    void Walk() { WalkFolder(payload_, "", "", 0); }
    // The talk tables, the texture sets and their font folders are there.
    void CheckPieces();
    // Each texture set has a font the patcher can use; with the archive's entry names, which fonts match them.
    void CheckFonts(const std::vector<std::string>* archiveNames, const std::string& archivePath);
    bool Refused() const { return errors_ > 0; }
    // Copies what the release ships into the new folder STAGE; false (reported) when that fails.
    bool Stage(const std::filesystem::path& stage) const;

private:
    struct Item {
        std::filesystem::path source;  // in the payload
        std::string shown;             // below the payload, as the team named it
        std::string shipped;           // below the release's Translation folder, under the layout's names
        bool folder = false;
    };

    void WalkFolder(const std::filesystem::path& folder, const std::string& shippedFolder,
                    const std::string& shownFolder, int depth);
    void Error(const std::string& text);
    const Item* Find(const std::string& shipped) const;

    std::filesystem::path payload_;
    std::vector<Item> items_;
    int errors_ = 0;
};
