// tests/support/pe_resources.cpp
#include "pe_resources.h"

#include <fstream>
#include <iterator>

// Reads resources out of a Windows executable and decodes dialog templates. ReadDialogTemplate has
// ReadResources walk the headers, section table and resource tree into a map, then hands the
// matching bytes to ParseDialogTemplate. The parsing rests on Reader, whose wider reads are built
// from U8: past the end it clears ok_, still advances and yields 0. Callers can therefore read
// several fields in a row and test Ok() once, but must test it before relying on the values.
std::uint8_t Reader::U8() {
    if (at_ + 1 > bytes_.size()) {
        ok_ = false;
        at_ += 1;
        return 0;
    }
    return bytes_[at_++];
}

std::uint16_t Reader::U16() {
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order. Bytes 34 12 give 0x1234.
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
}

std::uint32_t Reader::U32() {
    const std::uint32_t low = U16();
    return low | std::uint32_t{U16()} << 16;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        // A surrogate pair becomes one code point, and ++i consumes its second half: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate that ends the text has no
        // partner and goes through the three-byte branch as it is.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            // Shifts bind tighter than |, so the lead byte takes the top bits: 0xE9 becomes C3 A9.
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | code >> 18);
            utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::string Reader::Utf16String() {
    std::u16string text;
    // Testing ok_ too ends an unterminated string at the end of the data and drops a unit of which
    // only half could be read.
    for (std::uint16_t c = U16(); c != 0 && ok_; c = U16()) text += static_cast<char16_t>(c);
    return Utf16ToUtf8(text);
}

namespace {

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Set in an entry's offset when it leads to another directory rather than to a data entry; it must
// be masked off before the offset is used.
constexpr std::uint32_t kSubdirectory = 0x80000000;

}  // namespace

// On failure the map is empty and *error says why; on success *error is left untouched. A file
// that can't be opened reads as empty and fails as "not a PE file".
std::map<ResourceKey, Bytes> ReadResources(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<ResourceKey, Bytes> resources;
    const auto fail = [&](const char* what) {
        *error = path + ": " + what;
        return std::map<ResourceKey, Bytes>{};
    };

    Reader dos(file, 0x3C);
    const std::uint32_t pe = dos.U32();
    Reader header(file, pe);
    if (!dos.Ok() || header.U32() != 0x00004550) return fail("not a PE file");
    header.Skip(2);
    const std::uint16_t sectionCount = header.U16();
    header.Skip(12);
    const std::uint16_t optionalSize = header.U16();
    header.Skip(2);
    const std::size_t optionalAt = header.At();
    Reader optional(file, optionalAt);
    const std::uint16_t magic = optional.U16();
    if (magic != 0x10B && magic != 0x20B) return fail("unknown optional header");
    // The directories start 16 bytes later in a 64-bit image (0x20B), and each takes 8 bytes, so
    // this one is at 96 + 16 = 112 or 112 + 16 = 128.
    Reader directory(file, optionalAt + (magic == 0x10B ? 96 : 112) + 2 * 8);  // entry 2: resources
    const std::uint32_t resourceRva = directory.U32();

    std::vector<Section> sections;
    // The section table follows the optional header, whose stated size is used since its length
    // varies.
    Reader table(file, optionalAt + optionalSize);
    for (int i = 0; i < sectionCount; ++i) {
        // A section header is 40 bytes: the 8-byte name, four fields read here, and 16 bytes
        // skipped.
        table.Skip(8);
        Section s;
        s.virtualSize = table.U32();
        s.virtualAddress = table.U32();
        s.rawSize = table.U32();
        s.rawOffset = table.U32();
        table.Skip(16);
        sections.push_back(s);
    }
    if (!table.Ok()) return fail("section table cut short");
    // Turns an address in the loaded image into a file position. With virtualAddress 0x3000 and
    // rawOffset 0x1200, rva 0x3010 gives 0x1210.
    const auto fileOffset = [&](std::uint32_t rva, std::size_t* at) {
        for (const Section& s : sections)
            if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize)) {
                *at = s.rawOffset + (rva - s.virtualAddress);
                return true;
            }
        return false;
    };
    std::size_t root = 0;
    if (resourceRva == 0 || !fileOffset(resourceRva, &root)) return fail("no resource section");

    // Three levels: type, name, language; each entry's offset counts from the root directory.
    const auto entries = [&](std::size_t at) {
        // The two counts, named and numbered entries, sit 12 bytes into a directory, with the
        // entries right after them. A named entry's id is kept as its raw number, not resolved to
        // text.
        Reader dir(file, at + 12);
        const int count = dir.U16() + dir.U16();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t id = dir.U32();
            list.emplace_back(id, dir.U32());
        }
        return list;
    };
    for (const auto& [type, typeAt] : entries(root)) {
        if (!(typeAt & kSubdirectory)) continue;
        for (const auto& [name, nameAt] : entries(root + (typeAt & ~kSubdirectory))) {
            if (!(nameAt & kSubdirectory)) continue;
            for (const auto& [language, dataAt] : entries(root + (nameAt & ~kSubdirectory))) {
                Reader data(file, root + (dataAt & ~kSubdirectory));
                // Unlike the tree's offsets, a data entry holds an image address, so it needs
                // fileOffset. One bad entry fails the whole read.
                const std::uint32_t rva = data.U32(), size = data.U32();
                std::size_t at = 0;
                if (!data.Ok() || !fileOffset(rva, &at) || at + size > file.size()) return fail("resource outside file");
                resources[{type, name, language}] = Bytes(file.begin() + at, file.begin() + at + size);
            }
        }
    }
    return resources;
}

