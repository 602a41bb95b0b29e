// Window "ana" under Xvfb, driven from outside (xwininfo, xprop) and from its page
// (WebKitWebDriver, the real kanal.js), with the test program's stand-in dispatcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "destek/calisan.hpp"

namespace {

using destek::Calisan;
using destek::XOturumu;

void ekran_goruntusu_kaydet(Calisan& c, std::string_view ad) {
  std::ofstream(fmt::format("{}/{}.png", TARVOSEN_DERLEME_KLASORU, ad), std::ios::binary)
      << c.wd().ekran_goruntusu();
}

// On a screen with room to spare the window keeps its full size; centring puts it at x = 80 and y
// = 70.
TEST(Pencere, FullSizeCentredUndecoratedAndFixed) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  const auto g = destek::pencere_bul(x);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->genislik, 1120);
  EXPECT_EQ(g->yukseklik, 660);
  EXPECT_EQ(g->x, (1280 - 1120) / 2);
  EXPECT_EQ(g->y, (800 - 660) / 2);
  // Equal minimum and maximum sizes in the hints are what makes the window fixed for a window
  // manager.
  const auto ipuclari = destek::ozellik(x, g->kimlik, "WM_NORMAL_HINTS");
  EXPECT_NE(ipuclari.find("program specified minimum size: 1120 by 660"), std::string::npos)
      << ipuclari;
  EXPECT_NE(ipuclari.find("program specified maximum size: 1120 by 660"), std::string::npos)
      << ipuclari;
  // No decorations: the MOTIF hints' decorations field (the third value) is 0.
  EXPECT_NE(destek::ozellik(x, g->kimlik, "_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0"),
            std::string::npos);
  EXPECT_EQ(c.wd().betik("return [innerWidth, innerHeight];"), nlohmann::json({1120, 660}));
  ekran_goruntusu_kaydet(c, "pencere-1280x800");
}

// The height decides the scale here: at 0.85 the window would be 952 x 561, too tall for 544,
// while 0.80 gives 896 x 528. Centring then leaves 64 pixels on each side and 8 above and below.
TEST(Pencere, ShrinksByTwentiethsOnASmallWorkArea) {
  XOturumu x(1024, 544);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  const auto g = destek::pencere_bul(x);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->genislik, 896);
  EXPECT_EQ(g->yukseklik, 528);
  EXPECT_EQ(g->x, (1024 - 896) / 2);
  EXPECT_EQ(g->y, (544 - 528) / 2);
  // The page is still laid out for 1120 x 660, shown at 0.80.
  EXPECT_EQ(c.wd().betik("return [innerWidth, innerHeight];"), nlohmann::json({1120, 660}));
  ekran_goruntusu_kaydet(c, "pencere-1024x544");
}

TEST(Pencere, DarkBeforeThePagePaints) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  Calisan c(x, {"TARVOSEN_DENEME_SAYFA_GECIKMESI=8000"}, true);
  ASSERT_TRUE(c.hazir());
  // The window may be mapped at a small size before it gets its own: wait for that.
  std::optional<destek::Geometri> g;
  ASSERT_TRUE(destek::bekle_ki([&] {
    g = destek::pencere_bul(x);
    return g.has_value() && g->genislik == 1120 && g->yukseklik == 660 &&
           destek::ozellik(x, g->kimlik, "_NET_WM_NAME").find("Tarvosen") != std::string::npos;
  })) << c.cikti();
  // The page is held back for 8 s: every image of the window before then shows what
  // the window and the view draw themselves. GTK may take a moment to draw at all.
  std::vector<std::uint32_t> renkler;
  // Both are reset or overwritten on each try, so after the wait they describe the last image
  // taken; `ornek` is one differing colour for the failure message.
  std::size_t farkli = 0;
  std::uint32_t ornek = 0x0d0f24;
  // The result of the wait is not asserted, since the checks below report more. Its limit of 6 s
  // is shorter than the 8 s for which the page is held back.
  destek::bekle_ki(
      [&] {
        renkler = destek::pikseller(x, *g);
        farkli = 0;
        for (const auto r : renkler) {
          if (r != 0x0d0f24) {
            ++farkli;
            ornek = r;
          }
        }
        return !renkler.empty() && farkli == 0;
      },
      std::chrono::seconds(6));
  // An empty image would also count no differing pixels, so the full size has to be checked before
  // the colours mean anything.
  ASSERT_EQ(renkler.size(), 1120u * 660u);
  EXPECT_EQ(farkli, 0u) << fmt::format("e.g. #{:06x}", ornek);
}

