#pragma once
// Verifying minisign signatures (Ed25519): the legacy "Ed" form over the file's
// bytes and the prehashed "ED" form over its BLAKE2b-512 digest, with the key id
// checked and the trusted comment's global signature verified.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/outcome.h"

namespace varu::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> globalSignature{};
};

/// A public-key file's text ("untrusted comment: ..." then the key line), or just its key line.
Outcome<PublicKey> parsePublicKey(std::string_view text);

/// The configured form: the public-key file written as one Base64 text.
Outcome<PublicKey> parsePublicKeyBase64(std::string_view base64);

/// A signature file's text (four lines).
Outcome<Signature> parseSignature(std::string_view text);

/// Checks the signature of the bytes read from `fd` (from its start) against the
/// key: key id, the file's signature, then the trusted comment's. A legacy signature
/// of a file above `kLegacyLimit` is refused unread. The error is one of the texts below.
Outcome<Nothing> verifyFile(const PublicKey& key, const Signature& signature, int fd);

/// The largest package the legacy ("Ed") form is checked for: it signs the bytes themselves,
/// which the check holds in memory. The program (debug information included) is about
/// 35 MB; larger packages are signed prehashed, minisign's default.
inline constexpr std::uint64_t kLegacyLimit = 64u << 20;

inline constexpr const char* kOtherKey = "pacote assinado por outra chave";
inline constexpr const char* kLegacyTooLarge = "pacote grande demais para a assinatura sem prehash (Ed)";
inline constexpr const char* kBadSignature = "assinatura do pacote inválida";
inline constexpr const char* kBadTrustedComment = "comentário confiável da assinatura adulterado";

}  // namespace varu::updater
