// tests/release/resource_test.cpp: langtoggle's resources, and every program's manifest, read back out of
// the built executables and compared field by field with what each program must carry.
//   resource_tests --exe=LANGTOGGLE [--exe=...] --patcher=PAKMENDI [--patcher=...] --backup=BACKUP [--backup=...]
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "pe_resources.h"
#include "product_version.h"

namespace {

// Flattens each resource into a list of named text fields and compares it with a list written out
// by hand, so a failure shows which field differs. main fills these three lists from the command
// line before the tests run. The tests read each program with ReadResources, look a resource up by
// type, id and language, and pass its bytes to DialogFields, IconFields, VersionNode or
// ManifestFields. Manifests go through XmlReader, a small strict parser, and the last test feeds
// that path faulty text to show that the faults are noticed.
std::vector<std::string> executables, patchers, backups;

// Language ids as resources carry them: 1049 is 0x0419, primary language 0x19 with sublanguage 1
// shifted up by ten bits (1024 + 25).
constexpr std::uint32_t kRussian = 1049, kNeutral = 0;
// windows.h defines these RT_ names as macros, so including it above would break this declaration.
constexpr std::uint32_t RT_ICON = 3, RT_DIALOG = kResourceTypeDialog, RT_STRING = 6, RT_GROUP_ICON = 14, RT_VERSION = 16,
                        RT_MANIFEST = 24;
constexpr std::uint32_t kProcessManifest = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID: the one the loader reads for an .exe

// Lower case and without leading zeros: zero gives "0x0", and the expected values have to be
// spelled the same way.
std::string Hex(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

using Fields = std::vector<std::pair<std::string, std::string>>;  // field name, value as text

// The order of the fields is part of the comparison, as vectors compare element by element, so a
// field added here needs its counterpart at the same place in kExpectedDialog.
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
        // A template may name the class by its predefined ordinal, 128 for a button, or by text,
        // and Windows makes the same control from either. Any other class keeps its own text and
        // so differs from the expected "button".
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
    // Stands last, where kExpectedDialog has its "yes", so a parse that reports otherwise fails
    // even when every field before it matches.
    fields.emplace_back("read whole", dialog.readWhole ? "yes" : "no");
    return fields;
}

// Built during static initialisation, before main, from literals and standard functions alone, so
// it relies on no other global being ready.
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
    struct Control {
        const char* style;
        const char* rectangle;
        const char* id;
        const char* text;
    };
    // The order matters to the dialog as well as to the comparison. WS_GROUP on 1000 and 1002
    // starts two groups of radio buttons, 1000 with 1001 and 1002 with 1003, and choosing one
    // button clears only the other of its group.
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
    // Help id, extended style, class and creation data are the same for all these controls, so the
    // table leaves them out and the loop puts them in, in the order DialogFields uses.
    for (const Control& c : controls) {
        const std::string n = "control " + std::to_string(++i) + " ";
        fields.insert(fields.end(), {{n + "help id", "0"}, {n + "extended style", "0x0"}, {n + "style", c.style},
                                     {n + "rectangle", c.rectangle}, {n + "id", c.id}, {n + "class", "button"},
                                     {n + "text", c.text}, {n + "creation data", "0"}});
    }
    fields.emplace_back("read whole", "yes");
    return fields;
}();

