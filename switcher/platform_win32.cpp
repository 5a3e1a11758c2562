// switcher/platform_win32.cpp
#include "platform_win32.h"

#include <aclapi.h>
#include <process.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "files_win32.h"
#include "winui/message_box.h"
#include "winui/own_module.h"

std::string OwnPathUtf8() { return FromUtf16(OwnModulePath()); }

namespace {

// One path followed by two zero units, the list form SHFileOperation reads (docs: SHFILEOPSTRUCTW, pFrom).
std::wstring PathList(const std::wstring& path) { return path + L'\0' + L'\0'; }

bool ShellOperation(HWND owner, UINT operation, const std::wstring& from, const std::wstring* to) {
    if (!FitsMaxPath(from) || (to && !FitsMaxPath(*to))) return false;
    const std::wstring fromList = PathList(from);
    const std::wstring toList = to ? PathList(*to) : std::wstring();
    SHFILEOPSTRUCTW request{};
    request.hwnd = owner;
    request.wFunc = operation;
    request.pFrom = fromList.c_str();
    request.pTo = to ? toList.c_str() : nullptr;
    // 0x0410: answer every question with yes, show no error dialog; no FOF_ALLOWUNDO, so deletion is final.
    request.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // The result is not a GetLastError code; zero is success unless the user aborted.
    return SHFileOperationW(&request) == 0 && !request.fAnyOperationsAborted;
}

// A copy to the path would write through what stands there.
bool WritesThrough(const Standing& standing) { return standing.reparsePoint || standing.sharedContent; }

// Removes what a copy to path would write through; false when it is still there.
bool RemoveWritingThrough(const std::wstring& path) {
    const Standing standing = LookAt(path);
    if (!WritesThrough(standing)) return true;
    RemoveName(path, standing);
    return !WritesThrough(LookAt(path));
}

// The shell's recursive delete walks into junctions on older systems and deletes what they point to, so
// every link inside the folder is taken away first. False when a link is still there.
bool RemoveLinksInside(const std::wstring& folder) {
    const std::optional<std::vector<WIN32_FIND_DATAW>> entries = EntriesOf(folder);
    if (!entries) return true;
    bool gone = true;
    for (const WIN32_FIND_DATAW& entry : *entries) {
        const std::wstring path = folder + L'\\' + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            gone = RemoveReparsePoint(path) && gone;
        } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            gone = RemoveLinksInside(path) && gone;
        }
    }
    return gone;
}

// A name as the file system compares it: upper case, the same in every locale.
std::wstring Folded(const std::wstring& name) {
    std::wstring folded = name;
    if (!folded.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()), folded.data(),
                     static_cast<int>(folded.size()));
    return folded;
}

// Removes every link where a copy of source's entries into destination writes: destination's entries named
// like them without letter case (Wine on a case-sensitive disk can list several), and so on inside the
// folders among them.
bool ClearWay(const std::wstring& source, const std::wstring& destination) {
    const DWORD attributes = GetFileAttributesW(destination.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    const std::optional<std::vector<WIN32_FIND_DATAW>> sources = EntriesOf(source);
    const std::optional<std::vector<WIN32_FIND_DATAW>> present = EntriesOf(destination);
    if (!sources || !present) return false;
    std::multimap<std::wstring, std::wstring> presentByName;
    for (const WIN32_FIND_DATAW& entry : *present) presentByName.emplace(Folded(entry.cFileName), entry.cFileName);
    bool clear = true;
    for (const WIN32_FIND_DATAW& entry : *sources) {
        const auto [first, last] = presentByName.equal_range(Folded(entry.cFileName));
        for (auto it = first; it != last; ++it) {
            const std::wstring path = destination + L'\\' + it->second;
            if (!FitsMaxPath(path)) {
                clear = false;
                continue;
            }
            const Standing standing = LookAt(path);
            if (WritesThrough(standing))
                clear = RemoveWritingThrough(path) && clear;
            else if (standing.folder && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                clear = ClearWay(source + L'\\' + entry.cFileName, path) && clear;
        }
    }
    return clear;
}

void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<FileUnder>& files, bool& ok) {
    const std::optional<std::vector<WIN32_FIND_DATAW>> entries = EntriesOf(folder);
    if (!entries) {
        ok = false;
        return;
    }
    for (const WIN32_FIND_DATAW& entry : *entries) {
        const std::wstring name = entry.cFileName;
        // Past the limit the shell cannot be trusted to have copied it, nor anything else to reach it.
        if (!FitsMaxPath(folder + L'\\' + name)) ok = false;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L'\\' + name, prefix + name + L'\\', files, ok);
        else
            files.push_back({FromUtf16(prefix + name), std::uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow});
    }
}

}  // namespace

