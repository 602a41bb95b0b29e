/*
 * Answers the page's custom URI scheme from resources compiled into the program. sema_kaydet ties
 * the scheme to a web context, and WebKit then calls sema_istegi for requests under it. A request
 * passes the view check, the path check, the kind lookup and the resource lookup in turn, and a
 * failure at one of them ends in the same error.
 */
#include <fmt/format.h>

#include "cerceve_ic.hpp"
#include "tarvosen/uygulama/gezinme.hpp"
#include "tarvosen/uygulama/varliklar.hpp"

namespace tarvosen::main {
namespace {

// One "not found" error covers each refusal, so the requester cannot tell a wrong view from a
// missing file.
void reddet(WebKitURISchemeRequest* istek) {
  GError* hata = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "yok");
  webkit_uri_scheme_request_finish_error(istek, hata);
  g_error_free(hata);
}

// Serves the embedded page to window "ana" and to no other view. Every answer carries
// the content policy and its Content-Type; setting the headers replaces all of them,
// so the type is among them too.
void sema_istegi(WebKitURISchemeRequest* istek, gpointer veri) {
  const auto& c = *static_cast<Cerceve*>(veri);
  if (c.gorunum == nullptr || webkit_uri_scheme_request_get_web_view(istek) != c.gorunum) {
    return reddet(istek);
  }
  const auto yol = sunulan_yol(webkit_uri_scheme_request_get_uri(istek));
  // The kind depends on the extension alone, so the whole path can be passed here.
  const auto tur = yol ? dosya_turu(*yol) : std::nullopt;
  if (!tur) return reddet(istek);
  const std::string kaynak = fmt::format("{}{}", kSayfaKaynagi, *yol);
  // The lookup returns a reference of its own, released at the end; the stream holds another while
  // it reads.
  GBytes* veriler = g_resources_lookup_data(kaynak.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (veriler == nullptr) return reddet(istek);

  const std::string icerik_turu(tur->icerik_turu);
  GInputStream* akis = g_memory_input_stream_new_from_bytes(veriler);
  WebKitURISchemeResponse* yanit =
      webkit_uri_scheme_response_new(akis, static_cast<gint64>(g_bytes_get_size(veriler)));
  webkit_uri_scheme_response_set_status(yanit, 200, "OK");
  webkit_uri_scheme_response_set_content_type(yanit, icerik_turu.c_str());
  SoupMessageHeaders* basliklar = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(basliklar, "Content-Security-Policy",
                              std::string(kIcerikPolitikasi).c_str());
  soup_message_headers_append(basliklar, "Content-Type", icerik_turu.c_str());
  webkit_uri_scheme_response_set_http_headers(yanit, basliklar);
  webkit_uri_scheme_request_finish_with_response(istek, yanit);
  g_object_unref(yanit);
  g_object_unref(akis);
  g_bytes_unref(veriler);
}

}  // namespace

// `cerceve` is registered by address with no destroy callback, so it must outlive the context.
void sema_kaydet(Cerceve& cerceve, WebKitWebContext* baglam) {
  const std::string sema(kSema);
  webkit_web_context_register_uri_scheme(baglam, sema.c_str(), sema_istegi, &cerceve, nullptr);
  WebKitSecurityManager* guvenlik = webkit_web_context_get_security_manager(baglam);
  webkit_security_manager_register_uri_scheme_as_secure(guvenlik, sema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(guvenlik, sema.c_str());
}

}  // namespace tarvosen::main