// The group is a 6-byte header and then 14 bytes for each image. An entry ends with the id of the
// RT_ICON resource that holds the pixels, which is why the whole resource map is passed in.
Fields IconFields(const std::map<ResourceKey, Bytes>& resources, const Bytes& group) {
    Fields fields;
    Reader in(group);
    // Each call moves the reader on, and the variables of one declaration are initialised from
    // left to right. As arguments of one function call the reads could come in another order.
    const int reserved = in.U16(), type = in.U16();
    fields.emplace_back("reserved, type", std::to_string(reserved) + "," + std::to_string(type));
    const int count = in.U16();
    fields.emplace_back("images", std::to_string(count));
    for (int i = 0; i < count; ++i) {
        const int width = in.U8(), height = in.U8(), colours = in.U8();
        // The reserved byte. The 4 bytes skipped after the bit depth are the image's size in
        // bytes, which is not compared.
        in.Skip(1);
        const int planes = in.U16(), bits = in.U16();
        in.Skip(4);
        const std::uint16_t id = in.U16();
        std::ostringstream entry;
        entry << width << "x" << height << ", " << colours << " colours, " << planes << " plane, " << bits << " bits";
        // The image itself must say the same: a bitmap header of that size and depth (height covers the mask).
        const auto image = resources.find({RT_ICON, id, kRussian});
        // A missing image becomes text in the field, so the test fails with a readable difference
        // instead of dereferencing end().
        if (image == resources.end()) {
            entry << ", image missing";
        } else {
            // Starts behind the header's own 4-byte size, at the width. A 32x32 icon stores a
            // height of 64, and 64 / 2 gives the 32 compared; the 2 bytes skipped next are the
            // number of planes.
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
    // A node is a 6-byte header (length, value length, type), a UTF-16 key, padding to 4 bytes,
    // the value and then its child nodes. The length covers the children too, so the next sibling
    // starts at at + length, rounded up to a multiple of 4.
    while (at + 6 <= end) {
        Reader in(bytes, at);
        const std::uint16_t length = in.U16(), valueLength = in.U16(), type = in.U16();
        // at is a multiple of 4 here, so a zero length would leave it where it is and the loop
        // would never end.
        if (length == 0) break;
        const std::string key = in.Utf16String();
        in.AlignTo4();
        if (key == "VS_VERSION_INFO") {
            Reader fixed(bytes, in.At());
            fields.emplace_back("signature", Hex(fixed.U32()));
            // The structure's own version. The 12 bytes skipped further down are the flags mask,
            // the flags and the target system.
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
            // With a value length of 0 there is no text to read, and reading anyway would take in
            // whatever comes after this node.
            fields.emplace_back(key, valueLength ? value.Utf16String() : "");
        } else if (key == "Translation") {
            Reader value(bytes, in.At());
            const int language = value.U16(), codePage = value.U16();
            fields.emplace_back("translation", std::to_string(language) + "," + std::to_string(codePage));
        }
        // Text values count their length in UTF-16 units, binary ones in bytes: a text of 5 units
        // takes 10 bytes. The children start behind the value, at the next multiple of 4.
        std::size_t child = in.At() + (type == 1 ? valueLength * 2 : valueLength);
        child = (child + 3) & ~std::size_t{3};
        // 041904E3 joins 0x0419 (1049, Russian) and 0x04E3 (code page 1251), the same pair the
        // Translation value must give. Only nodes below that key are read as strings, so a string
        // table under another key leaves its names "(missing)".
        if (key != "Translation") VersionNode(bytes, child, at + length, fields, isString || key == "041904E3");
        at = (at + length + 3) & ~std::size_t{3};
    }
}

// Gives the first field of that name; repeated ones, such as the supportedOS elements, are told
// apart only by comparing whole lists. The "(missing)" keeps an absent field distinct from an
// empty one.
std::string FieldOf(const Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return "(missing)";
}

// A manifest's elements: text only in an element without children (dpiAware's "true"), no prefixes, no
// document type; comments and whitespace between tags.
struct XmlElement {
    std::string name, space;  // space: the namespace, declared on it or taken from its parent
    Fields attributes;        // in document order, xmlns left out
    std::vector<XmlElement> children;
    std::string text;         // trimmed
};

// A recursive-descent reader for a single pass: at_ is the next unread byte and only moves
// forward. After a fault ok_ stays false and at_ may stand one past the end, where the compare in
// Next would throw, so new code has to test ok_ before it calls Next.
class XmlReader {
public:
    explicit XmlReader(const std::string& text) : text_(text) {}

    // The top-level elements; empty with *error set at the first fault.
    std::vector<XmlElement> Document(std::string* error) {
        std::vector<XmlElement> roots;
        if (Next("<?xml")) {
            // A declaration that never ends uses up the text, which gives no roots and no error;
            // ManifestFields then shows it as "(none)" with 0 root elements.
            const std::size_t end = text_.find("?>");
            at_ = end == std::string::npos ? text_.size() : end + 2;
        }
        // A second root is no parse error here: ManifestFields counts the roots. Apart from blanks
        // and comments, whatever follows a root has to start another element.
        for (Skip(); ok_ && at_ < text_.size(); Skip()) roots.push_back(Element(""));
        if (ok_) return roots;
        *error = error_;
        return {};
    }

private:
    bool Next(const char* what) const { return text_.compare(at_, std::strlen(what), what) == 0; }
    // Keeps only the first fault, since later ones may just follow from it, and notes the position
    // before at_ jumps to the end to stop the scanning.
    void Fail(const std::string& what) {
        if (ok_) error_ = what + " at byte " + std::to_string(at_);
        ok_ = false;
        at_ = text_.size();
    }
    // Whitespace and comments.
    void Skip() {
        while (ok_ && at_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
                ++at_;
            } else if (Next("<!--")) {
                const std::size_t end = text_.find("-->", at_ + 4);
                // XML allows no "--" inside a comment, so the first one has to be the start of the
                // closing mark. In "<!-- a -- b -->" the first stands at 7 and the closing mark at
                // 12, so it is refused.
                if (end == std::string::npos || text_.find("--", at_ + 4) != end) return Fail("broken comment");
                at_ = end + 3;
            } else {
                return;
            }
        }
    }
    std::string Name() {
        const std::size_t start = at_;
        // The cast matters: a byte above 127 can be negative as a char, and isalnum is undefined
        // for such a value.
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      std::strchr(":_-.", text_[at_]) != nullptr))
            ++at_;
        if (at_ == start) Fail("a name expected");
        return text_.substr(start, at_ - start);
    }
    // Its attributes up to the end of the start tag; false for an empty element (/>).
    bool StartTag(XmlElement& element) {
        // Holds every name seen, xmlns included, because element.attributes leaves xmlns out and
        // could not show that it was given twice.
        std::vector<std::string> names;
        for (Skip(); ok_ && !Next(">"); Skip()) {
            if (Next("/>")) {
                at_ += 2;
                return false;
            }
            const std::string name = Name();
            // Stricter than XML: no blank may stand on either side of the equals sign.
            if (!ok_ || !Next("=") || at_ + 1 >= text_.size() || (text_[at_ + 1] != '"' && text_[at_ + 1] != '\'')) {
                Fail("a quoted attribute value expected");
                break;
            }
            // The value ends at the same kind of quote that opened it, so the other kind may stand
            // inside. It is kept as written, with entities left undecoded.
            const std::size_t end = text_.find(text_[at_ + 1], at_ + 2);
            if (end == std::string::npos) {
                Fail("an unclosed attribute value");
                break;
            }
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                Fail("attribute " + name + " twice");
                break;
            }
            names.push_back(name);
            const std::string value = text_.substr(at_ + 2, end - at_ - 2);
            at_ = end + 1;
            // Replaces the namespace taken from the parent, for this element and for children that
            // declare none. A prefixed declaration is kept as an ordinary attribute.
            if (name == "xmlns") {
                element.space = value;
            } else {
                element.attributes.emplace_back(name, value);
            }
        }
        // Steps over the closing bracket. After a break above, at_ ends up past the end instead,
        // and the false result makes Element return at once.
        ++at_;
        return ok_;
    }
    XmlElement Element(const std::string& parentSpace) {
        XmlElement element;
        element.space = parentSpace;
        // Closing tags and processing instructions are refused here. A document type gets one step
        // further and fails in Name, since "!" cannot be part of a name.
        if (!Next("<") || Next("</") || Next("<?")) {
            Fail("an element expected");
            return element;
        }
        ++at_;
        element.name = Name();
        // An empty element ends here, without text or children; a fault leaves by the same way.
        if (!ok_ || !StartTag(element)) return element;
        Skip();
        // Text is accepted only ahead of any child, and only if the closing tag follows it. Skip
        // has already passed the leading blanks, so the text starts with a character that is not
        // blank, and trimming its end cannot empty it.
        if (ok_ && at_ < text_.size() && !Next("<")) {
            const std::size_t end = text_.find('<', at_);
            if (end == std::string::npos) {
                Fail("an unclosed <" + element.name + ">");
                return element;
            }
            element.text = text_.substr(at_, end - at_);
            while (std::isspace(static_cast<unsigned char>(element.text.back()))) element.text.pop_back();
            at_ = end;
            Skip();
            if (ok_ && !Next("</")) {
                Fail("text beside elements in <" + element.name + ">");
                return element;
            }
        }
        // Each child gets this element's namespace to inherit. At the end of the text neither "</"
        // nor "<" matches, so an element left open ends in Fail rather than in an endless loop.
        for (; ok_ && !Next("</"); Skip()) {
            if (!Next("<")) {
                Fail("text or an unclosed <" + element.name + ">");
                return element;
            }
            element.children.push_back(Element(element.space));
        }
        if (!ok_) return element;
        at_ += 2;
        // The closing name has to match exactly, case included; blanks between it and the bracket
        // are allowed, as in XML.
        const std::string closing = Name();
        Skip();
        if (closing != element.name || !Next(">")) Fail("<" + element.name + "> closed by </" + closing + ">");
        ++at_;
        return element;
    }

    // A reference, not a copy: the text has to outlive the reader.
    const std::string& text_;
    std::size_t at_ = 0;
    bool ok_ = true;
    std::string error_;
};

