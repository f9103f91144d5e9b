// Signatures made by Debian's minisign, checked by the updater's verifier.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "update_peers.h"
#include "updater/minisign.h"

namespace varu::testing {
namespace {

using updater::kBadSignature;
using updater::kBadTrustedComment;
using updater::kOtherKey;

std::string verify(const SigningKey& key, const std::string& signatureText, const fs::path& file) {
  auto pub = updater::parsePublicKeyBase64(key.publicBase64());
  if (!pub.ok()) return "key: " + pub.error();
  auto sig = updater::parseSignature(signatureText);
  if (!sig.ok()) return "signature: " + sig.error();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  auto result = updater::verifyFile(pub.value(), sig.value(), fd);
  ::close(fd);
  return result.ok() ? "ok" : result.error();
}

// Replaces line `index` (0-based) of a signature file.
std::string withLine(const std::string& text, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(index) = line;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The signature line with another key id (bytes 2-9 of its decoded form).
std::string withKeyIdOf(const std::string& signatureText, const std::string& otherSignatureText) {
  auto line = [](const std::string& text) {
    std::stringstream in(text);
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    return l;
  };
  auto decode = [](const std::string& b64) {
    std::string out;
    int val = 0, bits = -8;
    for (char c : b64) {
      auto pos = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
      if (pos == std::string::npos) break;
      val = (val << 6) + static_cast<int>(pos);
      bits += 6;
      if (bits >= 0) {
        out += static_cast<char>((val >> bits) & 0xFF);
        bits -= 8;
      }
    }
    return out;
  };
  std::string mine = decode(line(signatureText));
  const std::string other = decode(line(otherSignatureText));
  mine.replace(2, 8, other.substr(2, 8));
  return withLine(signatureText, 1, base64Of(mine));
}

class MinisignTest : public ::testing::Test {
 protected:
  TempFolder folder;
  SigningKey key{folder, "release"};
  SigningKey other{folder, "other"};
  fs::path package = folder / "pacote.bin";
  void SetUp() override { writeText(package, std::string(200000, 'x') + "versão 1.0.11\n"); }
};

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesOfTheKey) {
  EXPECT_EQ(verify(key, key.sign(package, "versao 1.0.11"), package), "ok");
  EXPECT_EQ(verify(key, key.sign(package, "versao 1.0.11", /*legacy=*/true), package), "ok");
  EXPECT_TRUE(updater::parseSignature(key.sign(package, "x")).value().prehashed);
  EXPECT_FALSE(updater::parseSignature(key.sign(package, "x", true)).value().prehashed);
}

TEST_F(MinisignTest, ALegacySignatureOfAPackageAboveItsLimitIsRefusedAndAPrehashedOneChecked) {
  const fs::path large = folder / "grande.bin";
  {
    std::ofstream out(large, std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (std::uint64_t i = 0; i < updater::kLegacyLimit >> 20; ++i) out << block;
    out << '#';
  }
  EXPECT_EQ(verify(key, key.sign(large, "varu-pdv 1.0.11", /*legacy=*/true), large), updater::kLegacyTooLarge);
  EXPECT_EQ(verify(key, key.sign(large, "varu-pdv 1.0.11"), large), "ok");
}

TEST_F(MinisignTest, ReadsThePublicKeyFileAsTextOrAsItsBase64Form) {
  auto fromText = updater::parsePublicKey(key.publicText());
  auto fromBase64 = updater::parsePublicKeyBase64(key.publicBase64());
  ASSERT_TRUE(fromText.ok());
  ASSERT_TRUE(fromBase64.ok());
  EXPECT_EQ(fromText.value().key, fromBase64.value().key);
  EXPECT_FALSE(updater::parsePublicKeyBase64("bm90IGEga2V5").ok());
}

TEST_F(MinisignTest, RefusesWhatTheKeyDidNotSign) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string good = key.sign(package, "versao 1.0.11", legacy);
    const std::string byOther = other.sign(package, "versao 1.0.11", legacy);
    // Another key: its key id differs.
    EXPECT_EQ(verify(key, byOther, package), kOtherKey);
    // Another key's signature wearing this key's id.
    EXPECT_EQ(verify(key, withKeyIdOf(byOther, good), package), kBadSignature);
    // This key's signature with a mismatched key id.
    EXPECT_EQ(verify(key, withKeyIdOf(good, byOther), package), kOtherKey);
    // The trusted comment changed after signing.
    EXPECT_EQ(verify(key, withLine(good, 2, "trusted comment: versao 9.9.9"), package), kBadTrustedComment);
    // The package changed after signing.
    const fs::path tampered = folder / "adulterado.bin";
    writeText(tampered, readText(package) + "#");
    EXPECT_EQ(verify(key, good, tampered), kBadSignature);
  }
}

TEST(ReleaseKey, TheConfiguredPublicKeyIsAMinisignKey) {
  const auto config = nlohmann::json::parse(readText(fs::path(VARU_SOURCE_DIR) / "config" / "app.json"));
  const std::string pubkey = config.at("plugins").at("updater").at("pubkey");
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_TRUE(updater::parsePublicKeyBase64(pubkey).ok());
}

TEST_F(MinisignTest, RefusesUnreadableSignatures) {
  const std::string good = key.sign(package, "versao 1.0.11");
  for (const std::string& text : {std::string(), std::string("lixo"), withLine(good, 1, "AAAA"),
                                  withLine(good, 0, "comment"), withLine(good, 3, "!!!")}) {
    EXPECT_FALSE(updater::parseSignature(text).ok()) << text;
  }
}

}  // namespace
}  // namespace varu::testing
