/*
 * Lets other threads ask the GTK main loop for a folder, for the end of the application and for
 * the window's visibility. Work that touches GTK is posted with ana_dongude; the folder question
 * then blocks its caller on a future until the dialog's response handler sets the promise.
 * Visibility needs no post: two stored flags are combined when read.
 */
#include <future>
#include <thread>

#include "cerceve_ic.hpp"

namespace tarvosen::main {
namespace {

using KlasorVaadi = std::promise<std::optional<std::filesystem::path>>;

// The signal connection owns the shared_ptr behind `veri` and deletes it with the closure, so it
// is not freed here.
void klasor_yaniti(GtkNativeDialog* pencere, gint yanit, gpointer veri) {
  auto& vaat = *static_cast<std::shared_ptr<KlasorVaadi>*>(veri);
  std::optional<std::filesystem::path> secilen;
  if (yanit == GTK_RESPONSE_ACCEPT) {
    if (GFile* dosya = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(pencere))) {
      if (char* yol = g_file_get_path(dosya)) {
        secilen = std::filesystem::path(std::string(yol));  // the path's own bytes
        g_free(yol);
      }
      g_object_unref(dosya);
    }
  }
  // A cancel, or a choice without a local path, gives nullopt; leaving the promise unset would
  // keep klasor_sor waiting.
  vaat->set_value(std::move(secilen));
  g_object_unref(pencere);
}

}  // namespace

std::expected<void, hata::GcHatasi> GtkKoprusu::hedef_ac(const std::string& hedef) {
  return win::kabukla_ac(hedef);
}

std::optional<std::filesystem::path> GtkKoprusu::klasor_sor() {
  // On the main thread the wait below could never end.
  if (g_main_context_is_owner(g_main_context_default())) return std::nullopt;
  auto vaat = std::make_shared<KlasorVaadi>();
  auto sonuc = vaat->get_future();
  ana_dongude([this, vaat] {
    GtkFileChooserNative* pencere =
        gtk_file_chooser_native_new(std::string(kKlasorSorusu).c_str(), cerceve_.ana,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pencere), cerceve_.ana != nullptr);
    g_signal_connect_data(
        pencere, "response", G_CALLBACK(klasor_yaniti), new std::shared_ptr<KlasorVaadi>(vaat),
        [](gpointer veri, GClosure*) { delete static_cast<std::shared_ptr<KlasorVaadi>*>(veri); },
        GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pencere));
  });
  return sonuc.get();
}

bool GtkKoprusu::pencere_gorunur_mu() { return gosteriliyor_.load() && !kucultulmus_.load(); }

void GtkKoprusu::gorunurluk_bildir(bool gosteriliyor, bool kucultulmus) {
  gosteriliyor_.store(gosteriliyor);
  kucultulmus_.store(kucultulmus);
}

void GtkKoprusu::uygulamayi_kapat() {
  GApplication* uygulama = G_APPLICATION(cerceve_.uygulama);
  ana_dongude([uygulama] { g_application_quit(uygulama); });
}

// Sleeps on a detached thread so that the caller goes on at once; the bridge must outlive the
// delay, since the thread uses `this`.
void GtkKoprusu::uygulamayi_gecikmeli_kapat() {
  std::thread([this] {
    std::this_thread::sleep_for(kGecikmeliKapanis);
    uygulamayi_kapat();
  }).detach();
}

}  // namespace tarvosen::main
