#include "shell/app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/asset_store.h"
#include "shell/origin.h"

namespace varu {

namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !isOwnUri(uri)) {
    fail(request, "endereço fora da aplicação");
    return;
  }
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  char* decoded = g_uri_unescape_string(rawPath ? rawPath : "/", nullptr);
  std::string path = decoded ? decoded : "/";
  g_free(decoded);
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);

  auto asset = loadAsset(embeddedAssets(), path);
  if (!asset) {
    fail(request, "arquivo não encontrado");
    return;
  }
  const std::string mime(asset->mimeType);
  auto* owner = new std::string(std::move(asset->content));
  const gsize size = owner->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      owner->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // The header too, or fetch() does not show the type to the page.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void registerAppScheme(WebKitWebContext* context) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace varu