bool Win32Platform::CopyPath(const std::string& from, const std::string& to) {
    const std::wstring destination = ToUtf16(to);
    return ShellOperation(owner_, FO_COPY, ToUtf16(from), &destination);
}

void Win32Platform::DeletePath(const std::string& path) {
    const std::wstring target = ToUtf16(path);
    if (!FitsMaxPath(target)) return;
    const Standing standing = LookAt(target);
    if (standing.reparsePoint) {
        RemoveReparsePoint(target);
        return;
    }
    // A link that stays inside would take the shell's delete outside the game: the folder is left then.
    if (standing.folder && !RemoveLinksInside(target)) return;
    ShellOperation(owner_, FO_DELETE, target, nullptr);
}

bool Win32Platform::RemoveLink(const std::string& path) {
    const std::wstring target = ToUtf16(path);
    if (!FitsMaxPath(target)) return true;  // nothing that long is ever copied to
    return RemoveWritingThrough(target);
}

bool Win32Platform::RemoveLinksInTheWay(const std::string& folder, const std::string& destination) {
    const std::wstring source = ToUtf16(folder), target = ToUtf16(destination);
    return FitsMaxPath(source) && FitsMaxPath(target) && ClearWay(source, target);
}

bool Win32Platform::SetCurrentDir(const std::string& path) {
    return SetCurrentDirectoryW(ToUtf16(path).c_str()) != FALSE;
}

namespace {

// A regular file opened to be read and kept as it is: others may read it (and run it), nobody may write, rename
// or delete it while the handle is open.
FileHandle OpenUnchangeable(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION facts{};
    if (file.Valid() && (!GetFileInformationByHandle(file.Get(), &facts) ||
                         (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))))
        file.Reset();
    return file;
}

bool SameBytes(HANDLE one, HANDLE other) {
    std::vector<char> left(1 << 16), right(1 << 16);
    for (;;) {
        DWORD gotLeft = 0, gotRight = 0;
        if (!ReadFile(one, left.data(), static_cast<DWORD>(left.size()), &gotLeft, nullptr) ||
            !ReadFile(other, right.data(), static_cast<DWORD>(right.size()), &gotRight, nullptr) ||
            gotLeft != gotRight || !std::equal(left.begin(), left.begin() + gotLeft, right.begin()))
            return false;
        if (gotLeft == 0) return true;
    }
}

}  // namespace

int Win32Platform::RunPatcher(const std::vector<std::string>& arguments, const std::string& shipped) {
    if (arguments.empty()) return -1;
    // The copy in the current folder, as the start below finds it, is the texture set's byte for byte, and is
    // held so until the patcher has ended: no one can swap it between the comparison and the start.
    const FileHandle patcher = OpenUnchangeable(ToUtf16(arguments[0]));
    const std::wstring source = ToUtf16(shipped);
    if (!patcher.Valid() || !FitsMaxPath(source)) return -1;
    {
        const FileHandle original = OpenUnchangeable(source);
        if (!original.Valid() || !SameBytes(patcher.Get(), original.Get())) return -1;
    }
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) wide.push_back(ToUtf16(argument));
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : wide) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // _wspawnl's array form. A name without a folder: it looks in the current directory only and adds no
    // extension; the arguments are joined by single blanks, unquoted, into the child's command line.
    return static_cast<int>(_wspawnv(_P_WAIT, argv[0], argv.data()));
}

