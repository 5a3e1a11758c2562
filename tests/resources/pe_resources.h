// tests/resources/pe_resources.h: reads the resources out of a Windows executable (PE32 or PE32+).
#pragma once

#include <cstdint>
#include <map>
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
