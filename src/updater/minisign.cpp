#include "updater/minisign.h"

#include "platform/file_access.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace varu::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Reads the whole file behind fd, from its start, calling `take` for each piece.
template <class Take>
Outcome<Nothing> readAll(int fd, Take take) {
  auto read = platform::readAllFrom(fd, take);
  if (!read.ok()) return Outcome<Nothing>::failure("erro ao ler o pacote: " + read.error());
  if (!read.value()) return Outcome<Nothing>::failure("pacote grande demais");
  return Outcome<Nothing>::success({});
}

}  // namespace

Outcome<PublicKey> parsePublicKey(std::string_view text) {
  using Result = Outcome<PublicKey>;
  if (!sodiumReady()) return Result::failure("libsodium indisponível");
  auto all = lines(text);
  if (!all.empty() && all.front().starts_with(kUntrusted)) all.erase(all.begin());
  if (all.size() != 1) return Result::failure("chave pública inválida");
  auto bytes = base64(all.front());
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return Result::failure("chave pública inválida");
  }
  PublicKey key;
  std::memcpy(key.keyId.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return Result::success(key);
}

Outcome<PublicKey> parsePublicKeyBase64(std::string_view text) {
  if (!sodiumReady()) return Outcome<PublicKey>::failure("libsodium indisponível");
  auto decoded = base64(text);
  if (!decoded) return Outcome<PublicKey>::failure("chave pública inválida");
  return parsePublicKey(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

Outcome<Signature> parseSignature(std::string_view text) {
  using Result = Outcome<Signature>;
  if (!sodiumReady()) return Result::failure("libsodium indisponível");
  auto all = lines(text);
  if (all.size() != 4 || !all[0].starts_with(kUntrusted) || !all[2].starts_with(kTrusted)) {
    return Result::failure("assinatura do pacote ilegível");
  }
  auto main = base64(all[1]);
  auto global = base64(all[3]);
  if (!main || main->size() != 74 || !global || global->size() != 64) {
    return Result::failure("assinatura do pacote ilegível");
  }
  Signature s;
  const std::uint8_t a = (*main)[0], b = (*main)[1];
  if (a != 'E' || (b != 'd' && b != 'D')) return Result::failure("algoritmo de assinatura desconhecido");
  s.prehashed = b == 'D';
  std::memcpy(s.keyId.data(), main->data() + 2, 8);
  std::memcpy(s.signature.data(), main->data() + 10, 64);
  s.trustedComment = std::string(all[2].substr(kTrusted.size()));
  std::memcpy(s.globalSignature.data(), global->data(), 64);
  return Result::success(std::move(s));
}

Outcome<Nothing> verifyFile(const PublicKey& key, const Signature& signature, int fd) {
  using Result = Outcome<Nothing>;
  if (!sodiumReady()) return Result::failure("libsodium indisponível");
  if (signature.keyId != key.keyId) return Result::failure(kOtherKey);

  bool valid = false;
  if (signature.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    auto read = readAll(fd, [&state](const std::uint8_t* data, std::size_t n) {
      crypto_generichash_update(&state, data, n);
      return true;
    });
    if (!read.ok()) return read;
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    valid = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    // The legacy form signs the bytes themselves, which the check then needs in memory at once.
    const auto size = platform::openFileSize(fd);
    if (size && *size > kLegacyLimit) return Result::failure(kLegacyTooLarge);
    std::vector<std::uint8_t> content;
    if (size) content.reserve(static_cast<std::size_t>(*size));
    bool tooLarge = false;
    auto read = readAll(fd, [&content, &tooLarge](const std::uint8_t* data, std::size_t n) {
      tooLarge = content.size() + n > kLegacyLimit;  // it grew since
      if (!tooLarge) content.insert(content.end(), data, data + n);
      return !tooLarge;
    });
    if (tooLarge) return Result::failure(kLegacyTooLarge);
    if (!read.ok()) return read;
    valid =
        crypto_sign_verify_detached(signature.signature.data(), content.data(), content.size(), key.key.data()) == 0;
  }
  if (!valid) return Result::failure(kBadSignature);

  // The trusted comment is bound to the signature: sig || comment, signed by the same key.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.globalSignature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return Result::failure(kBadTrustedComment);
  }
  return Result::success({});
}

}  // namespace varu::updater
