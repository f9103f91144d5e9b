// The names and texts the Linux host gives the Windows words of the settings and the
// system's errors: port names, and what the operator reads when a device fails.
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "device_peers.h"
#include "platform/serial_port.h"
#include "platform/system_error.h"

namespace varu::testing {
namespace {

TEST(SerialDevicePath, GivesWindowsNamesTheirLinuxDevice) {
  const std::pair<const char*, const char*> table[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM2", "/dev/ttyS1"},
      {"COM10", "/dev/ttyS9"},
      {"COM256", "/dev/ttyS255"},
      {"COM0", "/dev/COM0"},      // no such Windows port: a device name like any other
      {"COM257", "/dev/COM257"},  // above Windows' ports
      {"COM01", "/dev/COM01"},    // Windows writes no leading zero
      {"com1", "/dev/com1"},      // Windows' names are upper-case in the settings
      {"COM1a", "/dev/COM1a"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/ttyACM0", "/dev/ttyACM0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
  };
  for (const auto& [name, path] : table) EXPECT_EQ(platform::serialDevicePath(name), path) << name;
}

TEST(SerialPermission, NamesTheGroupThatOwnsThePort) {
  TempDir dir;
  const std::string port = (dir.path() / "ttyS9").string();
  std::ofstream(port) << "";
  const std::pair<gid_t, const char*> table[] = {{20, "dialout"}, {10, "uucp"}, {0, "dialout"}};
  for (const auto& [group, name] : table) {
    ASSERT_EQ(::chown(port.c_str(), ::getuid(), group), 0);
    EXPECT_EQ(platform::serialPermissionText(port),
              std::string("sem permissão para usar a porta: o usuário do caixa precisa estar no grupo ") + name +
                  " (sudo usermod -aG " + name + " <usuário>; depois, saia e entre de novo na sessão)");
  }
}

TEST(SystemErrorText, SaysInPortugueseWhatToCheck) {
  const std::pair<int, const char*> table[] = {
      {ECONNREFUSED, "conexão recusada: confira se o aparelho está ligado e o endereço e a porta configurados"},
      {ETIMEDOUT, "sem resposta a tempo: confira se o aparelho está ligado, com papel, o cabo de rede e o endereço"},
      {EHOSTUNREACH, "endereço fora de alcance: confira o cabo de rede e o endereço configurado"},
      {ENETUNREACH, "rede fora de alcance: confira o cabo de rede e a rede do caixa"},
      {ECONNRESET, "a conexão caiu: confira se o aparelho está ligado, com papel, e o cabo"},
      {EPIPE, "a conexão caiu: confira se o aparelho está ligado, com papel, e o cabo"},
      {ENOENT, "não encontrado: confira o nome configurado e se o aparelho está conectado"},
      {ENOTDIR, "parte do caminho não é uma pasta: confira a pasta configurada"},
      {EISDIR, "o nome é de uma pasta, não de um arquivo: confira o nome configurado"},
      {EACCES, "sem permissão: confira a permissão do usuário do caixa"},
      {EPERM, "sem permissão: confira a permissão do usuário do caixa"},
      {ENOSPC, "o disco está cheio: libere espaço no caixa"},
      {EROFS, "o disco não aceita gravação: confira a pasta configurada"},
      {EBUSY, "em uso por outro programa: feche o outro programa"},
      {EIO, "falha de comunicação com o aparelho: confira se o aparelho está ligado e o cabo"},
      {ENXIO, "aparelho não encontrado: confira se o aparelho está ligado e o cabo"},
      {ENODEV, "aparelho não encontrado: confira se o aparelho está ligado e o cabo"},
      {ENOTTY, "não é uma porta serial: confira o nome da porta"},
      {EFBIG, "arquivo grande demais"},
      {ELOOP, "o nome é um atalho (link simbólico), que não é seguido: confira o nome configurado"},
      {9999, "erro do sistema número 9999"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(platform::systemErrorText(code), text) << code;
}

TEST(ResolverErrorText, SaysInPortugueseWhatToCheck) {
  const std::tuple<int, int, const char*> table[] = {
      {EAI_NONAME, 0, "nome não encontrado na rede: confira o endereço configurado"},
      {EAI_AGAIN, 0, "a rede não respondeu ao procurar o nome: confira o cabo de rede ou use o endereço IP"},
      {EAI_FAIL, 0, "falha ao procurar o nome na rede: confira a rede do caixa ou use o endereço IP"},
      {EAI_SYSTEM, ENETUNREACH, "rede fora de alcance: confira o cabo de rede e a rede do caixa"},
  };
  for (const auto& [code, system, text] : table) EXPECT_EQ(platform::resolverErrorText(code, system), text) << code;
}

}  // namespace
}  // namespace varu::testing
