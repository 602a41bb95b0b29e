/*
 * Builds the undecorated, fixed-size GTK window around one WebKit view and keeps the shared
 * Cerceve in step with it. Creation runs from context to content manager to view to window, then
 * scales to the monitor, shows the window and loads the page, at once or after a delay. Signal
 * handlers on the view refuse what the page may not do, while those on the window report
 * visibility to the bridge and clear the pointers on destruction. Later entry points test those
 * pointers, because the window can go before the Cerceve does.
 */
#include "cerceve_ic.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/uygulama/durak.hpp"
#include "tarvosen/uygulama/gezinme.hpp"
#include "tarvosen/uygulama/olcek.hpp"

namespace tarvosen::main {
namespace {

// The view and the window around it must share this colour, or the area would change colour when
// the page paints; 13, 15 and 36 are 0x0d, 0x0f and 0x24 in the style below.
constexpr GdkRGBA kZemin = {13.0 / 255.0, 15.0 / 255.0, 36.0 / 255.0, 1.0};  // #0d0f24
constexpr const char* kZeminStili = "window { background-color: #0d0f24; }";
constexpr const char* kPencereAdi = "ana";
constexpr const char* kBaslik = "Tarvosen";

// Only the launcher's page loads, and only in the main frame; new windows, downloads
// and whatever WebKit cannot show are refused.
gboolean karar_ver(WebKitWebView*, WebKitPolicyDecision* karar, WebKitPolicyDecisionType tur,
                   gpointer) {
  switch (tur) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* gezinme = WEBKIT_NAVIGATION_POLICY_DECISION(karar);
      WebKitNavigationAction* eylem =
          webkit_navigation_policy_decision_get_navigation_action(gezinme);
      const char* adres = webkit_uri_request_get_uri(webkit_navigation_action_get_request(eylem));
      // Whether a navigation is for a sub-frame is known only from its answer, below.
      if (adres != nullptr && gezinme_izinli_mi(adres, true)) {
        webkit_policy_decision_use(karar);
      } else {
        webkit_policy_decision_ignore(karar);
      }
      // TRUE says the decision has been made here, so WebKit's default handling does not run.
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* cevap = WEBKIT_RESPONSE_POLICY_DECISION(karar);
      const char* adres =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(cevap));
      const bool ana = webkit_response_policy_decision_is_main_frame_main_resource(cevap);
      // The address is judged a second time, now with the real main-frame flag in place of the
      // `true` passed above.
      if (adres != nullptr && gezinme_izinli_mi(adres, ana) &&
          webkit_response_policy_decision_is_mime_type_supported(cevap)) {
        webkit_policy_decision_use(karar);
      } else {
        webkit_policy_decision_ignore(karar);
      }
      return TRUE;
    }
    default:  // new windows: the address and features are dropped
      webkit_policy_decision_ignore(karar);
      return TRUE;
  }
}