TEST(Sayfa, LockedDown) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  auto& wd = c.wd();

  // An inserted inline script never runs: only the page's own files are scripts.
  EXPECT_EQ(wd.betik("window.__ihlal = [];"
                     "document.addEventListener('securitypolicyviolation', (e) => "
                     "__ihlal.push(e.violatedDirective));"
                     "const s = document.createElement('script');"
                     "s.textContent = 'window.__yurudu = true;';"
                     "document.body.append(s);"
                     "return window.__yurudu === undefined;"),
            true);
  // The violation event arrives after the script call has returned, so it is polled for. The
  // listener was added before the script element, or the event would be missed.
  EXPECT_TRUE(destek::bekle_ki([&] { return wd.betik("return __ihlal.length > 0;") == true; }));

  // A link with a target, a download link and an address change: nothing opens,
  // nothing downloads, the page stays where it is.
  const auto baglanti = [&](std::string_view nitelikler) {
    wd.betik(fmt::format(
        "document.getElementById('deneme-baglantisi')?.remove();"
        "const a = document.createElement('a');"
        "a.id = 'deneme-baglantisi'; a.textContent = 'bağlantı'; {}"
        "a.style.cssText = 'position:fixed;left:10px;top:300px;z-index:99999;font-size:40px';"
        "document.body.append(a); return true;",
        nitelikler));
    return wd.tikla("#deneme-baglantisi");
  };
  EXPECT_TRUE(baglanti("a.href = 'https://tarvosen.invalid/'; a.target = '_blank';"));
  EXPECT_TRUE(baglanti(
      fmt::format("a.href = '{}'; a.download = 'simge.png';", destek::sunulan_yol("simge.png"))));
  // One address is outside and the other is a file the scheme does serve, so being served is not
  // enough for the page to move there.
  wd.betik("location.href = 'https://tarvosen.invalid/';");
  wd.betik(fmt::format("location.href = '{}';", destek::sunulan_yol("stil.css")));
  EXPECT_EQ(wd.betik("return window.open('tarvosen://app/index.html') === null;"), true);

  // The scheme serves the tree's files and nothing else.
  const auto resim = [&](const std::string& yol) {
    return wd.zaman_uyumsuz(
        "const [yol, bitti] = arguments; const i = new Image();"
        "i.onload = () => bitti('yuklendi'); i.onerror = () => bitti('hata'); i.src = yol;",
        {yol});
  };
  // The same image loads under its served name but fails without the digest, with the digest
  // 00000000, and the page's own address fails under another host.
  EXPECT_EQ(resim(destek::sunulan_yol("simge.png")), "yuklendi");
  EXPECT_EQ(resim("/assets/simge.png"), "hata");
  EXPECT_EQ(resim("/assets/simge-00000000.png"), "hata");
  EXPECT_EQ(resim("tarvosen://baska/index.html"), "hata");
  // Something that must not happen cannot be polled for, so the attempts above get a second to
  // take effect before the address, windows and folders are examined.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(wd.betik("return location.href;"), "tarvosen://app/index.html");
  EXPECT_EQ(wd.betik("return document.getElementById('kok') !== null;"),
            true);  // not reloaded away
  // xdotool prints one window id a line and "." matches any name that is not empty, so one newline
  // means that no second named window is visible.
  const auto pencereler =
      destek::cikti_al({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "."}, x.ortam());
  EXPECT_EQ(std::count(pencereler.begin(), pencereler.end(), '\n'), 1) << pencereler;
  std::error_code hk;
  // HOME is the session's own "ev" folder: either nothing was written to it, or at least no
  // Downloads folder was made.
  EXPECT_TRUE(std::filesystem::is_empty(x.klasor() / "ev", hk) ||
              !std::filesystem::exists(x.klasor() / "ev" / "Downloads"));
}

