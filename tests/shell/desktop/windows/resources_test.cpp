// The Windows program's resources, read back from a program that carries the same .rc: the icon
// group, the version block and the manifest, through the calls Explorer and the loader use.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// One entry of an RT_GROUP_ICON resource. Packing at 2 matches the stored form, where id follows
// bytes without padding, so each entry is 4 + 2 + 2 + 4 + 2 = 14 bytes and the header is 6.
struct GroupIconEntry {  // GRPICONDIRENTRY
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {  // GRPICONDIR
    WORD reserved, type, count;
};
#pragma pack(pop)

// Returns this executable's resource bytes, or an empty view when it is absent. The view points
// into the loaded module image, so it needs no freeing while the module stays loaded.
std::string_view resource(LPCWSTR name, LPCWSTR type) {
    HRSRC r = ::FindResourceW(nullptr, name, type);
    if (!r) return {};
    HGLOBAL g = ::LoadResource(nullptr, r);
    return {static_cast<const char*>(::LockResource(g)), ::SizeofResource(nullptr, r)};
}

// Reads a big-endian 32-bit value at offset at; going through unsigned char keeps bytes of 0x80
// and above from sign-extending. For example, bytes 00 00 01 00 give 256.
std::uint32_t be32(std::string_view s, std::size_t at) {
    auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + k])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// n is the character count without the terminator; a path longer than MAX_PATH comes back
// truncated.
std::wstring own_path() {
    wchar_t buf[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::wstring(buf, n);
}

}  // namespace

TEST(WindowsResources, IconGroupHoldsSixPngImagesInOrder) {
    auto group = resource(MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader head;
    std::memcpy(&head, group.data(), sizeof head);
    EXPECT_EQ(head.type, 1);
    ASSERT_EQ(head.count, 6);
    // 6 + 6 × 14 = 90 bytes: the group holds the header and exactly six entries, with nothing
    // after them.
    ASSERT_EQ(group.size(), sizeof head + 6 * sizeof(GroupIconEntry));
    const int sizes[] = {32, 16, 24, 48, 64, 256};
    for (int k = 0; k < 6; ++k) {
        GroupIconEntry e;
        std::memcpy(&e, group.data() + sizeof head + k * sizeof e, sizeof e);
        // A width byte of 0 stands for 256, since 256 does not fit in a BYTE.
        EXPECT_EQ(e.width == 0 ? 256 : e.width, sizes[k]) << k;
        EXPECT_EQ(e.bit_count, 32) << k;
        auto image = resource(MAKEINTRESOURCEW(e.id), RT_ICON);
        // Each entry's byte count must equal the size of the RT_ICON resource its id names.
        ASSERT_EQ(image.size(), e.bytes) << k;
        // 33 bytes covers the 8-byte signature and the whole IHDR chunk: 4 length + 4 type + 13
        // data + 4 CRC.
        ASSERT_GT(image.size(), 33u);
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << k;
        // The chunk type sits at offset 12 because bytes 8 to 11 hold the chunk length.
        EXPECT_EQ(image.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(image, 16), static_cast<std::uint32_t>(sizes[k]));  // width
        EXPECT_EQ(be32(image, 20), static_cast<std::uint32_t>(sizes[k]));  // height
        EXPECT_EQ(image[24], 8);   // bits per channel
        EXPECT_EQ(image[25], 6);   // RGBA: 32 bits a pixel
    }
    // The shell's own loader takes it as the program's icon.
    EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512)), nullptr);
}

// The version block is read from the file on disk, so its size must be queried before the buffer
// is filled.
TEST(WindowsResources, VersionBlock) {
    auto path = own_path();
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_EQ(len, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so the major number is its second argument.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));  // 0.1
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 3));  // .3.0
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS & VOS_NT, static_cast<DWORD>(VOS_NT));

    struct Translation {
        WORD language, code_page;
    }* t = nullptr;
    // Language 0 is neutral and code page 0x04B0 is 1200 (UTF-16); together they form the 000004b0
    // part of each string key below.
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &len));
    ASSERT_EQ(len, sizeof *t);  // one string table
    EXPECT_EQ(t->language, 0x0000);
    EXPECT_EQ(t->code_page, 0x04B0);

    struct Field {
        const wchar_t* name;
        const wchar_t* value;
    } fields[] = {
        {L"CompanyName", L"Tolvenka"},       {L"FileDescription", L"Zelvane Brimor"},
        {L"FileVersion", L"0.1.3"},          {L"ProductName", L"Zelvane Brimor"},
        {L"ProductVersion", L"0.1.3"},
    };
    for (auto& f : fields) {
        wchar_t* value = nullptr;
        std::wstring key = std::wstring(L"\\StringFileInfo\\000004b0\\") + f.name;
        ASSERT_TRUE(::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len)) << len;
        EXPECT_EQ(std::wstring(value), f.value);
    }
}

// Resource 1 must depend on the version 6 common controls. The absent terms mean it asks for no
// elevation, no DPI awareness and no OS compatibility entries.
TEST(WindowsResources, ManifestAsksOnlyForCommonControls6) {
    auto manifest = std::string(resource(MAKEINTRESOURCEW(1), RT_MANIFEST));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(processorArchitecture="*")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(language="*")"), std::string::npos);
    for (auto absent : {"requestedExecutionLevel", "trustInfo", "dpiAware", "dpiAwareness", "compatibility"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}