// `main::yeni_pencere_reddet`: no view is ever created for a page.
GtkWidget* yeni_pencere_reddet(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// `main::indirme_reddet`: every download is cancelled as it starts.
void indirme_reddet(WebKitWebContext*, WebKitDownload* indirme, gpointer) {
  webkit_download_cancel(indirme);
}

// TRUE marks the request as answered, which keeps WebKit's own handling out of it.
gboolean izin_reddet(WebKitWebView*, WebKitPermissionRequest* istek, gpointer) {
  webkit_permission_request_deny(istek);
  return TRUE;
}

// TRUE stops WebKit from showing its context menu.
gboolean menu_yok(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// Pinch gestures would zoom the page: swallowed before the view sees them.
gboolean olay_suz(GtkWidget*, GdkEvent* olay, gpointer) {
  return olay->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

// Reads the state from the window itself rather than from an event, so the state, map, unmap and
// destroy handlers can share it. A destroyed window counts as hidden.
void gorunurluk_guncelle(Cerceve& c) {
  if (c.ana == nullptr) {
    c.kopru->gorunurluk_bildir(false, false);
    return;
  }
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(c.ana));
  // Before the widget is realized there is no GdkWindow, and the window then counts as not
  // minimised.
  const bool kucuk = gw != nullptr && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  c.kopru->gorunurluk_bildir(gtk_widget_get_mapped(GTK_WIDGET(c.ana)) != FALSE, kucuk);
}

// FALSE lets the event go on to GTK's other handlers.
gboolean durum_degisti(GtkWidget*, GdkEventWindowState*, gpointer veri) {
  gorunurluk_guncelle(*static_cast<Cerceve*>(veri));
  return FALSE;
}

// Connected to both "map" and "unmap"; the widget's mapped flag tells the two apart.
void eslendi(GtkWidget*, gpointer veri) { gorunurluk_guncelle(*static_cast<Cerceve*>(veri)); }

// The pointers are cleared first so that the refresh takes its null branch and reports the window
// hidden. Clearing them also makes the delayed load and the window commands do nothing from here
// on.
void yok_edildi(GtkWidget*, gpointer veri) {
  auto& c = *static_cast<Cerceve*>(veri);
  c.ana = nullptr;
  c.gorunum = nullptr;
  gorunurluk_guncelle(c);
}

// The test program hands window "ana" to WebKitWebDriver as its browsing context.
GtkWidget* otomasyon_gorunumu(WebKitAutomationSession*, gpointer veri) {
  return GTK_WIDGET(static_cast<Cerceve*>(veri)->gorunum);
}

void otomasyon_basladi(WebKitWebContext*, WebKitAutomationSession* oturum, gpointer veri) {
  WebKitApplicationInfo* bilgi = webkit_application_info_new();
  webkit_application_info_set_name(bilgi, kBaslik);
  // A version text that does not parse falls back to a default Surum instead of stopping the
  // automation session.
  const auto surum = dogrula::surum_ayristir(kSurum).value_or(dogrula::Surum{});
  webkit_application_info_set_version(bilgi, surum.ana, surum.ara, surum.yama);
  webkit_automation_session_set_application_info(oturum, bilgi);
  webkit_application_info_unref(bilgi);
  g_signal_connect(oturum, "create-web-view", G_CALLBACK(otomasyon_gorunumu), veri);
}

// Steps 2 to 6 of the window creation: the monitor's work area (GDK gives it in
// logical pixels already) decides N; every failure keeps the full size.
void olcekle(Cerceve& c) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(c.ana));
  // A GdkWindow exists once the widget is realized, so the caller has to realize the window before
  // this.
  if (gw == nullptr) return;
  GdkMonitor* ekran = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw);
  if (ekran == nullptr) return;
  GdkRectangle alan;
  gdk_monitor_get_workarea(ekran, &alan);
  const auto olcek = olcek_hesapla(alan.width, alan.height);
  // No value means that the full size fits. A 1366x640 work area gives min(1366 / 56, 640 / 33) =
  // min(24, 19) = 19 before clamping, and 19 stands for a view of 1064x627.
  if (!olcek) return;
  gtk_widget_set_size_request(GTK_WIDGET(c.gorunum), olcek->genislik, olcek->yukseklik);
  // Size and zoom come from the same result, so the page's layout shrinks along with its view.
  webkit_web_view_set_zoom_level(c.gorunum, olcek->n());
  gtk_window_set_position(c.ana, GTK_WIN_POS_CENTER);
}

}  // namespace

