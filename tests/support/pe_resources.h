// tests/support/pe_resources.h: reads the resources out of a Windows executable (PE32 or PE32+), and the
// dialog templates among them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct ResourceKey {
    std::uint32_t type, name, language;  // numeric ids only; this program names nothing by string
    bool operator<(const ResourceKey& other) const {
        return std::tie(type, name, language) < std::tie(other.type, other.name, other.language);
    }
};

// Every resource of the file by (type, name, language); empty with *error set when it cannot be read.
std::map<ResourceKey, Bytes> ReadResources(const std::string& path, std::string* error);

// Little-endian reading with bounds checks: a read past the end yields zeros and clears ok.
class Reader {
public:
    explicit Reader(const Bytes& bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    // A zero-ended UTF-16 string, returned as UTF-8.
    std::string Utf16String();
    void AlignTo4() { at_ = (at_ + 3) & ~std::size_t{3}; }
    void Skip(std::size_t count) { at_ += count; }
    std::size_t At() const { return at_; }
    bool Ok() const { return ok_; }

private:
    const Bytes& bytes_;
    std::size_t at_;
    bool ok_ = true;
};

std::string Utf16ToUtf8(const std::u16string& text);

constexpr std::uint32_t kResourceTypeDialog = 5;  // RT_DIALOG

// A DIALOGEX template as stored, field by field. Rectangles are in dialog units.
struct DialogControl {
    std::uint32_t helpId = 0, extendedStyle = 0, style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::int32_t id = 0;
    std::string windowClass;  // "#n" for a predefined class by ordinal
    std::string text;         // "#n" for a resource by ordinal
    std::uint16_t creationDataSize = 0;
};

struct DialogTemplate {
    std::uint16_t version = 0, signature = 0;
    std::uint32_t helpId = 0, extendedStyle = 0, style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string menu, windowClass, caption;  // "" for none, "#n" for an ordinal
    std::uint16_t fontSize = 0, fontWeight = 0;
    std::uint8_t fontItalic = 0, fontCharset = 0;
    std::string font;
    std::uint16_t controlCount = 0;  // as the header says
    std::vector<DialogControl> controls;
    bool readWhole = false;  // every field lay inside the resource

    // The control of that id; the first one for a shared id such as IDC_STATIC.
    const DialogControl* Control(std::int32_t id) const;
};

// Parses a DIALOGEX template (signature 0xFFFF); the fields after the end of the bytes read as zeros.
DialogTemplate ParseDialogTemplate(const Bytes& bytes);

// The dialog template of that id in an executable, in whatever language it is stored; nothing with *error set
// when the file has none.
std::optional<DialogTemplate> ReadDialogTemplate(const std::string& path, std::uint32_t id, std::string* error);
