// The executable's resources, compiled into this test executable from the same script.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"

namespace {

#pragma pack(push, 2)
// Matches the bytes of an icon group resource. Packing to 2 keeps an entry at 14 bytes; default
// alignment would round it up to 16, and entries[1] would be read two bytes too late.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Gives the raw bytes of a resource, or an empty string if it does not exist. The length comes
// from SizeofResource because resource data need not end in a zero.
std::string ResourceText(LPCWSTR type, int id) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (!resource) {
        return {};
    }
    const auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
    return std::string(data, SizeofResource(nullptr, resource));
}

std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The block's strings are filed under language 0409 and code page 04e4, the same pair that the
    // version test expects in the Translation entry.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    // The value points into the block itself, so it is copied up to its terminating zero before
    // returning.
    return std::wstring(static_cast<const wchar_t*>(value));
}

// Returns an empty vector when the executable has no version data or it cannot be read, so callers
// must check for that before querying.
std::vector<BYTE> OwnVersionBlock() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(exe, nullptr);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(exe, 0, size, block.data())) {
        block.clear();
    }
    return block;
}

TEST(ResourcesTest, IconGroupHoldsFive32BitImagesFrom16To256Pixels) {
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(IDI_APP_ICON), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* header =
        static_cast<const IconGroupHeader*>(LockResource(LoadResource(nullptr, group)));
    ASSERT_EQ(header->count, 5);
    // The entries follow the 6-byte header without a gap.
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);
    std::vector<int> sizes;
    for (int i = 0; i < header->count; ++i) {
        // One byte cannot hold 256, so an icon group stores that width as 0.
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        EXPECT_EQ(entries[i].bitCount, 32);
        EXPECT_EQ(entries[i].width, entries[i].height);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 128, 256}));
}

TEST(ResourcesTest, IconLoadsAtEverySize) {
    for (int size : {16, 32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON),
                                 IMAGE_ICON, size, size, 0);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        // GetIconInfo creates copies of both bitmaps for the caller, who must delete them. The
        // icon was loaded without LR_SHARED, so it has to be destroyed as well.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(static_cast<HICON>(icon));
    }
    // LoadIconW returns a shared icon, which must not be destroyed.
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON)), nullptr);
}

TEST(ResourcesTest, VersionBlockNamesTheProgram) {
    const std::vector<BYTE> block = OwnVersionBlock();
    ASSERT_FALSE(block.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first: (0, 1) is major 1, minor 0, and (1, 0) in the next check
    // is build 0, revision 1, together 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));

    struct Expected {
        const wchar_t* name;
        const wchar_t* value;
    };
    for (const Expected& expected :
         {Expected{L"CompanyName", L"com.tolvek"}, Expected{L"FileDescription", L"tolvek_app"},
          Expected{L"FileVersion", L"1.0.0+1"}, Expected{L"InternalName", L"tolvek_app"},
          Expected{L"OriginalFilename", L"tolvek_app.exe"}, Expected{L"ProductName", L"tolvek_app"},
          Expected{L"ProductVersion", L"1.0.0+1"}}) {
        EXPECT_EQ(VersionString(block, expected.name), expected.value) << "for " << expected.name;
    }

    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // The low word is the language and the high word the code page.
    EXPECT_EQ(*translation, MAKELONG(0x0409, 0x04e4));
}

TEST(ResourcesTest, ManifestAsksForAdministratorAndPerMonitorDpiAwareness) {
    // Windows takes an executable's manifest from the resource with ID 1.
    const std::string manifest = ResourceText(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    // The manifest is searched as plain text, not parsed, so each piece must appear in it
    // character for character, including the quotes.
    for (const char* needle :
         {"level=\"requireAdministrator\"", "uiAccess=\"false\"", ">PerMonitorV2",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true<",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
    }
}

}  // namespace
