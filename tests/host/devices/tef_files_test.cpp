// The TEF file commands in temporary folders.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "device_peers.h"
#include "platform/system_error.h"
#include "tef/tef_files.h"

namespace varu::testing {
namespace {

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void putFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TefFiles, NameRule) {
  TempDir dir;
  struct Case {
    std::string name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"IntPos.001", true},
      {"IntPos.Sts", true},
      {"intpos.001", false},
      {"Resp\\IntPos.001", false},
      {"../IntPos.001", false},
      {"IntPos.001/x", false},
      {"IntPos..001", false},
      {"IntPos.001\\x", false},
      {std::string("IntPos.0\0"
                   "1",
                   10),
       false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto read = tef::readTefFile(dir.str(), c.name);
    const auto written = tef::writeTefFile(dir.str(), c.name, "000-000 = CRT");
    const auto removed = tef::removeTefFile(dir.str(), c.name);
    if (c.accepted) {
      EXPECT_TRUE(read.ok() && written.ok() && removed.ok()) << c.name;
    } else {
      for (const std::string* error : {&read.error(), &written.error(), &removed.error()}) {
        EXPECT_EQ(*error, "arquivo inválido: " + c.name);
      }
    }
  }
}

TEST(TefFiles, FolderClimbingOutIsRefused) {
  TempDir dir;
  // An empty folder would be the program's working folder.
  for (const std::string& folder : {dir.str() + "/../x", std::string("..\\Req"), std::string("C:\\TEF\\..\\Req"),
                                    dir.str() + std::string("\0/a", 3), std::string()}) {
    const auto written = tef::writeTefFile(folder, "IntPos.001", "x");
    ASSERT_FALSE(written.ok()) << folder;
    EXPECT_EQ(written.error(), "pasta inválida: " + folder);
    EXPECT_EQ(tef::readTefFile(folder, "IntPos.001").error(), "pasta inválida: " + folder);
  }
  EXPECT_FALSE(std::filesystem::exists("IntPos.tmp"));
  // A name that merely holds dots is fine.
  std::filesystem::create_directory(dir.path() / "req..old");
  EXPECT_TRUE(tef::writeTefFile((dir.path() / "req..old").string(), "IntPos.001", "x").ok());
}

// HOME set to another folder while it lives.
class HomeFolder {
 public:
  explicit HomeFolder(const std::string& home) {
    if (const char* value = std::getenv("HOME")) saved_ = value;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeFolder() {
    if (saved_) ::setenv("HOME", saved_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> saved_;
};

// The register's default folders on Linux are "~/.local/share/TEF_DIAL/Req" and
// ".../Resp": "~" is the home folder of the user it runs as.
TEST(TefFiles, TildeIsTheHomeFolder) {
  TempDir home;
  HomeFolder inHome(home.str());
  const std::filesystem::path req = home.path() / ".local/share/TEF_DIAL/Req";
  std::filesystem::create_directories(req);
  const auto written = tef::writeTefFile("~/.local/share/TEF_DIAL/Req", "IntPos.001", "000-000 = CRT");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(contentsOf(req / "IntPos.001"), "000-000 = CRT");
  EXPECT_EQ(tef::readTefFile("~/.local/share/TEF_DIAL/Req", "IntPos.001").value(), "000-000 = CRT");
  EXPECT_TRUE(tef::removeTefFile("~/.local/share/TEF_DIAL/Req", "IntPos.001").ok());
  EXPECT_FALSE(std::filesystem::exists(req / "IntPos.001"));
  // A missing folder is named as the settings give it.
  EXPECT_EQ(tef::writeTefFile("~/.local/share/TEF_DIAL/Resp", "IntPos.001", "x").error(),
            "não foi possível gravar em ~/.local/share/TEF_DIAL/Resp: " + platform::systemErrorText(ENOENT));
}

TEST(TefFiles, ReadAnswers) {
  TempDir dir;
  putFile(dir.path() / "IntPos.Sts", "");
  putFile(dir.path() / "IntPos.001", "009-000 = APROVADA\r\n010-000 = MASTERCARD A\xE7\xE3o\r\n");
  struct Case {
    std::string dir;
    std::string name;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {dir.str(), "IntPos.msg", std::nullopt},
      {dir.str() + "/Resp", "IntPos.001", std::nullopt},
      {dir.str(), "IntPos.Sts", std::string()},
      {dir.str(), "IntPos.001", "009-000 = APROVADA\r\n010-000 = MASTERCARD A\xC3\xA7\xC3\xA3o\r\n"},
      {dir.str() + "/", "IntPos.001", "009-000 = APROVADA\r\n010-000 = MASTERCARD A\xC3\xA7\xC3\xA3o\r\n"},
  };
  for (const Case& c : cases) {
    const auto read = tef::readTefFile(c.dir, c.name);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    EXPECT_EQ(read.value(), c.text) << c.dir << " " << c.name;
  }
}

TEST(TefFiles, EveryByteReadsAsValidUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string text = tef::latin1ToUtf8(all);
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(tef::latin1ToUtf8("\xE7"), "ç");
  EXPECT_NO_THROW((void)nlohmann::json(text).dump());
}

TEST(TefFiles, ReadingAFolderIsAnError) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "IntPos.001");
  const auto read = tef::readTefFile(dir.str(), "IntPos.001");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), platform::systemErrorText(EISDIR));
}

