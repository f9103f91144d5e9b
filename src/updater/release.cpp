#include "updater/release.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

namespace varu::updater {

namespace {

using Json = nlohmann::json;

std::string text(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string signedComment(const std::string& version) { return "varu-pdv " + version; }

std::string platformKey() {
#if defined(_WIN32)
  const std::string os = "windows";
#elif defined(__APPLE__)
  const std::string os = "darwin";
#else
  const std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#else
  return os + "-other";
#endif
}

Outcome<Release> parseRelease(std::string_view body, const std::string& platform) {
  using Result = Outcome<Release>;
  const Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Result::failure("documento de versão ilegível");
  Release release;
  release.version = text(json, "version");
  auto semantic = parseVersion(release.version);
  if (!semantic) return Result::failure("documento de versão com versão inválida: " + release.version);
  release.semantic = *semantic;
  release.date = text(json, "date");
  release.notes = text(json, "notes");
  auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object() || !platforms->contains(platform) ||
      !platforms->at(platform).is_object()) {
    return Result::failure("nenhum pacote da versão " + release.version + " para " + platform);
  }
  const Json& entry = platforms->at(platform);
  release.url = text(entry, "url");
  if (release.url.empty()) return Result::failure("documento de versão sem endereço do pacote");
  const std::string signature64 = text(entry, "signature");
  std::string signatureText(signature64.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(signatureText.data()), signatureText.size(),
                        signature64.data(), signature64.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != signature64.data() + signature64.size() || length == 0) {
    return Result::failure("assinatura do pacote ilegível");
  }
  signatureText.resize(length);
  auto signature = parseSignature(signatureText);
  if (!signature.ok()) return Result::failure(signature.error());
  release.signature = std::move(signature.value());
  return Result::success(std::move(release));
}

}  // namespace varu::updater