TEST(Kanal, TheCapabilityAndTheReplyEnvelope) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  // One call through the page's channel and its whole expected envelope: "red" with a message for
  // a refusal, "deger" with the value for a success.
  struct Durum {
    std::string komut;
    nlohmann::json argumanlar;
    nlohmann::json beklenen;
  };
  // The refusals cover unknown names, letter case ("Durum" against the allowed "durum"), a wrong
  // variant and a missing field. The accepted calls return their command and arguments, which also
  // shows that Turkish letters survive the trip both ways.
  const Durum durumlar[] = {
      {"x", nlohmann::json::object(), {{"red", "command `x` is not allowed"}}},
      {"plugin:window|maximize",
       nlohmann::json::object(),
       {{"red", "command `plugin:window|maximize` is not allowed"}}},
      {"Durum", nlohmann::json::object(), {{"red", "command `Durum` is not allowed"}}},
      {"oyna",
       {{"kip", "Normal"}},
       {{"red",
         "invalid args `kip` for command `oyna`: unknown variant `Normal`, expected `normal` or "
         "`modsuz`"}}},
      {"oyna",
       nlohmann::json::object(),
       {{"red", "invalid args `kip` for command `oyna`: missing field `kip`"}}},
      {"oyna",
       {{"kip", "modsuz"}},
       {{"deger", {{"komut", "oyna"}, {"argumanlar", {{"kip", "modsuz"}}}}}}},
      {"haber_ac",
       {{"slug", "ğüşiöç"}},
       {{"deger", {{"komut", "haber_ac"}, {"argumanlar", {{"slug", "ğüşiöç"}}}}}}},
      {"durum", nlohmann::json::object(), {{"deger", {{"gorunur", true}}}}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.komut);
    EXPECT_EQ(c.cagir(d.komut, d.argumanlar), d.beklenen);
  }
}

TEST(Pencere, TheProductCannotBeDriven) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  const int port = destek::bos_port();
  Calisan urun(x,
               {fmt::format("WEBKIT_INSPECTOR_SERVER=127.0.0.1:{}", port),
                fmt::format("WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:{}", destek::bos_port())},
               true, TARVOSEN_URUN_PROGRAMI);
  ASSERT_TRUE(urun.hazir());
  // A visible window shows that the program is up before the driver tries to attach, so a failed
  // session is not merely a matter of trying too early.
  ASSERT_TRUE(destek::bekle_ki([&] { return destek::pencere_bul(x).has_value(); })) << urun.cikti();
  EXPECT_EQ(destek::WebDriver::baglan(x.ortam(), port, urun.gunluk() + ".surucu"), nullptr);
  // The missing session counts only if the program is still alive; one that had crashed would
  // refuse the driver too.
  EXPECT_TRUE(urun.surec().calisiyor_mu()) << urun.cikti();
}

TEST(Pencere, MinimiseThenClose) {
  // This test needs the window manager: WM_STATE, which it reads below, is set by the window
  // manager and not by the program.
  XOturumu x(1280, 800, true);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  const auto g = destek::pencere_bul(x);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(c.cagir("plugin:window|minimize"), nlohmann::json({{"deger", nullptr}}));
  EXPECT_TRUE(destek::bekle_ki([&] {
    return destek::ozellik(x, g->kimlik, "WM_STATE").find("Iconic") != std::string::npos;
  }));
  // The program learns of the change separately from the window property, so its own visibility
  // flag is polled as well.
  EXPECT_TRUE(destek::bekle_ki([&] {
    return c.cagir("durum") == nlohmann::json({{"deger", {{"gorunur", false}}}});
  }));
  c.baslat("plugin:window|close");
  // The exit status is the proof that closing worked; a program still running after 10 s gives no
  // status, which does not equal 0.
  EXPECT_EQ(c.surec().bekle(std::chrono::seconds(10)), 0);
}

}  // namespace
