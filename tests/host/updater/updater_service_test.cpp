// The updater service against a loopback HTTP server and packages signed by minisign.
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "lib/version_rule.h"
#include "update_peers.h"
#include "updater/minisign.h"
#include "updater/updater_service.h"

namespace varu::testing {
namespace {

using Json = nlohmann::json;
using updater::UpdaterService;

const std::string kPlatform = updater::platformKey();

class UpdaterServiceTest : public ::testing::Test {
 protected:
  TempFolder folder;
  SigningKey key{folder, "release"};
  SigningKey other{folder, "other"};
  LoopbackHttp server;
  fs::path program = folder / "varu-pdv";
  fs::path package = folder / "novo.bin";
  const std::string oldProgram = "#!/bin/sh\necho 1.0.10\n";
  const std::string newProgram = "#!/bin/sh\necho 1.0.11\n" + std::string(100000, '#') + "\n";
  std::vector<bool> installs;  // the restart flag of each completed install

  void SetUp() override {
    writeText(program, oldProgram);
    ::chmod(program.c_str(), 0750);
    writeText(package, newProgram);
    server.route("/pacotes/varu-pdv-1.0.11", {200, newProgram, "application/octet-stream"});
  }

  std::unique_ptr<UpdaterService> service(const std::string& endpoint = "",
                                          std::optional<updater::TransferLimits> limits = std::nullopt) {
    updater::UpdaterConfig config{
        endpoint.empty() ? server.url("/api/pdv/v1/update?current={{current_version}}") : endpoint, key.publicBase64(),
        "1.0.10", updaterVersionComparator, program};
    if (limits) config.checkLimits = config.downloadLimits = *limits;
    return std::make_unique<UpdaterService>(std::move(config), [this](bool restart, UpdaterService::Reply reply) {
      installs.push_back(restart);
      reply(Outcome<Json>::success("encerrado"));
    });
  }

  void offer(const std::string& version, const std::string& signatureText, const std::string& url = "") {
    Json doc = {{"version", version},
                {"date", "2026-12-17T03:00:00Z"},
                {"notes", "correções"},
                {"platforms",
                 {{kPlatform,
                   {{"url", url.empty() ? server.url("/pacotes/varu-pdv-1.0.11") : url},
                    {"signature", base64Of(signatureText)}}}}}};
    server.route("/api/pdv/v1/update", {200, doc.dump()});
  }

