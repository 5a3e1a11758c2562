// tools/make_sample.cpp: makes the built-in sample, a small GUI texture archive and a folder of font
// textures for it, from nothing, so no game file is needed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive_builder.h"

namespace {

Bytes Texture(const std::string& label, std::size_t size) {
    Bytes bytes = BytesOf(label + ":");
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + label.size()));
    return bytes;
}

const char* const kFontNames[] = {"fnt_small", "fnt_medium", "fnt_large", "fnt_dialog_bold1"};

bool MakeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_sample folder\n"
                   "Writes folder/qelt_tex_gui.erf and folder/fonts/ with replacement font textures.\n",
                   stderr);
        return 2;
    }
    const std::string folder = argv[1];
    ArchiveSpec spec;
    spec.gapBetweenTables = 24;
    for (const char* name : {"ui_frame", "fnt_small", "ui_button", "fnt_medium", "cursor_arrow", "fnt_large",
                             "fnt_dialog_bold1", "ui_scroll"})
        spec.entries.push_back({name, Texture(std::string("original ") + name, 96)});

    bool ok = MakeFolder(folder + "/fonts") &&
              WriteFileBytes(folder + "/qelt_tex_gui.erf", BuildArchive(spec));
    for (const char* name : kFontNames)
        ok = ok && WriteFileBytes(folder + "/fonts/" + name, Texture(std::string("russian ") + name, 160));
    ok = ok && WriteFileBytes(folder + "/fonts/fnt_unused", Texture("matches no entry", 32));
    if (!ok) {
        std::fprintf(stderr, "make_sample: can't write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
