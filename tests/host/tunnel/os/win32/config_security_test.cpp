#include "quillmere/tunnel/os/config_security.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace quillmere::tunnel::os {
namespace {

struct AllowedEntry {
    WELL_KNOWN_SID_TYPE sidType;
    ACCESS_MASK mask;
    BYTE flags;
};

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    std::vector<BYTE> sid(size);
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

// Wine does not keep a file's DACL, so the descriptor the file is created with is checked.
TEST(ConfigFileSecurityTest, ProtectedDaclGrantsOnlySystemAndAdministrators) {
    SecurityDescriptorPtr descriptor = BuildConfigFileSecurityDescriptor();
    ASSERT_TRUE(descriptor);
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor.get()));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "entries of the folder must not be inherited";

    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL would grant everyone";
    EXPECT_FALSE(defaulted);

    const AllowedEntry expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS, 0},
                                     {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, 0}};
    ASSERT_EQ(dacl->AceCount, 2u);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* header = static_cast<ACE_HEADER*>(ace);
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(header->AceFlags, expected[i].flags) << "entry " << i;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Mask, expected[i].mask) << "entry " << i;
        std::vector<BYTE> sid = WellKnownSid(expected[i].sidType);
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid.data())) << "entry " << i;
    }
}

}  // namespace
}  // namespace quillmere::tunnel::os
