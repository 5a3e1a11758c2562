// tools/make_sample.cpp: makes the built-in sample from nothing, so no game file is needed and none is shipped.
//   make_sample game DIR      a game folder before the translation: dialog.tlk and TexturePacks with the GUI
//                             texture archive qelt_tex_gui.erf (font entries among others) and other textures
//   make_sample payload DIR   a translation team's payload: the two talk tables and the two texture sets,
//                             each with its fonts folder and a file of its own
//   make_sample archive DIR   the patcher alone: DIR/qelt_tex_gui.erf and DIR/fonts
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "payload_layout.h"
#include "archive_builder.h"

namespace {

// Font entries of the sample archive; both texture sets replace all of them.
const char* const kFontEntries[] = {"fnt_default", "fnt_dialog", "fnt_title", "fnt_small", "fnt_dialog_bold1"};
const char* const kOtherEntries[] = {"ui_frame", "ui_button", "cursor_arrow", "gui_main_menu", "ui_scroll"};

// Stand-in texture bytes: a readable label, then a pattern that differs with the label.
Bytes Texture(const std::string& label, std::size_t size) {
    Bytes bytes = BytesOf(label + ":");
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + label.size()));
    return bytes;
}

// A talk table stands in as a short header and a few lines of text.
Bytes TalkTable(const std::string& text) { return BytesOf("TLK V3.0\n" + text + "\n"); }

bool Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return !error && WriteFileBytes(path.string(), bytes);
}

Bytes SampleArchive() {
    ArchiveSpec spec;
    spec.gapBetweenTables = 24;
    for (std::size_t i = 0; i < 5; ++i) {
        spec.entries.push_back({kOtherEntries[i], Texture(std::string("original ") + kOtherEntries[i], 96)});
        spec.entries.push_back({kFontEntries[i], Texture(std::string("original ") + kFontEntries[i], 96)});
    }
    return BuildArchive(spec);
}

bool MakeGame(const std::filesystem::path& dir) {
    const std::filesystem::path texturePacks = dir / layout::kTexturePacks;
    return Write(dir / layout::kGameTalkTable, TalkTable("Welcome, traveller.")) &&
           Write(texturePacks / layout::kGuiArchive, SampleArchive()) &&
           Write(texturePacks / "qelt_tex_world.erf", Texture("world textures", 512));
}

bool MakePayload(const std::filesystem::path& dir) {
    // The same greeting for either hero, in UTF-8 here; a real table holds the game's own encoding.
    bool ok = Write(dir / layout::kTalkTableMale, TalkTable("Добро пожаловать, путник.")) &&
              Write(dir / layout::kTalkTableFemale, TalkTable("Добро пожаловать, путница."));
    const struct {
        const char* folder;
        std::size_t size;
        const char* ownFile;
    } sets[] = {{layout::kTextureSet800, 160, "gui_800.ini"}, {layout::kTextureSet1024, 224, "gui_1024.ini"}};
    for (const auto& set : sets) {
        for (const char* font : kFontEntries)
            ok = ok && Write(dir / set.folder / layout::kFontFolder / font,
                             Texture(std::string(set.folder) + " " + font, set.size));
        ok = ok && Write(dir / set.folder / set.ownFile, BytesOf(std::string("[fonts]\nset=") + set.folder + "\n"));
    }
    return ok;
}

bool MakeArchiveAndFonts(const std::filesystem::path& dir) {
    const std::filesystem::path fonts = dir / layout::kFontFolder;
    bool ok = Write(dir / layout::kGuiArchive, SampleArchive());
    for (const char* font : kFontEntries)
        ok = ok && Write(fonts / font, Texture(std::string("russian ") + font, 160));
    return ok && Write(fonts / "fnt_unused", Texture("matches no entry", 32));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "game" && what != "payload" && what != "archive") {
        std::fputs("Usage: make_sample game|payload|archive DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[2];
    const bool ok = what == "game" ? MakeGame(dir) : what == "payload" ? MakePayload(dir) : MakeArchiveAndFonts(dir);
    if (!ok) {
        std::fprintf(stderr, "make_sample: can't write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
