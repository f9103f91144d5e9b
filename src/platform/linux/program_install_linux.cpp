#include "platform/program_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace varu::platform {

namespace {

std::string systemError() { return std::strerror(errno); }

}  // namespace

std::optional<std::filesystem::path> installedProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

Outcome<StagedFile> createStagedFile(const std::filesystem::path& program) {
  using Result = Outcome<StagedFile>;
  // Beside the program, so that putting it in place is one rename on one file system.
  std::string name = (program.parent_path() / ("." + program.filename().string() + ".atualizacao-XXXXXX")).string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0)
    return Result::failure("não foi possível preparar a instalação em " + program.parent_path().string() + ": " +
                           systemError());
  return Result::success(StagedFile{fd, std::filesystem::path(buffer.data())});
}

Outcome<Nothing> replaceProgram(StagedFile& staged, const std::filesystem::path& program) {
  using Result = Outcome<Nothing>;
  auto fail = [&staged](const std::string& what) {
    const std::string text = what + ": " + systemError();
    discardStaged(staged);
    return Result::failure(text);
  };
  if (staged.fd < 0) return Result::failure("nenhum pacote preparado");
  // The new program keeps the permissions of the one it replaces (never set-id bits).
  struct stat old {};
  const mode_t mode = stat(program.c_str(), &old) == 0 ? ((old.st_mode & 0777) | 0700) : 0755;
  if (fchmod(staged.fd, mode) != 0) return fail("erro ao preparar o programa novo");
  if (fsync(staged.fd) != 0) return fail("erro ao gravar o programa novo");
  // rename() puts the verified file itself in place: a start sees the old program
  // or the new one, never a part of either.
  if (rename(staged.path.c_str(), program.c_str()) != 0) return fail("erro ao substituir " + program.string());
  close(staged.fd);
  staged.fd = -1;
  staged.path.clear();
  int dir = open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return Result::success({});
}

void discardStaged(StagedFile& staged) {
  if (staged.fd >= 0) close(staged.fd);
  if (!staged.path.empty()) unlink(staged.path.c_str());
  staged.fd = -1;
  staged.path.clear();
}

}  // namespace varu::platform
