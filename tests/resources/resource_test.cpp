// tests/resources/resource_test.cpp: langtoggle's resources read back out of the built executables and
// compared field by field with what the program must carry.
//   resource_tests --exe=PATH [--exe=PATH...]
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "pe_resources.h"
#include "product_version.h"

namespace {

// Filled by main from the --exe= arguments before the tests run; the test repeats all its checks
// for each path.
std::vector<std::string> executables;

// 1049 is 0x0419, the Windows language id of Russian, and the third part of each key looked up
// below.
constexpr std::uint32_t kRussian = 1049;
constexpr std::uint32_t RT_ICON = 3, RT_DIALOG = kResourceTypeDialog, RT_STRING = 6, RT_GROUP_ICON = 14, RT_VERSION = 16;

// Lower case and without leading zeros, so expected values must be spelled the same way: 0 gives
// "0x0" and 262144 gives "0x40000".
std::string Hex(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

using Fields = std::vector<std::pair<std::string, std::string>>;  // field name, value as text

// Flattens the parsed template into an ordered list of named texts, so that one comparison covers
// the whole dialog and a failure prints the names. Names and order must match those built for
// kExpectedDialog, because vectors compare element by element.
Fields DialogFields(const Bytes& bytes) {
    const DialogTemplate dialog = ParseDialogTemplate(bytes);
    Fields fields = {
        {"dialog version", std::to_string(dialog.version)}, {"signature", Hex(dialog.signature)},
        {"help id", std::to_string(dialog.helpId)}, {"extended style", Hex(dialog.extendedStyle)},
        {"style", Hex(dialog.style)}, {"controls", std::to_string(dialog.controlCount)},
        {"x", std::to_string(dialog.x)}, {"y", std::to_string(dialog.y)},
        {"width", std::to_string(dialog.width)}, {"height", std::to_string(dialog.height)},
        {"menu", dialog.menu}, {"class", dialog.windowClass}, {"caption", dialog.caption},
        {"font size", std::to_string(dialog.fontSize)}, {"font weight", std::to_string(dialog.fontWeight)},
        {"font italic", std::to_string(dialog.fontItalic)}, {"font charset", std::to_string(dialog.fontCharset)},
        {"font", dialog.font},
    };
    int i = 0;
    for (const DialogControl& control : dialog.controls) {
        const std::string n = "control " + std::to_string(++i) + " ";
        std::string windowClass = control.windowClass;
        // A template may name the button class by its predefined number, 128 (0x80), or by text in
        // either case, and Windows treats these as the same class. All are folded into the one
        // spelling that the expected list uses.
        if (windowClass == "#128" || windowClass == "Button" || windowClass == "BUTTON") windowClass = "button";
        const std::string rectangle = std::to_string(control.x) + "," + std::to_string(control.y) + "," +
                                      std::to_string(control.width) + "," + std::to_string(control.height);
        fields.insert(fields.end(), {{n + "help id", std::to_string(control.helpId)},
                                     {n + "extended style", Hex(control.extendedStyle)},
                                     {n + "style", Hex(control.style)}, {n + "rectangle", rectangle},
                                     {n + "id", std::to_string(control.id)}, {n + "class", windowClass},
                                     {n + "text", control.text},
                                     {n + "creation data", std::to_string(control.creationDataSize)}});
    }
    fields.emplace_back("read whole", dialog.readWhole ? "yes" : "no");
    return fields;
}

// Built once during static initialization by calling the lambda on the spot. A field added to
// DialogFields has to be added here at the same position.
const Fields kExpectedDialog = [] {
    Fields fields = {
        {"dialog version", "1"}, {"signature", "0xffff"}, {"help id", "0"},
        {"extended style", "0x40000"},  // WS_EX_APPWINDOW
        {"style", "0x90c800c0"},  // WS_POPUP WS_VISIBLE WS_CAPTION WS_SYSMENU DS_MODALFRAME DS_SETFONT
        {"controls", "8"}, {"x", "0"}, {"y", "0"}, {"width", "160"}, {"height", "143"},
        {"menu", ""}, {"class", ""}, {"caption", "Русский перевод SAVRO II"},
        {"font size", "8"}, {"font weight", "400"}, {"font italic", "0"}, {"font charset", "1"},
        {"font", "MS Sans Serif"},
    };
    // Holds just what differs between the controls; the loop below supplies the values they share,
    // such as class "button" and help id 0.
    struct Control {
        const char* style;
        const char* rectangle;
        const char* id;
        const char* text;
    };
    // Rows stand in template order, which is also the tab order. Each style starts with 0x50,
    // WS_CHILD and WS_VISIBLE. WS_GROUP on 1000 and 1002 splits the radio buttons into the pairs
    // 1000/1001 and 1002/1003, so reordering rows could change which buttons exclude each other.
    const Control controls[] = {
        {"0x50010001", "25,125,50,14", "1", "OK"},                                  // BS_DEFPUSHBUTTON WS_TABSTOP
        {"0x50010000", "85,125,50,14", "2", "Отмена"},                              // BS_PUSHBUTTON WS_TABSTOP
        {"0x50020009", "10,20,47,10", "1000", "Мужской"},                           // BS_AUTORADIOBUTTON WS_GROUP
        {"0x50000007", "5,5,150,48", "-1", "Выберите пол Вашего персонажа"},        // BS_GROUPBOX
        {"0x50000009", "10,35,47,10", "1001", "Женский"},
        {"0x50020009", "10,76,47,10", "1002", "800 x 600"},
        {"0x50000007", "5,60,150,48", "-1", "Выберите разрешение"},
        {"0x50000009", "10,90,51,10", "1003", "1024 x 768"},
    };
    int i = 0;
    for (const Control& c : controls) {
        const std::string n = "control " + std::to_string(++i) + " ";
        fields.insert(fields.end(), {{n + "help id", "0"}, {n + "extended style", "0x0"}, {n + "style", c.style},
                                     {n + "rectangle", c.rectangle}, {n + "id", c.id}, {n + "class", "button"},
                                     {n + "text", c.text}, {n + "creation data", "0"}});
    }
    fields.emplace_back("read whole", "yes");
    return fields;
}();

// Describes each entry of the icon group next to the RT_ICON resource it refers to, so a directory
// that disagrees with its image shows up in the text. An entry takes 14 bytes and ends in the
// image's resource id, not in a file offset as in an .ico file.
Fields IconFields(const std::map<ResourceKey, Bytes>& resources, const Bytes& group) {
    Fields fields;
    Reader in(group);
    // Declarators in one declaration are initialized left to right, so the reads follow the byte
    // order of the data. As arguments of a single call their order would be unspecified.
    const int reserved = in.U16(), type = in.U16();
    fields.emplace_back("reserved, type", std::to_string(reserved) + "," + std::to_string(type));
    const int count = in.U16();
    fields.emplace_back("images", std::to_string(count));
    for (int i = 0; i < count; ++i) {
        const int width = in.U8(), height = in.U8(), colours = in.U8();
        in.Skip(1);
        const int planes = in.U16(), bits = in.U16();
        // Passes over the image's size in bytes, which is not compared.
        in.Skip(4);
        const std::uint16_t id = in.U16();
        std::ostringstream entry;
        entry << width << "x" << height << ", " << colours << " colours, " << planes << " plane, " << bits << " bits";
        // The image itself must say the same: a bitmap header of that size and depth (height covers the mask).
        const auto image = resources.find({RT_ICON, id, kRussian});
        // A missing image becomes part of the text instead of ending the walk, so the comparison
        // still reports the other entries.
        if (image == resources.end()) {
            entry << ", image missing";
        } else {
            // Offset 4 is past the bitmap header's own size field. Width and height follow, then
            // two bytes of planes are skipped to reach the bit depth. The stored height counts
            // picture and mask together: 64 for a 32-pixel icon, hence the halving.
            Reader bitmap(image->second, 4);
            const std::uint32_t w = bitmap.U32(), h = bitmap.U32();
            bitmap.Skip(2);
            entry << "; image " << w << "x" << h / 2 << ", " << bitmap.U16() << " bits";
        }
        fields.emplace_back("image " + std::to_string(i + 1), entry.str());
    }
    return fields;
}

const Fields kExpectedIcon = {
    {"reserved, type", "0,1"},
    {"images", "2"},
    {"image 1", "32x32, 16 colours, 1 plane, 4 bits; image 32x32, 4 bits"},
    {"image 2", "16x16, 16 colours, 1 plane, 4 bits; image 16x16, 4 bits"},
};

// Walks a version resource's tree; values of string entries are collected by key.
void VersionNode(const Bytes& bytes, std::size_t at, std::size_t end, Fields& fields, bool isString) {
    // Each pass handles one node and its subtree, then moves to the next sibling. A node needs at
    // least its three 16-bit header words, 6 bytes, before end.
    while (at + 6 <= end) {
        Reader in(bytes, at);
        const std::uint16_t length = in.U16(), valueLength = in.U16(), type = in.U16();
        // A zero length would leave the position where it is and the loop would not end.
        if (length == 0) break;
        const std::string key = in.Utf16String();
        in.AlignTo4();
        if (key == "VS_VERSION_INFO") {
            // Reads the fixed file information: signature, structure version (skipped), the two
            // version pairs, 12 bytes of flags and target system (skipped), then the file type.
            Reader fixed(bytes, in.At());
            fields.emplace_back("signature", Hex(fixed.U32()));
            fixed.Skip(4);
            const std::uint32_t fileMs = fixed.U32(), fileLs = fixed.U32(), productMs = fixed.U32(), productLs = fixed.U32();
            const auto version = [](std::uint32_t ms, std::uint32_t ls) {
                return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) +
                       "." + std::to_string(ls & 0xFFFF);
            };
            fields.emplace_back("file version", version(fileMs, fileLs));
            fields.emplace_back("product version", version(productMs, productLs));
            fixed.Skip(12);
            fields.emplace_back("file type", std::to_string(fixed.U32()));
        } else if (isString && type == 1) {
            Reader value(bytes, in.At());
            // With a value length of 0 there is no text to read, and reading anyway could pick up
            // the bytes of the next node.
            fields.emplace_back(key, valueLength ? value.Utf16String() : "");
        } else if (key == "Translation") {
            Reader value(bytes, in.At());
            const int language = value.U16(), codePage = value.U16();
            fields.emplace_back("translation", std::to_string(language) + "," + std::to_string(codePage));
        }
        // Text nodes count their value in 16-bit units, binary ones in bytes. For the root, 6
        // header bytes and a 32-byte key end at 38, aligned to 40; its 52-byte value puts the
        // first child at 92.
        std::size_t child = in.At() + (type == 1 ? valueLength * 2 : valueLength);
        child = (child + 3) & ~std::size_t{3};
        // The key 041904E3 is language 0x0419 (1049) and code page 0x04E3 (1251). From there down
        // isString stays true, so only text entries below that table are collected.
        if (key != "Translation") VersionNode(bytes, child, at + length, fields, isString || key == "041904E3");
        // The length leaves out the padding after a node, so the sum is rounded up to 4: a node at
        // 92 of length 70 ends at 162 and its sibling starts at 164.
        at = (at + length + 3) & ~std::size_t{3};
    }
}

// Returns the first match; the placeholder for an absent name makes the comparison fail visibly.
std::string FieldOf(const Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return "(missing)";
}

TEST(Resources, DialogIconAndVersionAreExactlyAsTheProgramNeedsThem) {
    // With no paths the loop would not run and the test would pass without checking anything.
    ASSERT_FALSE(executables.empty()) << "give --exe=PATH";
    for (const std::string& exe : executables) {
        SCOPED_TRACE(exe);
        std::string error;
        const auto resources = ReadResources(exe, &error);
        ASSERT_TRUE(error.empty()) << error;

        const auto dialog = resources.find({RT_DIALOG, 102, kRussian});
        ASSERT_NE(dialog, resources.end()) << "dialog 102 in Russian";
        EXPECT_EQ(DialogFields(dialog->second), kExpectedDialog);

        const auto icon = resources.find({RT_GROUP_ICON, 128, kRussian});
        ASSERT_NE(icon, resources.end()) << "icon group 128 in Russian";
        EXPECT_EQ(IconFields(resources, icon->second), kExpectedIcon);

        const auto version = resources.find({RT_VERSION, 1, kRussian});
        ASSERT_NE(version, resources.end()) << "version resource in Russian";
        Fields fields;
        VersionNode(version->second, 0, version->second.size(), fields, false);
        const Fields expectedVersion = {{"signature", "0xfeef04bd"}, {"file version", PRODUCT_VERSION_TEXT},
                                        {"product version", PRODUCT_VERSION_TEXT}, {"file type", "1"},
                                        {"InternalName", "langtoggle"}, {"OriginalFilename", "langtoggle.exe"},
                                        {"translation", "1049,1251"}};
        // Looked up by name, unlike the dialog and the icon: the order of version strings does not
        // matter and further ones are allowed.
        for (const auto& [name, value] : expectedVersion) EXPECT_EQ(FieldOf(fields, name), value) << name;

        // Covers resources of every type, so a single one in another language fails the test.
        for (const auto& [key, bytes] : resources) {
            EXPECT_EQ(key.language, kRussian) << "resource type " << key.type << " id " << key.name;
            // String 57344 (the title) lives in string block 57344 / 16 + 1; without it the executable's name is the title.
            EXPECT_FALSE(key.type == RT_STRING && key.name == 57344 / 16 + 1) << "string 57344 present";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Goes first because it takes the options meant for GoogleTest out of argv; of the rest, only
    // --exe= is used and it may be repeated.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--exe=", 6) == 0) executables.push_back(argv[i] + 6);
    return RUN_ALL_TESTS();
}