std::optional<std::uint64_t> Win32Platform::FileSize(const std::string& path) {
    const std::wstring target = ToUtf16(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!FitsMaxPath(target) || !GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

std::optional<std::vector<FileUnder>> Win32Platform::FilesUnder(const std::string& folder) {
    const std::wstring root = ToUtf16(folder);
    if (!FitsMaxPath(root)) return std::nullopt;
    std::vector<FileUnder> files;
    bool ok = true;
    ListFiles(root, L"", files, ok);
    if (!ok) return std::nullopt;
    return files;
}

void Win32Platform::ShowMessage(const char* textCp1251) { AfxMessageBox(owner_, textCp1251); }

// ---- Rights ----

bool Win32Platform::RunsAsAdministrator() {
    // The Administrators group counts only where it is in force: an administrator's program started without
    // elevation on Vista and later holds it for denying alone.
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators))
        return false;
    BOOL member = FALSE;
    const BOOL checked = CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    return checked && member;
}

bool Win32Platform::WriteRefused(const std::string& folder) {
    // A file of our own made and gone again: what the system says to it is what it would say to the copies.
    std::wstring probe = ToUtf16(folder);
    if (!probe.empty() && probe.back() != L'\\') probe += L'\\';
    probe += L"~langtoggle-rights.tmp";
    if (!FitsMaxPath(probe)) return false;
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

bool Win32Platform::CanAskForAdministratorRights() {
    // The token's elevation type exists from Vista on, where the system prompts; XP has no prompt of its own.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD type = 0, size = 0;
    constexpr int kTokenElevationType = 18;
    const BOOL known = GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(kTokenElevationType), &type,
                                           sizeof type, &size);
    CloseHandle(token);
    return known != FALSE;
}

namespace {

// Administrators, the system, and the installer service that owns the system's own folders.
bool Trusted(PSID sid) {
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid)) return true;
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return false;
    const bool same = EqualSid(sid, installer) != FALSE;
    LocalFree(installer);
    return same;
}

bool KeepsAccessLists(const std::wstring& folder) {
    wchar_t volume[MAX_PATH];
    DWORD flags = 0;
    return GetVolumePathNameW(folder.c_str(), volume, MAX_PATH) &&
           GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_PERSISTENT_ACLS);
}

}  // namespace

bool Win32Platform::OnlyAdministratorsCanChange(const std::string& path) {
    const std::wstring wide = ToUtf16(path);
    if (!FitsMaxPath(wide) || !KeepsAccessLists(wide)) return false;
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No list at all lets everyone do everything.
    bool only = owner && list && Trusted(owner);
    constexpr DWORD kChanges = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; only && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry)) {
            only = false;
            break;
        }
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        // Inherited by what is made inside, it grants nothing on the folder itself; a denial grants nothing.
        if ((header->AceFlags & INHERIT_ONLY_ACE) || header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            only = false;  // a kind of entry not looked into
            break;
        }
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kChanges) && !Trusted(const_cast<DWORD*>(&allowed->SidStart))) only = false;
    }
    LocalFree(descriptor);
    return only;
}

std::wstring ApplyArguments(Gender gender, Resolution resolution) {
    return std::wstring(L"--apply ") + (gender == kFemale ? L"female" : L"male") + L" " +
           (resolution == kRes1024 ? L"1024" : L"800");
}

bool ReadApplyArguments(const std::vector<std::wstring>& arguments, Gender& gender, Resolution& resolution) {
    if (arguments.size() != 3 || arguments[0] != L"--apply") return false;
    if (arguments[1] != L"male" && arguments[1] != L"female") return false;
    if (arguments[2] != L"800" && arguments[2] != L"1024") return false;
    gender = arguments[1] == L"female" ? kFemale : kMale;
    resolution = arguments[2] == L"1024" ? kRes1024 : kRes800;
    return true;
}

bool Win32Platform::ApplyAsAdministrator(Gender gender, Resolution resolution) {
    const std::wstring self = OwnModulePath(), parameters = ApplyArguments(gender, resolution);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.hwnd = owner_;
    request.lpVerb = L"runas";
    request.lpFile = self.c_str();
    request.lpParameters = parameters.c_str();
    request.nShow = SW_SHOWNORMAL;
    // Declined at the prompt, or not started: ERROR_CANCELLED and the like.
    if (!ShellExecuteExW(&request)) return false;
    if (request.hProcess) {
        // The dialog stays drawn but takes no input until the run as administrator has ended.
        if (owner_) EnableWindow(owner_, FALSE);
        while (MsgWaitForMultipleObjects(1, &request.hProcess, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (owner_) EnableWindow(owner_, TRUE);
        CloseHandle(request.hProcess);
    }
    return true;
}
