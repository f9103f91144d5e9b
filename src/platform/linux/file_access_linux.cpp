// Whole-file operations on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_access.h"
#include "platform/system_error.h"

namespace varu::platform {
namespace {

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

Outcome<std::optional<std::vector<std::uint8_t>>> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
  using Result = Outcome<std::optional<std::vector<std::uint8_t>>>;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (isMissing(errno)) return Result::success(std::nullopt);
    return Result::failure(systemErrorText(errno));
  }
  struct stat info {};
  int statError = 0;
  if (::fstat(fd, &info) != 0) {
    statError = errno;
  } else if (S_ISDIR(info.st_mode)) {
    statError = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    statError = EINVAL;  // a device or a pipe has no whole contents to read
  } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    statError = EFBIG;
  }
  if (statError != 0) {
    ::close(fd);
    return Result::failure(systemErrorText(statError));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0 && bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);  // it grew while being read
      return Result::failure(systemErrorText(EFBIG));
    }
    if (n > 0) {
      bytes.insert(bytes.end(), chunk, chunk + n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      return Result::failure(systemErrorText(error));
    }
  }
  ::close(fd);
  return Result::success(std::move(bytes));
}

Outcome<Nothing> writeNewFile(const std::string& path, const std::string& data) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Outcome<Nothing>::failure(systemErrorText(errno));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return Outcome<Nothing>::failure(systemErrorText(errno));
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return Outcome<Nothing>::failure(systemErrorText(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return Outcome<Nothing>::failure(systemErrorText(error));
  }
  if (::close(fd) != 0) return Outcome<Nothing>::failure(systemErrorText(errno));
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Outcome<Nothing>::failure(systemErrorText(errno));
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> removeFileIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && !isMissing(errno)) return Outcome<Nothing>::failure(systemErrorText(errno));
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> makePrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return Outcome<Nothing>::success({});
  if (errno != EEXIST) return Outcome<Nothing>::failure(systemErrorText(errno));
  // Made before: by an older version, by hand, or by someone else.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return Outcome<Nothing>::failure(systemErrorText(errno));
  if (!S_ISDIR(info.st_mode)) return Outcome<Nothing>::failure(systemErrorText(ENOTDIR));
  if (info.st_uid != ::geteuid()) return Outcome<Nothing>::failure("a pasta pertence a outro usuário");
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return Outcome<Nothing>::failure(systemErrorText(errno));
  }
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> restrictToOwner(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (isMissing(errno)) return Outcome<Nothing>::success({});
    return Outcome<Nothing>::failure(systemErrorText(errno));
  }
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), info.st_mode & 0700) != 0) {
    return Outcome<Nothing>::failure(systemErrorText(errno));
  }
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> writeAllTo(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Outcome<Nothing>::failure(systemErrorText(errno));
    done += static_cast<std::size_t>(w);
  }
  return Outcome<Nothing>::success({});
}

Outcome<bool> readAllFrom(int fd, const std::function<bool(const std::uint8_t*, std::size_t)>& take) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return Outcome<bool>::failure(systemErrorText(errno));
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Outcome<bool>::failure(systemErrorText(errno));
    if (n == 0) return Outcome<bool>::success(true);
    if (!take(buffer.data(), static_cast<std::size_t>(n))) return Outcome<bool>::success(false);
  }
}

std::optional<std::uint64_t> openFileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace varu::platform