void ElementFields(const XmlElement& element, const std::string& parentPath, Fields& fields) {
    const std::string path = parentPath.empty() ? element.name : parentPath + "/" + element.name;
    std::string value = element.space;
    for (const auto& [name, text] : element.attributes) value += " " + name + "=" + text;
    if (!element.text.empty()) value += " text=" + element.text;
    fields.emplace_back(path, value);
    for (const XmlElement& child : element.children) ElementFields(child, path, fields);
}

// A manifest as the loaders read it: the declaration, whether it parses, and every element with its namespace
// and attributes, by path.
Fields ManifestFields(const Bytes& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    Fields fields;
    const std::size_t declarationEnd = text.find("?>");
    // The declaration has to start at byte 0, so a byte order mark in front gives "(none)". It is
    // kept letter for letter, and a change of quotes or blanks inside it shows as well.
    fields.emplace_back("declaration", text.compare(0, 5, "<?xml") == 0 && declarationEnd != std::string::npos
                                           ? text.substr(0, declarationEnd + 2)
                                           : "(none)");
    std::string error;
    // After a fault roots is empty, so no element fields follow, and the message with its byte
    // position stands under "well-formed".
    const std::vector<XmlElement> roots = XmlReader(text).Document(&error);
    fields.emplace_back("well-formed", error.empty() ? "yes" : error);
    fields.emplace_back("root elements", std::to_string(roots.size()));
    for (const XmlElement& root : roots) ElementFields(root, "", fields);
    return fields;
}

