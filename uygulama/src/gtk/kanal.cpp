#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cerceve_ic.hpp"
#include "tarvosen/uygulama/gezinme.hpp"

namespace tarvosen::main {
namespace {

// The page is not the launcher's own (a stray load, a view that navigated away).
constexpr std::string_view kYabanciSayfa = "commands are only taken from the launcher's page";

// Main thread: answers the page's promise with the envelope as a JavaScript object.
void cevapla(JSCContext* js, WebKitScriptMessageReply* yanit, const std::string& zarf) {
  JSCValue* deger = jsc_value_new_from_json(js, zarf.c_str());
  webkit_script_message_reply_return_value(yanit, deger);
  g_object_unref(deger);
}

struct Ileti {
  std::string komut;
  std::string argumanlar;  // JSON text of an object
};

// The channel script posts the JSON text of {komut, argumanlar}.
std::optional<Ileti> ileti_oku(JSCValue* deger) {
  if (!jsc_value_is_string(deger)) return std::nullopt;
  char* metin = jsc_value_to_string(deger);
  const auto j = nlohmann::json::parse(metin, nullptr, false);
  g_free(metin);
  if (!j.is_object() || !j.contains("komut") || !j["komut"].is_string()) return std::nullopt;
  Ileti ileti{j["komut"].get<std::string>(), "{}"};
  if (j.contains("argumanlar")) {
    if (!j["argumanlar"].is_object()) return std::nullopt;
    ileti.argumanlar =
        j["argumanlar"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return ileti;
}

// Every check here comes before any code of the launcher runs: the page must be the
// launcher's own, the message the channel script's, the name one of the seventeen.
gboolean ileti_geldi(WebKitUserContentManager*, JSCValue* deger, WebKitScriptMessageReply* yanit,
                     gpointer veri) {
  auto& c = *static_cast<Cerceve*>(veri);
  JSCContext* js = jsc_value_get_context(deger);
  const char* adres = c.gorunum != nullptr ? webkit_web_view_get_uri(c.gorunum) : nullptr;
  if (adres == nullptr || std::string_view(adres) != kSayfaAdresi) {
    cevapla(js, yanit, hata_zarfi(kYabanciSayfa));
    return TRUE;
  }
  auto ileti = ileti_oku(deger);
  if (!ileti) {
    cevapla(js, yanit, hata_zarfi(kGecersizIleti));
    return TRUE;
  }
  const auto izin = komut_izni(ileti->komut);
  if (!izin) {
    cevapla(js, yanit, hata_zarfi(fmt::format(kIzinsizKomut, ileti->komut)));
    return TRUE;
  }
  if (const auto* pencere = std::get_if<PencereKomutu>(&*izin)) {
    cevapla(js, yanit, basari_zarfi(nullptr));
    pencere_komutu(c, *pencere);
    return TRUE;
  }

  // A command: the dispatcher answers from any thread; the answer reaches the page on
  // the main thread.
  g_object_ref(js);
  webkit_script_message_reply_ref(yanit);
  Yanitla yanitla([js, yanit](std::string zarf) {
    ana_dongude([js, yanit, zarf = std::move(zarf)] {
      cevapla(js, yanit, zarf);
      webkit_script_message_reply_unref(yanit);
      g_object_unref(js);
    });
  });
  const std::string ad = ileti->komut;
  const bool islendi =
      c.secenekler.dagitici &&
      c.secenekler.dagitici(c.durak, KomutIstegi{ileti->komut, std::move(ileti->argumanlar)},
                            yanitla);
  if (!islendi) yanitla(hata_zarfi(fmt::format(kBilinmeyenKomut, ad)));
  return TRUE;
}

}  // namespace

void kanal_kaydet(Cerceve& cerceve, WebKitUserContentManager* icerik) {
  webkit_user_content_manager_register_script_message_handler_with_reply(icerik, "tarvosen",
                                                                         nullptr);
  g_signal_connect(icerik, "script-message-with-reply-received::tarvosen", G_CALLBACK(ileti_geldi),
                   &cerceve);
}

}  // namespace tarvosen::main
