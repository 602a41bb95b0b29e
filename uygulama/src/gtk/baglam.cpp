/*
 * Registers the embedded page and loads the window icon, giving a text instead of a context when
 * the page is absent or the icon is unreadable or of the wrong size.
 */
#include <gio/gio.h>

#include "cerceve_ic.hpp"

extern "C" {
// From the GResource compiled out of the page tree.
void tarvosen_sayfa_register_resource(void);
}

namespace tarvosen::main {

std::expected<UygulamaBaglami, std::string> baglam_uret() {
  // Must come first: the page lookup below searches registered resources only.
  tarvosen_sayfa_register_resource();
  const std::string sayfa = std::string(kSayfaKaynagi) + "/index.html";
  if (!g_resources_get_info(sayfa.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr,
                            nullptr)) {
    return std::unexpected("gömülü sayfa yok");
  }
  GError* hata = nullptr;
  GdkPixbuf* simge = gdk_pixbuf_new_from_resource(kSimgeKaynagi, &hata);
  if (simge == nullptr) {
    std::string metin = hata != nullptr ? hata->message : "pencere simgesi okunamadı";
    g_clear_error(&hata);
    return std::unexpected(metin);
  }
  if (gdk_pixbuf_get_width(simge) != kSimgeBoyutu || gdk_pixbuf_get_height(simge) != kSimgeBoyutu) {
    // The pixbuf is still owned here, so it is released on refusal; on success the returned
    // context takes it.
    g_object_unref(simge);
    return std::unexpected("pencere simgesi 128 x 128 değil");
  }
  return UygulamaBaglami{simge};
}

}  // namespace tarvosen::main
