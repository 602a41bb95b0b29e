#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cerceve_ic.hpp"

namespace tarvosen::main {
namespace {

[[noreturn]] void bitir(int durum) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(durum);
}

[[noreturn]] void baslatilamadi(std::string_view neden) {
  fmt::print(stderr, "Tarvosen Launcher başlatılamadı: {}\n", neden);
  bitir(kBaslatilamadiCikis);
}

struct BaglamIsi {
  std::expected<UygulamaBaglami, std::string> sonuc = std::unexpected(std::string());
};

void* baglam_is_parcacigi(void* veri) {
  static_cast<BaglamIsi*>(veri)->sonuc = baglam_uret();
  return nullptr;
}

// std::thread cannot choose its stack, so the context is built on a pthread of 8 MiB.
std::expected<UygulamaBaglami, std::string> baglami_kur() {
  pthread_attr_t nitelik;
  if (pthread_attr_init(&nitelik) != 0) return std::unexpected("bağlam iş parçacığı başlatılamadı");
  BaglamIsi is;
  pthread_t parcacik;
  const bool basladi = pthread_attr_setstacksize(&nitelik, kBaglamYigini) == 0 &&
                       pthread_create(&parcacik, &nitelik, baglam_is_parcacigi, &is) == 0;
  pthread_attr_destroy(&nitelik);
  if (!basladi) return std::unexpected("bağlam iş parçacığı başlatılamadı");
  pthread_join(parcacik, nullptr);
  return std::move(is.sonuc);
}

// `main::hazirlik_kancasi`: the first copy's set-up, before the main loop runs.
void hazirlik_kancasi(GApplication*, gpointer veri) {
  auto& c = *static_cast<Cerceve*>(veri);
  c.kopru = std::make_shared<GtkKoprusu>(c);
  // The OS interface lives for the whole program and every one of its operations is
  // const; the shell takes it as a shared object it does not own.
  std::shared_ptr<win::Sistem> sistem(const_cast<win::Sistem*>(c.secenekler.sistem),
                                      [](win::Sistem*) {});
  c.durak = durak_kur(c.secenekler.yapilandirma, std::move(sistem), c.kopru);
  if (auto r = ana_pencere_olustur(c); !r) {
    fmt::print(stderr, "{}\n", r.error());
    bitir(1);
  }
}

void etkinlestirildi(GApplication*, gpointer veri) {
  ikinci_acilis_karsila(*static_cast<Cerceve*>(veri));
}

// Without a session bus GApplication lets every copy run as if it were the only one.
// Then an advisory lock on a file named by the application identifier in the user's
// runtime folder decides: a copy that cannot take it is a second copy. The lock is
// held until the process ends. A lock file that cannot be opened decides nothing.
bool kilit_alindi_mi() {
  const std::string yol = fmt::format("{}/{}.lock", g_get_user_runtime_dir(), kUygulamaKimligi);
  const int fd = open(yol.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  return true;
}

}  // namespace

void ana_dongude(std::function<void()> is) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer veri) -> gboolean {
        (*static_cast<std::function<void()>*>(veri))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(is)),
      [](gpointer veri) { delete static_cast<std::function<void()>*>(veri); });
}

void calistir(int argc, char** argv, CerceveSecenekleri secenekler) {
  const std::vector<std::string_view> argumanlar(argv + 1, argv + argc);
  const auto kip = kip_sec(argumanlar);
  if (kip != Kip::Launcher) {
    bitir(temizlik_kipi(secenekler.temizlik, *secenekler.sistem, kip == Kip::TemizlikOyunDosyalari,
                        stderr));
  }
  if (!secenekler.otomasyon) {
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }

  // The launcher uses its arguments for nothing: GTK and GApplication see argv[0] only.
  char* yalniz_program[] = {argv[0], nullptr};
  int gtk_argc = 1;
  char** gtk_argv = yalniz_program;
  GError* hata = nullptr;
  if (!gtk_init_with_args(&gtk_argc, &gtk_argv, nullptr, nullptr, nullptr, &hata)) {
    const std::string neden = hata != nullptr ? hata->message : "görüntü açılamadı";
    g_clear_error(&hata);
    baslatilamadi(neden);
  }

  auto baglam = baglami_kur();
  if (!baglam) baslatilamadi(baglam.error());

  static Cerceve cerceve;
  cerceve.secenekler = std::move(secenekler);
  cerceve.baglam = *baglam;
  cerceve.uygulama =
      gtk_application_new(std::string(kUygulamaKimligi).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(cerceve.uygulama, "startup", G_CALLBACK(hazirlik_kancasi), &cerceve);
  g_signal_connect(cerceve.uygulama, "activate", G_CALLBACK(etkinlestirildi), &cerceve);

  GDBusConnection* veriyolu = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (veriyolu == nullptr) {
    if (!kilit_alindi_mi()) bitir(0);
  } else {
    g_object_unref(veriyolu);
  }
  // Registering runs the set-up hook in the first copy; a second copy only learns
  // that it is one, and running it hands the start over to the first and returns 0.
  if (!g_application_register(G_APPLICATION(cerceve.uygulama), nullptr, &hata)) {
    const std::string neden = hata->message;
    g_clear_error(&hata);
    baslatilamadi(neden);
  }
  const int durum = g_application_run(G_APPLICATION(cerceve.uygulama), 1, yalniz_program);
  bitir(durum);
}

}  // namespace tarvosen::main