// Only elements that Windows XP SP3's loader knows (asm.v1, asm.v3's trustInfo and application) or skips as a
// whole (the compatibility namespace, which Vista and later read). A program with windows of its own declares
// system dpi awareness, dpiAware in the 2005 windowsSettings namespace: the form XP SP3 accepts (not the 2016
// dpiAwareness, nor per-monitor awareness, which Vista to 8 misread).
Fields ExpectedManifest(const std::string& level, bool dpiAware = false) {
    const std::string v1 = "urn:schemas-microsoft-com:asm.v1", v3 = "urn:schemas-microsoft-com:asm.v3",
                      compatibility = "urn:schemas-microsoft-com:compatibility.v1";
    // Elements that declare no namespace are listed with the one they inherit: security and
    // requestedPrivileges get asm.v3 from trustInfo.
    Fields fields = {
        {"declaration", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"},
        {"well-formed", "yes"},
        {"root elements", "1"},
        {"assembly", v1 + " manifestVersion=1.0"},
        {"assembly/trustInfo", v3},
        {"assembly/trustInfo/security", v3},
        {"assembly/trustInfo/security/requestedPrivileges", v3},
        {"assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel",
         v3 + " level=" + level + " uiAccess=false"},
    };
    // Goes between trustInfo and compatibility because the fields keep document order; a manifest
    // with these parts the other way round fails.
    if (dpiAware) {
        fields.insert(fields.end(),
                      {{"assembly/application", v3},
                       {"assembly/application/windowsSettings", v3},
                       {"assembly/application/windowsSettings/dpiAware",
                        "http://schemas.microsoft.com/SMI/2005/WindowsSettings text=true"}});
    }
    fields.insert(fields.end(), {
        {"assembly/compatibility", compatibility},
        {"assembly/compatibility/application", compatibility},
    });
    // These fields share one path, so the comparison checks the ids, their number and their order.
    for (const char* id : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}",    // Vista
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})   // 10 and 11
        fields.emplace_back("assembly/compatibility/application/supportedOS", compatibility + " Id=" + id);
    return fields;
}

std::string KeyText(const ResourceKey& key) {
    return "type " + std::to_string(key.type) + " id " + std::to_string(key.name) + " language " +
           std::to_string(key.language);
}