  template <class Call>
  Outcome<Json> await(Call call) {
    std::promise<Outcome<Json>> answered;
    auto future = answered.get_future();
    call([&answered](Outcome<Json> outcome) { answered.set_value(std::move(outcome)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return Outcome<Json>::failure("sem resposta");
    return future.get();
  }

  Outcome<Json> check(UpdaterService& s, Json headers = Json::object()) {
    return await([&](auto reply) { s.check({{"headers", headers}}, reply); });
  }
  Outcome<Json> install(UpdaterService& s, const std::string& version, Json headers = Json::object()) {
    return await([&](auto reply) {
      s.downloadAndInstall({{"version", version}, {"headers", headers}, {"restart", true}}, reply);
    });
  }

  // Files in the program's folder other than the test's own.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find("atualizacao") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

bool hasHeader(const std::string& head, const std::string& line) {
  std::string lower = head;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("\r\n" + line + "\r\n") != std::string::npos || lower.ends_with("\r\n" + line);
}

TEST_F(UpdaterServiceTest, AsksTheEndpointWithTheRunningVersionAndThePagesHeaders) {
  server.route("/api/pdv/v1/update", {204, ""});
  auto s = service();
  auto answer = check(*s, {{"authorization", "Bearer tok-1"}, {"x-varu-rollback", "1"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer.value().is_null());
  const auto head = server.requests().at(0);
  EXPECT_TRUE(head.starts_with("GET /api/pdv/v1/update?current=1.0.10 HTTP/1.1")) << head;
  EXPECT_TRUE(hasHeader(head, "authorization: bearer tok-1")) << head;
  EXPECT_TRUE(hasHeader(head, "x-varu-rollback: 1")) << head;
  EXPECT_TRUE(hasHeader(head, "accept: application/json")) << head;
  EXPECT_TRUE(hasHeader(head, "user-agent: varupdv-atualizador/1.0.10")) << head;
}

TEST_F(UpdaterServiceTest, OffersAnyOtherVersionAndNothingForTheRunningOne) {
  auto s = service();
  const std::string signature = key.sign(package, "1.0.11");
  offer("1.0.10", signature);
  EXPECT_TRUE(check(*s).value().is_null());
  offer("1.0.9", signature);
  EXPECT_EQ(check(*s).value(), (Json{{"version", "1.0.9"},
                                     {"currentVersion", "1.0.10"},
                                     {"date", "2026-12-17T03:00:00Z"},
                                     {"notes", "correções"}}));
  offer("1.0.10+b2", signature);
  EXPECT_EQ(check(*s).value().at("version"), "1.0.10+b2");
}

TEST_F(UpdaterServiceTest, InstallsAGoodPackageInPlaceOfTheProgramAndEndsIt) {
  auto s = service();
  offer("1.0.11", key.sign(package, "varu-pdv 1.0.11"));
  ASSERT_TRUE(check(*s, {{"authorization", "Bearer tok"}}).ok());
  auto answer = install(*s, "1.0.11", {{"authorization", "Bearer tok"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), "encerrado");
  EXPECT_EQ(installs, std::vector<bool>{true});
  EXPECT_EQ(readText(program), newProgram);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);  // the permissions of the program it replaced
  EXPECT_TRUE(leftovers().empty());
  // The package on the endpoint's own server gets the page's headers too.
  EXPECT_TRUE(hasHeader(server.requests().back(), "authorization: bearer tok"));
}

TEST_F(UpdaterServiceTest, RefusesBadPackagesAndLeavesTheProgramAsItWas) {
  const std::string good = key.sign(package, "varu-pdv 1.0.11");
  const std::string byOther = other.sign(package, "varu-pdv 1.0.11");
  struct Case {
    std::string name, signature, served, error;
  };
  auto line = [](const std::string& text, std::size_t index, const std::string& replacement) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines.at(index) = replacement;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
  };
  std::stringstream otherLines(byOther);
  std::string otherUntrusted, otherMain;
  std::getline(otherLines, otherUntrusted);
  std::getline(otherLines, otherMain);
  const std::vector<Case> cases = {
      {"signed by another key", byOther, newProgram, updater::kOtherKey},
      {"tampered package", good, newProgram + "rm -rf ~\n", updater::kBadSignature},
      {"tampered trusted comment", line(good, 2, "trusted comment: varu-pdv 9.9.9"), newProgram,
       updater::kBadTrustedComment},
      // Another key's signature line (its own key id) under this key's trusted comment.
      {"mismatched key id", line(good, 1, otherMain), newProgram, updater::kOtherKey},
      // Genuine signatures, made for another version or without the program's name.
      {"signed for another version", key.sign(package, "varu-pdv 1.0.3"), newProgram,
       "o pacote está assinado como \"varu-pdv 1.0.3\", não como \"varu-pdv 1.0.11\""},
      {"signed with the bare version", key.sign(package, "1.0.11"), newProgram,
       "o pacote está assinado como \"1.0.11\", não como \"varu-pdv 1.0.11\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = service();
    server.route("/pacotes/varu-pdv-1.0.11", {200, c.served, "application/octet-stream"});
    offer("1.0.11", c.signature);
    ASSERT_TRUE(check(*s).ok());
    auto answer = install(*s, "1.0.11");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), std::string("atualização: ") + c.error);
    EXPECT_EQ(readText(program), oldProgram);
    EXPECT_TRUE(installs.empty());
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(UpdaterServiceTest, InstallsOnlyTheVersionTheLastCheckFound) {
  auto s = service();
  auto none = install(*s, "1.0.11");
  EXPECT_EQ(none.error(), "atualização: nenhuma versão verificada para baixar");
  // Arguments of the wrong shape are refusals, not failures of the program.
  EXPECT_EQ(await([&](auto reply) {
              s->downloadAndInstall(Json::array({1, 2}), reply);
            }).error(),
            "atualização: nenhuma versão verificada para baixar");
  EXPECT_EQ(await([&](auto reply) {
              s->install({{"restart", "sim"}}, reply);
            }).error(),
            "atualização: nenhum pacote verificado para instalar");
  EXPECT_EQ(await([&](auto reply) {
              s->check({{"headers", {{"authorization", 7}}}}, reply);
            }).error(),
            "atualização: cabeçalho inválido: authorization");
  offer("1.0.11", key.sign(package, "varu-pdv 1.0.11"));
  ASSERT_TRUE(check(*s).ok());
  EXPECT_EQ(install(*s, "1.0.12").error(), "atualização: a versão 1.0.12 não é a oferecida (1.0.11)");
  EXPECT_EQ(readText(program), oldProgram);
}

TEST_F(UpdaterServiceTest, KeepsThePagesHeadersFromAPackageOnAnotherServer) {
  LoopbackHttp mirror;
  mirror.route("/varu-pdv-1.0.11", {200, newProgram, "application/octet-stream"});
  auto s = service();
  offer("1.0.11", key.sign(package, "varu-pdv 1.0.11"), mirror.url("/varu-pdv-1.0.11"));
  ASSERT_TRUE(check(*s, {{"authorization", "Bearer segredo"}}).ok());
  ASSERT_TRUE(install(*s, "1.0.11", {{"authorization", "Bearer segredo"}}).ok());
  EXPECT_EQ(mirror.requests().at(0).find("segredo"), std::string::npos);
  EXPECT_EQ(readText(program), newProgram);
}

TEST_F(UpdaterServiceTest, RefusesPlainHttpAwayFromLoopbackAndHeadersThatSplitLines) {
  auto s = service("http://atualizacoes.example.com/api/pdv/v1/update?current={{current_version}}");
  EXPECT_EQ(
      check(*s).error(),
      "atualização: endereço recusado (só HTTPS): http://atualizacoes.example.com/api/pdv/v1/update?current=1.0.10");
  auto local = service();
  EXPECT_EQ(check(*local, {{"authorization", "Bearer x\r\nx-outro: 1"}}).error(),
            "atualização: cabeçalho inválido: authorization");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterServiceTest, AHeldOrTricklingServerEndsTheCheckAndTheDownloadWithAnError) {
  // Short limits, so the test is quick; the program's are a minute and half an hour.
  const updater::TransferLimits limits{.connectMs = 1000, .totalMs = 1500};
  struct Case {
    std::string name;
    bool downloads;
    Pace pace;
  };
  for (const Case& c : std::vector<Case>{{"check held", false, Pace::held},
                                         {"check trickled", false, Pace::trickled},
                                         {"download held", true, Pace::held},
                                         {"download trickled", true, Pace::trickled}}) {
    SCOPED_TRACE(c.name);
    auto s = service("", limits);
    offer("1.0.11", key.sign(package, "varu-pdv 1.0.11"));
    HttpRoute slow{200, newProgram, "application/octet-stream", c.pace};
    if (c.downloads) {
      ASSERT_TRUE(check(*s).ok());
      server.route("/pacotes/varu-pdv-1.0.11", slow);
    } else {
      server.route("/api/pdv/v1/update", slow);
    }
    auto answer = c.downloads ? install(*s, "1.0.11") : check(*s);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("atualização: falha ao acessar http://127.0.0.1:")) << answer.error();
    EXPECT_EQ(readText(program), oldProgram);
    EXPECT_TRUE(leftovers().empty());
    server.route("/pacotes/varu-pdv-1.0.11", {200, newProgram, "application/octet-stream"});
  }
  EXPECT_TRUE(installs.empty());
}

TEST_F(UpdaterServiceTest, ReportsTheEndpointsRefusal) {
  server.route("/api/pdv/v1/update", {503, "{\"error\":\"manutencao\"}"});
  auto s = service();
  EXPECT_EQ(check(*s).error(), "atualização: o servidor de atualizações respondeu 503");
  server.route("/api/pdv/v1/update", {200, "{\"version\":\"1.0.11\",\"platforms\":{}}"});
  EXPECT_EQ(check(*s).error(), "atualização: nenhum pacote da versão 1.0.11 para " + kPlatform);
}

}  // namespace
}  // namespace varu::testing
