#include "shell/app_context.h"

#include "shell/embedded_files.h"

namespace varu {

namespace {

using Json = nlohmann::json;

// A required member of the given JSON type, or the reason it is missing.
template <class T>
Outcome<T> member(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return Outcome<T>::failure(std::string("missing ") + key);
  try {
    return Outcome<T>::success(object.at(key).get<T>());
  } catch (const Json::exception&) {
    return Outcome<T>::failure(std::string("wrong type for ") + key);
  }
}

Outcome<Json> resourceJson(const char* name) {
  const EmbeddedFile* file = findEmbedded(embeddedResources(), name);
  if (!file) return Outcome<Json>::failure(std::string("resource ") + name + " not embedded");
  auto content = embeddedContent(*file);
  if (!content) return Outcome<Json>::failure(std::string("resource ") + name + " is damaged");
  Json json = Json::parse(*content, nullptr, false);
  if (json.is_discarded()) return Outcome<Json>::failure(std::string("resource ") + name + " is not JSON");
  return Outcome<Json>::success(std::move(json));
}

}  // namespace

Outcome<AppConfig> parseAppConfig(const Json& json) {
  using Result = Outcome<AppConfig>;
  AppConfig config;
  auto name = member<std::string>(json, "productName");
  auto version = member<std::string>(json, "version");
  auto identifier = member<std::string>(json, "identifier");
  for (const auto* o : {&name, &version, &identifier}) {
    if (!o->ok()) return Result::failure(o->error());
  }
  config.productName = name.value();
  config.version = version.value();
  config.identifier = identifier.value();
  auto semantic = parseVersion(config.version);
  if (!semantic) return Result::failure("version " + config.version + " is not a semantic version");
  config.semanticVersion = *semantic;
  if (config.identifier.empty() || config.identifier.find('/') != std::string::npos) {
    return Result::failure("identifier is not usable as a folder name");
  }

  auto windows = member<Json>(json, "windows");
  if (!windows.ok() || !windows.value().is_array() || windows.value().size() != 1) {
    return Result::failure("exactly one window must be configured");
  }
  const Json& w = windows.value()[0];
  auto label = member<std::string>(w, "label");
  auto url = member<std::string>(w, "url");
  auto title = member<std::string>(w, "title");
  auto width = member<int>(w, "width");
  auto height = member<int>(w, "height");
  if (!label.ok() || !url.ok() || !title.ok() || !width.ok() || !height.ok()) {
    return Result::failure("window settings incomplete");
  }
  config.mainWindow = {label.value(), url.value(),    title.value(),
                       width.value(), height.value(), w.value("maximized", false)};

  const Json updater = json.value("/plugins/updater"_json_pointer, Json::object());
  auto endpoints = member<std::vector<std::string>>(updater, "endpoints");
  auto pubkey = member<std::string>(updater, "pubkey");
  if (!endpoints.ok() || !pubkey.ok()) return Result::failure("updater settings incomplete");
  config.updater = {endpoints.value(), pubkey.value(),
                    updater.value("/windows/installMode"_json_pointer, std::string("passive"))};
  return Result::success(std::move(config));
}

Outcome<AppContext> buildAppContext() {
  using Result = Outcome<AppContext>;
  auto appJson = resourceJson("app.json");
  if (!appJson.ok()) return Result::failure(appJson.error());
  auto config = parseAppConfig(appJson.value());
  if (!config.ok()) return Result::failure(config.error());
  auto capJson = resourceJson("capabilities.json");
  if (!capJson.ok()) return Result::failure(capJson.error());
  auto access = AccessList::fromJson(capJson.value());
  if (!access.ok()) return Result::failure(access.error());
  if (!findEmbedded(embeddedAssets(), "/index.html")) return Result::failure("index.html not embedded");

  std::string icon;
  if (const EmbeddedFile* file = findEmbedded(embeddedResources(), "icon.png")) {
    auto content = embeddedContent(*file);
    if (!content) return Result::failure("resource icon.png is damaged");
    icon = std::move(*content);
  }
  return Result::success(AppContext{std::move(config.value()), std::move(access.value()), std::move(icon)});
}

}  // namespace varu