TEST(Resources, DialogIconAndVersionAreExactlyAsTheProgramNeedsThem) {
    // With an empty list the loop below would pass without reading a single file.
    ASSERT_FALSE(executables.empty()) << "give --exe=PATH";
    for (const std::string& exe : executables) {
        SCOPED_TRACE(exe);
        std::string error;
        const auto resources = ReadResources(exe, &error);
        // A failed ASSERT leaves the whole test, so the executables after this one go unchecked;
        // after a failed EXPECT the checks go on.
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
        // The resource may hold more than these fields, so each is looked up by name and extra
        // ones are ignored. PRODUCT_VERSION_TEXT has to consist of four numbers, the form
        // VersionNode builds.
        const Fields expectedVersion = {{"signature", "0xfeef04bd"}, {"file version", PRODUCT_VERSION_TEXT},
                                        {"product version", PRODUCT_VERSION_TEXT}, {"file type", "1"},
                                        {"InternalName", "langtoggle"}, {"OriginalFilename", "langtoggle.exe"},
                                        {"translation", "1049,1251"}};
        for (const auto& [name, value] : expectedVersion) EXPECT_EQ(FieldOf(fields, name), value) << name;

        // String resources are stored in blocks of 16, numbered from 1, so string 57344 falls into
        // block 57344 / 16 + 1 = 3585, and the whole block has to be absent.
        for (const auto& [key, bytes] : resources) {
            EXPECT_EQ(key.language, kRussian) << "resource type " << key.type << " id " << key.name;
            // String 57344 (the title) lives in string block 57344 / 16 + 1; without it the executable's name is the title.
            EXPECT_FALSE(key.type == RT_STRING && key.name == 57344 / 16 + 1) << "string 57344 present";
        }
    }
}

