// The TEF file commands.
#include "tef/tef_files.h"

#include <string_view>
#include <vector>

#include "platform/app_paths.h"
#include "platform/file_access.h"

namespace varu::tef {
namespace {

constexpr std::string_view kPrefix = "IntPos.";
constexpr const char* kTemporaryName = "IntPos.tmp";
// Real exchange files are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kLargestFile = 1u << 20;

std::string tooLarge() { return "o conteúdo passa de " + std::to_string(kLargestFile >> 20) + " MiB"; }

bool hasParentComponent(const std::string& dir) {
  std::size_t start = 0;
  while (start <= dir.size()) {
    std::size_t end = dir.find_first_of("/\\", start);
    if (end == std::string::npos) end = dir.size();
    if (std::string_view(dir).substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Outcome<std::string> tefFilePath(const std::string& dir, const std::string& name) {
  using Result = Outcome<std::string>;
  const bool nameAllowed = name.starts_with(kPrefix) &&
                           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
                           name.find("..") == std::string::npos;
  if (!nameAllowed) return Result::failure("arquivo inválido: " + name);
  // The folder comes from the settings; it must not climb out of where it names, and an
  // empty one would mean the program's working folder.
  if (dir.empty() || dir.find('\0') != std::string::npos || hasParentComponent(dir)) {
    return Result::failure("pasta inválida: " + dir);
  }
  return Result::success(platform::joinPath(platform::expandHomeFolder(dir), name));
}

std::string latin1ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

Outcome<std::optional<std::string>> readTefFile(const std::string& dir, const std::string& name) {
  using Result = Outcome<std::optional<std::string>>;
  auto path = tefFilePath(dir, name);
  if (!path.ok()) return Result::failure(path.error());
  auto read = platform::readWholeFile(path.value(), kLargestFile);
  if (!read.ok()) return Result::failure(read.error());
  if (!read.value()) return Result::success(std::nullopt);
  const std::vector<std::uint8_t>& bytes = *read.value();
  return Result::success(latin1ToUtf8(std::string(bytes.begin(), bytes.end())));
}

Outcome<Nothing> writeTefFile(const std::string& dir, const std::string& name, const std::string& content) {
  using Result = Outcome<Nothing>;
  auto path = tefFilePath(dir, name);
  if (!path.ok()) return Result::failure(path.error());
  // Bounded like a read: nothing that large is an exchange file, and writing it would hold the main thread.
  if (content.size() > kLargestFile) return Result::failure("não foi possível gravar em " + dir + ": " + tooLarge());
  const std::string temporary = platform::joinPath(platform::expandHomeFolder(dir), kTemporaryName);
  if (auto written = platform::writeNewFile(temporary, content); !written.ok()) {
    return Result::failure("não foi possível gravar em " + dir + ": " + written.error());
  }
  // On failure the temporary file stays where it is.
  if (auto moved = platform::replaceFile(temporary, path.value()); !moved.ok()) {
    return Result::failure("não foi possível gravar " + name + ": " + moved.error());
  }
  return Result::success({});
}

Outcome<Nothing> removeTefFile(const std::string& dir, const std::string& name) {
  auto path = tefFilePath(dir, name);
  if (!path.ok()) return Outcome<Nothing>::failure(path.error());
  return platform::removeFileIfPresent(path.value());
}

}  // namespace varu::tef
