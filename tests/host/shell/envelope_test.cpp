#include <gtest/gtest.h>

#include "shell/bridge.h"

namespace varu {
namespace {

using Json = nlohmann::json;

TEST(Envelope, CarriesTheValueOrThePlainErrorText) {
  EXPECT_EQ(Json::parse(envelopeText(Outcome<Json>::success(Json({1, 2})))), Json({{"ok", true}, {"value", {1, 2}}}));
  EXPECT_EQ(Json::parse(envelopeText(Outcome<Json>::success(nullptr))), Json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(Json::parse(envelopeText(Outcome<Json>::failure("Impressora desligada"))),
            Json({{"ok", false}, {"error", "Impressora desligada"}}));
}

TEST(Envelope, ReplacesInvalidUtf8InsteadOfFailing) {
  const std::string latin1 = "arquivo em \xe7\xe3o";  // a TEF file read in the wrong encoding
  const Json parsed = Json::parse(envelopeText(Outcome<Json>::success(latin1)));
  EXPECT_EQ(parsed["value"], "arquivo em \xEF\xBF\xBD\xEF\xBF\xBDo");
  const Json failed = Json::parse(envelopeText(Outcome<Json>::failure(latin1)));
  EXPECT_EQ(failed["ok"], false);
}

}  // namespace
}  // namespace varu
