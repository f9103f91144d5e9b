// The operator's texts for errno values and resolver answers on Linux.
#include <netdb.h>

#include <cerrno>
#include <utility>

#include "platform/system_error.h"

namespace varu::platform {
std::string systemErrorText(int code) {
  static const std::pair<int, const char*> kTexts[] = {
      {ECONNREFUSED, "conexão recusada: confira se o aparelho está ligado e o endereço e a porta configurados"},
      {ETIMEDOUT, "sem resposta a tempo: confira se o aparelho está ligado, com papel, o cabo de rede e o endereço"},
      {EHOSTUNREACH, "endereço fora de alcance: confira o cabo de rede e o endereço configurado"},
      {EHOSTDOWN, "o aparelho não está na rede: confira se está ligado e o cabo de rede"},
      {ENETUNREACH, "rede fora de alcance: confira o cabo de rede e a rede do caixa"},
      {ENETDOWN, "a rede do caixa está desligada: confira o cabo de rede"},
      {ECONNRESET, "a conexão caiu: confira se o aparelho está ligado, com papel, e o cabo"},
      {ECONNABORTED, "a conexão caiu: confira se o aparelho está ligado, com papel, e o cabo"},
      {EPIPE, "a conexão caiu: confira se o aparelho está ligado, com papel, e o cabo"},
      {EADDRNOTAVAIL, "endereço indisponível neste caixa: confira o endereço configurado"},
      {ENOENT, "não encontrado: confira o nome configurado e se o aparelho está conectado"},
      {ENOTDIR, "parte do caminho não é uma pasta: confira a pasta configurada"},
      {EISDIR, "o nome é de uma pasta, não de um arquivo: confira o nome configurado"},
      {EACCES, "sem permissão: confira a permissão do usuário do caixa"},
      {EPERM, "sem permissão: confira a permissão do usuário do caixa"},
      {EROFS, "o disco não aceita gravação: confira a pasta configurada"},
      {ENOSPC, "o disco está cheio: libere espaço no caixa"},
      {EDQUOT, "a cota de disco do usuário acabou: libere espaço no caixa"},
      {EFBIG, "arquivo grande demais"},
      {ELOOP, "o nome é um atalho (link simbólico), que não é seguido: confira o nome configurado"},
      {EBUSY, "em uso por outro programa: feche o outro programa"},
      {ENODEV, "aparelho não encontrado: confira se o aparelho está ligado e o cabo"},
      {ENXIO, "aparelho não encontrado: confira se o aparelho está ligado e o cabo"},
      {EIO, "falha de comunicação com o aparelho: confira se o aparelho está ligado e o cabo"},
      {ENOTTY, "não é uma porta serial: confira o nome da porta"},
      {EINVAL, "o aparelho ou o arquivo não aceita esta operação: confira o nome configurado"},
      {EAGAIN, "o aparelho não aceitou os dados a tempo: confira se está ligado, com papel, e o cabo"},
      {EMFILE, "arquivos abertos demais: reinicie o caixa"},
      {ENFILE, "arquivos abertos demais no sistema: reinicie o computador"},
      {ENOMEM, "memória insuficiente: feche outros programas"},
      {EINTR, "operação interrompida: tente de novo"},
  };
  for (const auto& [known, text] : kTexts) {
    if (known == code) return text;
  }
  return "erro do sistema número " + std::to_string(code);
}

std::string resolverErrorText(int code, int systemCode) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_SERVICE:
      return "nome não encontrado na rede: confira o endereço configurado";
    case EAI_AGAIN:
      return "a rede não respondeu ao procurar o nome: confira o cabo de rede ou use o endereço IP";
    case EAI_FAIL:
      return "falha ao procurar o nome na rede: confira a rede do caixa ou use o endereço IP";
    case EAI_FAMILY:
    case EAI_ADDRFAMILY:
      return "o endereço não é de um tipo que este caixa usa: confira o endereço configurado";
    case EAI_MEMORY:
      return systemErrorText(ENOMEM);
    case EAI_SYSTEM:
      return systemErrorText(systemCode);
    default:
      return "falha ao procurar o nome na rede (código " + std::to_string(code) + "): confira o endereço configurado";
  }
}

}  // namespace varu::platform