// `c` is handed to the handlers by address and must outlive the context, the view and the window.
// Its two pointers are set once both widgets exist, so an error return leaves them as they were.
std::expected<void, std::string> ana_pencere_olustur(Cerceve& c) {
  const bool otomasyon = c.secenekler.otomasyon;
  WebKitWebContext* baglam = webkit_web_context_new_ephemeral();
  if (baglam == nullptr) return std::unexpected("web görünümü bağlamı kurulamadı");
  if (otomasyon) {
    webkit_web_context_set_automation_allowed(baglam, TRUE);
    g_signal_connect(baglam, "automation-started", G_CALLBACK(otomasyon_basladi), &c);
  }
  // The scheme and the download handler belong to the context, so they are in place before a view
  // exists that could load something.
  sema_kaydet(c, baglam);
  g_signal_connect(baglam, "download-started", G_CALLBACK(indirme_reddet), nullptr);

  WebKitUserContentManager* icerik = webkit_user_content_manager_new();
  kanal_kaydet(c, icerik);
  if (!c.secenekler.belge_basi_betigi.empty()) {
    // Injected at document start, the script runs before the page's own scripts, and in the top
    // frame alone.
    WebKitUserScript* betik = webkit_user_script_new(
        c.secenekler.belge_basi_betigi.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(icerik, betik);
    webkit_user_script_unref(betik);
  }

  WebKitSettings* ayarlar = webkit_settings_new();
  g_object_set(ayarlar, "enable-developer-extras", FALSE, "enable-back-forward-navigation-gestures",
               FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-write-console-messages-to-stdout", FALSE, nullptr);

  // The context, the content manager and the automation flag can be given only at construction,
  // hence g_object_new with properties instead of setters.
  auto* gorunum = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", baglam,
                                               "user-content-manager", icerik, "settings", ayarlar,
                                               "is-controlled-by-automation", otomasyon, nullptr));
  g_object_unref(ayarlar);
  g_object_unref(icerik);
  g_object_unref(baglam);  // the view keeps it
  if (gorunum == nullptr) return std::unexpected("web görünümü kurulamadı");
  webkit_web_view_set_background_color(gorunum, &kZemin);
  g_signal_connect(gorunum, "decide-policy", G_CALLBACK(karar_ver), nullptr);
  g_signal_connect(gorunum, "create", G_CALLBACK(yeni_pencere_reddet), nullptr);
  g_signal_connect(gorunum, "permission-request", G_CALLBACK(izin_reddet), nullptr);
  g_signal_connect(gorunum, "context-menu", G_CALLBACK(menu_yok), nullptr);
  g_signal_connect(gorunum, "event", G_CALLBACK(olay_suz), nullptr);
  // The full size is the starting point; olcekle lowers it when the work area is too small.
  gtk_widget_set_size_request(GTK_WIDGET(gorunum), kIcGenislik, kIcYukseklik);

  GtkWidget* pencere = gtk_application_window_new(c.uygulama);
  if (pencere == nullptr) return std::unexpected("pencere kurulamadı");
  gtk_widget_set_name(pencere, kPencereAdi);
  gtk_window_set_title(GTK_WINDOW(pencere), kBaslik);
  gtk_window_set_resizable(GTK_WINDOW(pencere), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(pencere), FALSE);
  gtk_window_set_position(GTK_WINDOW(pencere), GTK_WIN_POS_CENTER);
  gtk_window_set_icon(GTK_WINDOW(pencere), c.baglam.simge);
  GtkCssProvider* stil = gtk_css_provider_new();
  gtk_css_provider_load_from_data(stil, kZeminStili, -1, nullptr);
  // Added to this window's own style context, the rule does not reach other windows.
  gtk_style_context_add_provider(gtk_widget_get_style_context(pencere), GTK_STYLE_PROVIDER(stil),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(stil);
  gtk_container_add(GTK_CONTAINER(pencere), GTK_WIDGET(gorunum));

  // Set before the load begins: the scheme handler refuses requests whose view is not c.gorunum,
  // so the page itself would be turned away.
  c.ana = GTK_WINDOW(pencere);
  c.gorunum = gorunum;
  g_signal_connect(pencere, "window-state-event", G_CALLBACK(durum_degisti), &c);
  g_signal_connect(pencere, "map", G_CALLBACK(eslendi), &c);
  g_signal_connect(pencere, "unmap", G_CALLBACK(eslendi), &c);
  g_signal_connect(pencere, "destroy", G_CALLBACK(yok_edildi), &c);

  // Realizing creates the GdkWindow by which olcekle finds the monitor, and doing both before the
  // show means the window first appears at its final size.
  gtk_widget_realize(pencere);
  olcekle(c);
  gtk_widget_show_all(pencere);
  gtk_window_present(GTK_WINDOW(pencere));
  if (c.secenekler.sayfa_gecikmesi.count() > 0) {
    g_timeout_add(
        static_cast<guint>(c.secenekler.sayfa_gecikmesi.count()),
        [](gpointer veri) -> gboolean {
          // The view is looked up again through `c`, because the window may have been destroyed
          // during the delay and a captured pointer would then dangle.
          auto& cer = *static_cast<Cerceve*>(veri);
          if (cer.gorunum != nullptr) {
            webkit_web_view_load_uri(cer.gorunum, std::string(kSayfaAdresi).c_str());
          }
          return G_SOURCE_REMOVE;
        },
        &c);
  } else {
    webkit_web_view_load_uri(gorunum, std::string(kSayfaAdresi).c_str());
  }
  return {};
}

// Brings the existing window back, whether it was minimised, hidden or behind others; after its
// destruction this does nothing.
void ikinci_acilis_karsila(Cerceve& c) {
  if (c.ana == nullptr) return;
  gtk_window_deiconify(c.ana);
  gtk_widget_show(GTK_WIDGET(c.ana));
  gtk_window_present(c.ana);
}

// The channel answers the page before it calls this, so closing the window cannot cut off the
// reply, and a missing window goes unreported.
void pencere_komutu(Cerceve& c, PencereKomutu komut) {
  if (c.ana == nullptr) return;
  switch (komut) {
    case PencereKomutu::Kapat:
      // Asks for the close as a window manager's close button would; the destruction that follows
      // reaches yok_edildi.
      gtk_window_close(c.ana);
      return;
    case PencereKomutu::Kucult:
      gtk_window_iconify(c.ana);
      return;
    case PencereKomutu::SuruklemeyiBaslat: {
      // The message comes after the press; the drag starts only while the button is
      // still down, from where the pointer is now.
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(c.ana));
      if (gw == nullptr) return;
      GdkDisplay* ekran = gdk_window_get_display(gw);
      GdkDevice* isaretci = gdk_seat_get_pointer(gdk_display_get_default_seat(ekran));
      GdkWindow* kok = gdk_screen_get_root_window(gdk_window_get_screen(gw));
      int x = 0;
      int y = 0;
      GdkModifierType tuslar{};
      // Asked of the root window because the move drag expects root coordinates; the same call
      // returns the button state tested below.
      gdk_window_get_device_position(kok, isaretci, &x, &y, &tuslar);
      if ((tuslar & GDK_BUTTON1_MASK) != 0) {
        // No GDK event is at hand to take a time from, so the current time stands in.
        gtk_window_begin_move_drag(c.ana, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      }
      return;
    }
  }
}

}  // namespace tarvosen::main