TEST(TefFiles, WriteReplacesThroughTheTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(tef::writeTefFile(dir.str(), "IntPos.001", "000-000 = CRT\r\n").ok());
  ASSERT_TRUE(tef::writeTefFile(dir.str(), "IntPos.001", "000-000 = CNF\r\nAção").ok());
  EXPECT_EQ(contentsOf(dir.path() / "IntPos.001"), "000-000 = CNF\r\nA\xC3\xA7\xC3\xA3o");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "IntPos.tmp"));
  const auto read = tef::readTefFile(dir.str(), "IntPos.001");
  ASSERT_TRUE(read.ok());
  // Read back byte by byte as Latin-1, the two UTF-8 bytes of ç become two characters.
  EXPECT_EQ(*read.value(), "000-000 = CNF\r\nA\xC3\x83\xC2\xA7\xC3\x83\xC2\xA3o");
}

TEST(TefFiles, WriteIntoAMissingFolder) {
  TempDir dir;
  const std::string missing = dir.str() + "/Req";
  const auto written = tef::writeTefFile(missing, "IntPos.001", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "não foi possível gravar em " + missing + ": " + platform::systemErrorText(ENOENT));
}

TEST(TefFiles, FailedRenameKeepsTheTemporaryFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "IntPos.001" / "busy");
  const auto written = tef::writeTefFile(dir.str(), "IntPos.001", "000-000 = CRT");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::string("não foi possível gravar IntPos.001: ") + platform::systemErrorText(EISDIR));
  EXPECT_EQ(contentsOf(dir.path() / "IntPos.tmp"), "000-000 = CRT");
}

TEST(TefFiles, APlantedTemporaryLinkIsReplacedNotWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  const auto victim = elsewhere.path() / "config.ini";
  putFile(victim, "original");
  std::filesystem::create_symlink(victim, dir.path() / "IntPos.tmp");
  ASSERT_TRUE(tef::writeTefFile(dir.str(), "IntPos.001", "000-000 = CRT").ok());
  EXPECT_EQ(contentsOf(victim), "original");
  EXPECT_EQ(contentsOf(dir.path() / "IntPos.001"), "000-000 = CRT");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "IntPos.001"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "IntPos.tmp")));
}

TEST(TefFiles, AResponseThatIsALinkIsNotFollowed) {
  TempDir dir;
  TempDir elsewhere;
  putFile(elsewhere.path() / "secret", "000-000 = segredo");
  std::filesystem::create_symlink(elsewhere.path() / "secret", dir.path() / "IntPos.001");
  const auto read = tef::readTefFile(dir.str(), "IntPos.001");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), platform::systemErrorText(ELOOP));
}

TEST(TefFiles, AFileAboveOneMebibyteIsRefusedUnread) {
  TempDir dir;
  putFile(dir.path() / "IntPos.001", std::string(2 << 20, 'x'));
  const auto read = tef::readTefFile(dir.str(), "IntPos.001");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), platform::systemErrorText(EFBIG));
  putFile(dir.path() / "IntPos.001", std::string(1 << 20, 'x'));
  const auto whole = tef::readTefFile(dir.str(), "IntPos.001");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole.value()->size(), std::size_t{1} << 20);
}

TEST(TefFiles, AContentAboveOneMebibyteIsRefusedUnwritten) {
  TempDir dir;
  putFile(dir.path() / "IntPos.001", "000-000 = CRT");
  const auto written = tef::writeTefFile(dir.str(), "IntPos.001", std::string((1 << 20) + 1, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "não foi possível gravar em " + dir.str() + ": o conteúdo passa de 1 MiB");
  EXPECT_EQ(contentsOf(dir.path() / "IntPos.001"), "000-000 = CRT");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "IntPos.tmp"));
  // As much as a read takes is written.
  ASSERT_TRUE(tef::writeTefFile(dir.str(), "IntPos.001", std::string(1 << 20, 'x')).ok());
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "IntPos.001"), std::uintmax_t{1} << 20);
}

TEST(TefFiles, RemoveTwiceAndFromAMissingFolder) {
  TempDir dir;
  putFile(dir.path() / "IntPos.Sts", "x");
  EXPECT_TRUE(tef::removeTefFile(dir.str(), "IntPos.Sts").ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "IntPos.Sts"));
  EXPECT_TRUE(tef::removeTefFile(dir.str(), "IntPos.Sts").ok());
  EXPECT_TRUE(tef::removeTefFile(dir.str() + "/Resp", "IntPos.Sts").ok());
}

TEST(TefFiles, RemoveFailureGivesTheSystemText) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "IntPos.001");
  const auto removed = tef::removeTefFile(dir.str(), "IntPos.001");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), platform::systemErrorText(EISDIR));
}

}  // namespace
}  // namespace varu::testing