namespace {

// A name-or-ordinal field of a dialog template.
std::string NameOrOrdinal(Reader& in) {
    // The first word decides the form: 0 is an empty field, 0xFFFF announces an ordinal (FFFF 0080
    // gives "#128"), and anything else is already the first character of a string.
    const std::uint16_t first = in.U16();
    if (first == 0x0000) return "";
    if (first == 0xFFFF) return "#" + std::to_string(in.U16());
    std::u16string text(1, static_cast<char16_t>(first));
    for (std::uint16_t c = in.U16(); c != 0 && in.Ok(); c = in.U16()) text += static_cast<char16_t>(c);
    return Utf16ToUtf8(text);
}

}  // namespace

// Returns the first match if ids repeat, or null. The pointer refers into controls, so it lasts
// only while that vector is unchanged.
const DialogControl* DialogTemplate::Control(std::int32_t id) const {
    for (const DialogControl& control : controls)
        if (control.id == id) return &control;
    return nullptr;
}

// Fields must be read in exactly this order, as each read moves the position. Short input gives
// zeros and a false readWhole rather than an error.
DialogTemplate ParseDialogTemplate(const Bytes& bytes) {
    DialogTemplate dialog;
    Reader in(bytes);
    dialog.version = in.U16();
    dialog.signature = in.U16();
    dialog.helpId = in.U32();
    dialog.extendedStyle = in.U32();
    dialog.style = in.U32();
    dialog.controlCount = in.U16();
    dialog.x = in.I16();
    dialog.y = in.I16();
    dialog.width = in.I16();
    dialog.height = in.I16();
    dialog.menu = NameOrOrdinal(in);
    dialog.windowClass = NameOrOrdinal(in);
    dialog.caption = in.Utf16String();
    // DS_SETFONT: the font follows.
    if (dialog.style & 0x40) {
        dialog.fontSize = in.U16();
        dialog.fontWeight = in.U16();
        dialog.fontItalic = in.U8();
        dialog.fontCharset = in.U8();
        dialog.font = in.Utf16String();
    }
    for (int i = 0; i < dialog.controlCount && in.Ok(); ++i) {
        // Controls start on 4-byte boundaries, while the strings and creation data before them can
        // end anywhere.
        in.AlignTo4();
        DialogControl control;
        control.helpId = in.U32();
        control.extendedStyle = in.U32();
        control.style = in.U32();
        control.x = in.I16();
        control.y = in.I16();
        control.width = in.I16();
        control.height = in.I16();
        control.id = static_cast<std::int32_t>(in.U32());
        control.windowClass = NameOrOrdinal(in);
        control.text = NameOrOrdinal(in);
        control.creationDataSize = in.U16();
        in.Skip(control.creationDataSize);
        dialog.controls.push_back(control);
    }
    // The position is compared as well, so creation data reaching beyond the end of the bytes
    // doesn't pass as whole.
    dialog.readWhole = in.Ok() && dialog.controls.size() == dialog.controlCount && in.At() <= bytes.size();
    return dialog;
}

// Pass an empty *error: a message from ReadResources is kept, and "no dialog" is written only if
// none is there. The language is not compared, so the first match in map order wins.
std::optional<DialogTemplate> ReadDialogTemplate(const std::string& path, std::uint32_t id, std::string* error) {
    const std::map<ResourceKey, Bytes> resources = ReadResources(path, error);
    for (const auto& [key, bytes] : resources)
        if (key.type == kResourceTypeDialog && key.name == id) return ParseDialogTemplate(bytes);
    if (error->empty()) *error = path + ": no dialog " + std::to_string(id);
    return std::nullopt;
}
