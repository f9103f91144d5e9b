#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/elevated_profile.h"
#include "lib/version_rule.h"

namespace varu {
namespace {

const std::string kId = "br.com.varu.pdv.caixa";

struct ProfileCase {
  const char* name;
  ProfileEnvironment env;
  std::optional<std::string> expected;
};

class ElevatedProfile : public testing::TestWithParam<ProfileCase> {};

TEST_P(ElevatedProfile, SetsTheFolderOnlyForAnAdminWithoutAChosenFolder) {
  EXPECT_EQ(elevatedWebviewFolder(GetParam().env, kId), GetParam().expected);
}

const std::string kAdminFolder = "/home/caixa/.local/state/" + kId + "/EBWebView-admin";

INSTANTIATE_TEST_SUITE_P(
    Table, ElevatedProfile,
    testing::Values(ProfileCase{"admin_unset_local", {true, std::nullopt, "/home/caixa/.local/state"}, kAdminFolder},
                    ProfileCase{"admin_unset_nolocal", {true, std::nullopt, std::nullopt}, std::nullopt},
                    ProfileCase{"admin_set_local", {true, "/perfil", "/home/caixa/.local/state"}, std::nullopt},
                    ProfileCase{"admin_set_nolocal", {true, "/perfil", std::nullopt}, std::nullopt},
                    ProfileCase{"admin_empty_local", {true, "", "/home/caixa/.local/state"}, std::nullopt},
                    ProfileCase{"admin_empty_nolocal", {true, "", std::nullopt}, std::nullopt},
                    ProfileCase{"user_unset_local", {false, std::nullopt, "/home/caixa/.local/state"}, std::nullopt},
                    ProfileCase{"user_unset_nolocal", {false, std::nullopt, std::nullopt}, std::nullopt},
                    ProfileCase{"user_set_local", {false, "/perfil", "/home/caixa/.local/state"}, std::nullopt},
                    ProfileCase{"user_set_nolocal", {false, "/perfil", std::nullopt}, std::nullopt},
                    ProfileCase{"user_empty_local", {false, "", "/home/caixa/.local/state"}, std::nullopt},
                    ProfileCase{"user_empty_nolocal", {false, "", std::nullopt}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* release;
  bool offered;
};

class VersionRule : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, OffersEveryReleaseThatDiffersFromTheRunningOne) {
  auto running = parseVersion("1.0.10");
  auto release = parseVersion(GetParam().release);
  ASSERT_TRUE(running && release);
  EXPECT_EQ(updaterVersionComparator(*running, *release), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionRule,
                         testing::Values(VersionCase{"1.0.10", false}, VersionCase{"1.0.9", true},
                                         VersionCase{"1.0.11", true}, VersionCase{"1.0.10-beta", true},
                                         VersionCase{"1.0.10+b2", true}, VersionCase{"0.9.0", true}));

TEST(VersionParsing, ReadsTheFiveParts) {
  auto v = parseVersion("2.10.3-rc.1+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemanticVersion{2, 10, 3, "rc.1", "build.7"}));
}

class MalformedVersions : public testing::TestWithParam<const char*> {};

TEST_P(MalformedVersions, AreNotVersions) { EXPECT_FALSE(parseVersion(GetParam()).has_value()); }

INSTANTIATE_TEST_SUITE_P(Table, MalformedVersions,
                         testing::Values("", "1", "1.0", "1.0.10.1", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+",
                                         "1.0.0-a..b", "v1.0.0", "1.0.0 "));

}  // namespace
}  // namespace varu