// Each program carries one manifest, where the loader looks for it (id 1) and nowhere else (a second language,
// or id 2 or 3, which the loader reads only for DLLs), and it is exactly the one the program needs: its rights
// (langtoggle asks an administrator, pakmendi and the backup program take their starter's), Vista to 10 and 11,
// nothing XP refuses. langtoggle is system dpi aware; pakmendi and the backup program are console programs, whose
// window the console host draws at any dpi, so the setting would change nothing of theirs.
TEST(Resources, EachProgramCarriesExactlyItsOwnManifest) {
    struct Case {
        const char* program;
        // Refers to one of the global lists, which main has filled by the time the test runs.
        const std::vector<std::string>& files;
        const char* option;
        std::uint32_t language;
        const char* level;
        bool onlyResource;  // pakmendi and the backup program carry nothing else
        bool dpiAware;
    };
    // All three rows expect asInvoker. They differ in the manifest's language, in whether other
    // resources may be present and in dpi awareness.
    const Case cases[] = {
        {"langtoggle", executables, "--exe=", kRussian, "asInvoker", false, true},
        {"pakmendi", patchers, "--patcher=", kNeutral, "asInvoker", true, false},
        {"backup", backups, "--backup=", kNeutral, "asInvoker", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // An EXPECT, so a program without a path fails the test while the others are still
        // checked.
        EXPECT_FALSE(c.files.empty()) << "give " << c.option << "PATH";
        for (const std::string& exe : c.files) {
            SCOPED_TRACE(exe);
            std::string error;
            const auto resources = ReadResources(exe, &error);
            ASSERT_TRUE(error.empty()) << error;
            std::vector<std::string> manifests, others;
            // Sorts the keys, as text, into manifests and everything else, so that a failure names
            // the type, id and language of whatever is there in excess.
            for (const auto& [key, bytes] : resources) (key.type == RT_MANIFEST ? manifests : others).push_back(KeyText(key));
            EXPECT_EQ(manifests, std::vector<std::string>{KeyText({RT_MANIFEST, kProcessManifest, c.language})});
            if (c.onlyResource) {
                EXPECT_EQ(others, std::vector<std::string>{});
            }
            const auto manifest = resources.find({RT_MANIFEST, kProcessManifest, c.language});
            ASSERT_NE(manifest, resources.end()) << "no manifest at id 1 in language " << c.language;
            EXPECT_EQ(ManifestFields(manifest->second), ExpectedManifest(c.level, c.dpiAware));
        }
    }
}

// The manifest check itself must catch what a loader would refuse or read otherwise.
TEST(Resources, TheManifestCheckCatchesFaults) {
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    struct Case {
        const char* fault;
        std::string text;
        // A fault can change several fields; this is the one that has to show it. A byte order
        // mark, for instance, also breaks the parse, but its row looks at the declaration.
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"no declaration", "<assembly/>", "declaration", "(none)"},
        {"a byte order mark", "\xEF\xBB\xBF" + declaration + "<assembly/>", "declaration", "(none)"},
        {"two roots", declaration + "<assembly/><assembly/>", "root elements", "2"},
        {"a tag closed by another", declaration + "<assembly><trustInfo></security></assembly>", "well-formed",
         "<trustInfo> closed by </security>"},
        {"an unclosed root", declaration + "<assembly>", "well-formed", "text or an unclosed <assembly>"},
        {"an unquoted attribute", declaration + "<assembly manifestVersion=1.0/>", "well-formed",
         "a quoted attribute value expected"},
        {"an attribute twice", declaration + R"(<assembly xmlns="a" xmlns="b"/>)", "well-formed",
         "attribute xmlns twice"},
        {"a broken comment", declaration + "<!-- a -- b --><assembly/>", "well-formed", "broken comment"},
        {"text beside elements", declaration + "<assembly>x<trustInfo/></assembly>", "well-formed",
         "text beside elements in <assembly>"},
        {"text", declaration + "<assembly>x</assembly>", "assembly", " text=x"},
        {"trustInfo of asm.v2", declaration +
             R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1"><trustInfo xmlns="urn:schemas-microsoft-com:asm.v2"/>)"
             "</assembly>",
         "assembly/trustInfo", "urn:schemas-microsoft-com:asm.v2"},
        {"UI access", declaration +
             R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1"><trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">)"
             R"(<security><requestedPrivileges><requestedExecutionLevel level="asInvoker" uiAccess="true"/>)"
             "</requestedPrivileges></security></trustInfo></assembly>",
         "assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel",
         "urn:schemas-microsoft-com:asm.v3 level=asInvoker uiAccess=true"},
        {"windowsSettings in a program that needs none", declaration +
             R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1"><application xmlns="urn:schemas-microsoft-com:asm.v3">)"
             "<windowsSettings/></application></assembly>",
         "assembly/application/windowsSettings", "urn:schemas-microsoft-com:asm.v3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const Fields fields = ManifestFields(Bytes(c.text.begin(), c.text.end()));
        // A parse error names the byte where it was found after the text expected here.
        EXPECT_EQ(FieldOf(fields, c.field).substr(0, std::strlen(c.expected)), c.expected);
        // Besides the named field, the fault has to make the full comparison fail, the same one
        // the programs' own manifests go through.
        EXPECT_NE(fields, ExpectedManifest("asInvoker"));
    }

    // The dpi setting, taken from a manifest that has it right, then spoilt one way at a time.
    const std::string good = declaration +
        R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)"
        R"(<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>)"
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/></requestedPrivileges></security></trustInfo>)"
        R"(<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>)"
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings"> true </dpiAware>)"
        R"(</windowsSettings></application><compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">)"
        R"(<application><supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>)"
        R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/><supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)"
        R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/><supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"
        R"(</application></compatibility></assembly>)";
    // The unspoilt text has to match first, or the copies below could differ for a reason
    // unrelated to the dpi setting. Its blanks around "true" also show that text is trimmed.
    EXPECT_EQ(ManifestFields(Bytes(good.begin(), good.end())), ExpectedManifest("asInvoker", true));
    const struct {
        const char* fault;
        // Only the first occurrence is replaced. An element that loses its xmlns takes its
        // parent's namespace: dpiAware falls back to asm.v3, and application to asm.v1.
        const char* from;
        const char* to;
    } spoilt[] = {
        {"not aware", "> true <", ">false<"},
        {"per monitor", "> true <", ">true/pm<"},
        {"no namespace", R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">)", "<dpiAware>"},
        {"the 2016 namespace", "SMI/2005", "SMI/2016"},
        {"windowsSettings outside asm.v3", R"(<application xmlns="urn:schemas-microsoft-com:asm.v3">)",
         "<application>"},
        {"the setting empty", "> true </dpiAware>", "/>"},
    };
    for (const auto& c : spoilt) {
        SCOPED_TRACE(c.fault);
        std::string text = good;
        const std::size_t at = text.find(c.from);
        // If good changes and the pattern is no longer in it, the row stops here with a clear
        // failure; replace would throw on npos.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.from), c.to);
        EXPECT_NE(ManifestFields(Bytes(text.begin(), text.end())), ExpectedManifest("asInvoker", true));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because it takes googletest's own flags out of argv and lowers argc.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        // The number is the option's length with its equals sign, so argv[i] + 6 is the path
        // itself. An option may be repeated to add programs, and arguments that match none of the
        // three are ignored.
        if (std::strncmp(argv[i], "--exe=", 6) == 0) executables.push_back(argv[i] + 6);
        if (std::strncmp(argv[i], "--patcher=", 10) == 0) patchers.push_back(argv[i] + 10);
        if (std::strncmp(argv[i], "--backup=", 9) == 0) backups.push_back(argv[i] + 9);
    }
    return RUN_ALL_TESTS();
}
