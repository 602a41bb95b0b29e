/*
 * Streams ranged GETs into part files and drives the workers that fetch a split file. A transfer
 * sends its request, judges the head of the answer, opens the output, copies the body and checks
 * the final size; each way it can end becomes a `ParcaSonucu`. The part worker turns that outcome
 * into a retry, another mirror, a restart or an end, and measures the part file anew before each
 * attempt. Workers of one file share its fastest rate, used to spot stragglers, and a cancellation
 * signal that a failing worker fires for the others.
 */
#include "indirici_aktarim.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "tarvosen/manifest/ascii.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto kSessizDenetim = 250ms;  // throughput check while no data comes

// Raises the shared maximum, never lowering it.
std::uint64_t en_yuksegi_yukselt(std::atomic<std::uint64_t>& en_yuksek, std::uint64_t hiz) {
  std::uint64_t eski = en_yuksek.load();
  // A failed exchange reloads `eski` with the current value, so the loop ends as soon as another
  // thread has published something at least as high. With 5 stored and a rate of 8, 8 is stored
  // and returned; if another thread gets 9 in first, 9 stays and is returned.
  while (eski < hiz && !en_yuksek.compare_exchange_weak(eski, hiz)) {
  }
  return std::max(eski, hiz);
}

ParcaSonucu hemen_tekrar(std::string_view neden) { return indirici::tekrar_hatasi(neden, true); }

ParcaSonucu beklemeli_tekrar(std::string_view neden) {
  return indirici::tekrar_hatasi(neden, false);
}

// A stop request that follows either of two signals: the wait for "the first of" them.
class IkiliDurdurma {
 public:
  IkiliDurdurma(const IptalIsareti& a, const IptalIsareti& b)
      : a_(a.belirtec(), Durdurucu{&kaynak_}), b_(b.belirtec(), Durdurucu{&kaynak_}) {}
  [[nodiscard]] std::stop_token belirtec() const { return kaynak_.get_token(); }

 private:
  struct Durdurucu {
    std::stop_source* kaynak;
    void operator()() const { (void)kaynak->request_stop(); }
  };
  // Must stay declared before the callbacks. A signal that has already fired runs its callback
  // inside the constructor, which needs a live source, and on destruction the callbacks are
  // unregistered before the source goes.
  std::stop_source kaynak_;
  std::stop_callback<Durdurucu> a_;
  std::stop_callback<Durdurucu> b_;
};

}  // namespace

std::string ParcaSonucu::metin() const {
  struct Yazici {
    std::string operator()(const Tamam& t) const {
      return fmt::format("Tamam({})", t.ozet.value_or("özetsiz"));
    }
    std::string operator()(const Hata& h) const { return fmt::format("Hata({})", h.hata); }
    std::string operator()(const Tekrar& t) const {
      return t.bekleme ? fmt::format("Tekrar({}, {} ns)", t.neden, t.bekleme->count())
                       : fmt::format("Tekrar({}, geri çekilme)", t.neden);
    }
    std::string operator()(const KaynakReddetti& k) const {
      return fmt::format("KaynakReddetti({})", k.neden);
    }
    std::string operator()(const Yavas&) const { return "Yavas"; }
    std::string operator()(const AralikVerilmedi&) const { return "AralikVerilmedi"; }
    std::string operator()(const Iptal&) const { return "Iptal"; }
  };
  return std::visit(Yazici{}, deger_);
}

namespace indirici {

ParcaSonucu tekrar_hatasi(std::string_view neden, bool hemen) {
  return ParcaSonucu::Tekrar{std::string{neden},
                             hemen ? std::optional{std::chrono::nanoseconds{0}} : std::nullopt};
}

ParcaSonucu yazma_hatasi(const std::filesystem::path& cikti, const hata::GcHatasi& hata) {
  if (atomik::gecici_kilit_mi(hata)) {
    return beklemeli_tekrar(fmt::format("dosya geçici olarak kilitli: {}", hata.metin()));
  }
  return ParcaSonucu::Hata{hata::dosya_hatasi(cikti, hata)};
}

YanitKarari yanit_karari(const AralikIstegi& istek, const Yanit& yanit, std::string_view host,
                         std::chrono::nanoseconds bekletme_tavani, const RastgeleKaynak& rastgele) {
  const std::uint64_t baslangic = istek.aralik ? istek.aralik->ilk : 0;
  // Counted from the start of the range, not from the bytes still missing. For part 100-199 of a
  // 1000-byte file this is 100, however much of the part is already held.
  const std::uint64_t beklenen = istek.aralik ? istek.aralik->uzunluk() : istek.boyut;
  const auto bitir = [](ParcaSonucu son, bool sil = false) {
    return YanitKarari{.son = std::move(son), .ciktiyi_sil = sil, .yapilan = 0};
  };
  std::uint64_t yapilan = istek.yapilan;
  const int durum = yanit.durum;
  if (durum == 200) {
    if (istek.aralik) {
      return bitir(ParcaSonucu::AralikVerilmedi{});
    }
    // The server sent the whole file, so the bytes already held no longer count. The length check
    // below then compares against the full size, and the caller reopens the output at 0.
    yapilan = 0;
  } else if (durum == 206) {
    // No Range header was sent in this case, so a partial answer cannot be matched to anything
    // that was asked.
    if (yapilan == 0 && !istek.aralik) {
      return bitir(beklemeli_tekrar(fmt::format("beklenmeyen yanıt ({})", durum)));
    }
    // For part 100-199 of a 1000-byte file with 30 bytes held, this is "bytes 130-199/1000". An
    // answer that starts elsewhere would be appended at the wrong place.
    const std::string beklenen_aralik =
        fmt::format("bytes {}-{}/{}", baslangic + yapilan, baslangic + beklenen - 1, istek.boyut);
    const auto gelen = baslik_bul(yanit.basliklar, "Content-Range");
    if (!gelen || !ascii::gorunur_mu(*gelen) || *gelen != beklenen_aralik) {
      return bitir(hemen_tekrar("Content-Range beklenenle uyuşmuyor"), true);
    }
  } else if (durum == 416) {
    return bitir(hemen_tekrar("sunucu aralığı kabul etmedi"), true);
  } else if (durum == 429 || durum == 503) {
    return bitir(
        ParcaSonucu::Tekrar{fmt::format("sunucu meşgul ({})", durum),
                            bekletme_basligi_oku(yanit.basliklar, bekletme_tavani, rastgele)});
  } else if (durum >= 400 && durum <= 499 && durum != 408) {
    return bitir(ParcaSonucu::KaynakReddetti{fmt::format("{} dosyayı vermedi ({})", host, durum)});
  } else {
    return bitir(beklemeli_tekrar(fmt::format("beklenmeyen yanıt ({})", durum)));
  }
  // Only a length that was announced is compared; without one, the byte count kept while reading
  // the body has to catch a wrong size. In the example above 70 is expected.
  if (yanit.icerik_uzunlugu && *yanit.icerik_uzunlugu != beklenen - yapilan) {
    return bitir(beklemeli_tekrar("Content-Length beklenen boyutla uyuşmuyor"));
  }
  return YanitKarari{.son = std::nullopt, .ciktiyi_sil = false, .yapilan = yapilan};
}

bool iptal_bekle(const IptalIsareti& isaret, std::chrono::nanoseconds en_cok) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock k{m};
  // The predicate never becomes true, so the wait ends only by the signal or the time limit, and
  // the signal itself is asked which one it was.
  return cv.wait_for(k, isaret.belirtec(), en_cok, [] { return false; }) ||
         isaret.iptal_edildi_mi();
}

std::optional<std::size_t> ayna_sec(const std::vector<bool>& reddedilen, std::uint32_t deneme) {
  for (std::size_t k = 0; k < reddedilen.size(); ++k) {
    // With three mirrors and mirror 1 refused, attempt 4 starts at 4 % 3 = 1, skips it and takes
    // mirror 2. An empty list never enters the loop, so there is no division by zero.
    const std::size_t aday = (deneme + k) % reddedilen.size();
    if (!reddedilen[aday]) {
      return aday;
    }
  }
  return std::nullopt;
}

ParcaSonucu aralik_indir(const AktarimGirdisi& g, std::stop_token durdur) {
  const auto& ayarlar = g.indirici->ayarlar();
  const auto& ortam = g.indirici->ortam();
  const std::string host = adres_metni(g.adres);
  const std::uint64_t beklenen = g.aralik ? g.aralik->uzunluk() : g.plan->boyut;

  // The engine's reasons that need no text of the client: a refused redirect, a stop
  // request, a closed engine, an early close. None for the other network failures.
  const auto aktarim_sonu = [&](const AktarimHatasi& h) -> std::optional<ParcaSonucu> {
    switch (h.tur) {
      case AktarimHatasi::Tur::YonlendirmeReddedildi:
        return ParcaSonucu::Hata{
            CekirdekHatasi::IzinsizAdres{fmt::format("{}: yönlendirme reddedildi", host)}};
      case AktarimHatasi::Tur::Durduruldu:
        return ParcaSonucu::Iptal{};
      case AktarimHatasi::Tur::Kapatildi:
        return ParcaSonucu::Hata{CekirdekHatasi::Ag{h.metin}};
      case AktarimHatasi::Tur::ErkenKapandi:
        // The body ended before its announced length: what came is kept for a resume.
        return beklemeli_tekrar("bağlantı erken kapandı");
      // These two give no outcome of their own, because the caller words them differently before
      // and during the body.
      case AktarimHatasi::Tur::Gonderim:
      case AktarimHatasi::Tur::Govde:
        break;
    }
    return std::nullopt;
  };

  // 1. The request.
  std::optional<std::string> aralik_basligi;
  if (g.aralik) {
    // Part 100-199 with 30 bytes held asks for "bytes=130-199". A whole file asked from its start
    // gets no Range header at all, so that a plain 200 is the expected answer.
    aralik_basligi = fmt::format("bytes={}-{}", g.aralik->ilk + g.yapilan, g.aralik->son);
  } else if (g.yapilan > 0) {
    aralik_basligi = fmt::format("bytes={}-", g.yapilan);
  }
  Aktarim aktarim{g.indirici, Istek{g.adres, aralik_basligi}};
  const auto yanit = aktarim.yanit_bekle(durdur);
  if (!yanit) {
    if (auto son = aktarim_sonu(yanit.error())) {
      return *std::move(son);
    }
    return beklemeli_tekrar(fmt::format("bağlantı kurulamadı: {}", yanit.error().metin));
  }

  // 2. The head: status, Content-Range and Content-Length.
  auto karar = yanit_karari(AralikIstegi{g.aralik, g.yapilan, g.plan->boyut}, *yanit, host,
                            ayarlar.bekletme_tavani, ortam.rastgele);
  // Deleted before the outcome is returned, so that the next attempt finds no bytes and starts the
  // range afresh.
  if (karar.ciktiyi_sil) {
    sessiz_sil(g.cikti);
  }
  if (karar.son) {
    return *std::move(karar.son);
  }
  const std::uint64_t yapilan = karar.yapilan;

  // 3. The output, still as the request assumed it.
  auto acilan = tam_dosyayi_ac(g.cikti, yapilan);
  if (!acilan) {
    return yazma_hatasi(g.cikti, acilan.error());
  }
  if (!acilan->has_value()) {
    sessiz_sil(g.cikti);
    return hemen_tekrar("parça istek sırasında değişti");
  }
  platform::Dosya cikti = std::move(**acilan);

  // 4. The body.
  std::optional<OzetHesaplayici> ozet;
  if (g.ozetle) {
    ozet.emplace(ozet::hesaplayici_olustur(g.plan->tur));
  }
  const auto basladi = ortam.simdi();
  std::optional<HizOlcer> olcer;
  // A meter exists only together with a shared rate to publish to. Later code relies on this and
  // dereferences `en_yuksek_hiz` whenever `olcer` is set.
  if (g.izleme != HizIzleme::Kapali && g.en_yuksek_hiz != nullptr) {
    olcer.emplace(HizOlcer::olustur(basladi));
  }
  const auto pencere = ayarlar.hiz_penceresi;
  std::uint64_t yazilan = yapilan;
  // The throughput check after `n` new bytes: true when the part is a straggler.
  const auto yavas_kaldi = [&](std::uint64_t n) {
    if (!olcer) {
      return false;
    }
    const auto simdi = ortam.simdi();
    olcer->ekle(simdi, n, pencere);
    const auto hiz = olcer->hiz_hesapla(simdi, pencere);
    if (!hiz) {
      return false;
    }
    const std::uint64_t en_yuksek = en_yuksegi_yukselt(*g.en_yuksek_hiz, *hiz);
    return g.izleme == HizIzleme::Denetle && yavas_mi(*hiz, en_yuksek, beklenen - yazilan, ayarlar);
  };
  std::string tampon;
  for (;;) {
    // A metered read returns after the short interval even when nothing arrived. Otherwise a
    // silent connection would never be judged and could not be restarted as a straggler.
    const auto okuma = aktarim.oku(
        tampon, olcer ? std::optional<std::chrono::nanoseconds>{kSessizDenetim} : std::nullopt,
        durdur);
    if (!okuma) {
      if (auto son = aktarim_sonu(okuma.error())) {
        return *std::move(son);
      }
      return beklemeli_tekrar(fmt::format("aktarım kesildi: {}", okuma.error().metin));
    }
    if (*okuma == Aktarim::Okuma::Bitti) {
      break;
    }
    if (*okuma == Aktarim::Okuma::ZamanDoldu) {
      if (yavas_kaldi(0)) {
        return ParcaSonucu::Yavas{};
      }
      continue;
    }
    const std::uint64_t n = tampon.size();
    // `yazilan` never exceeds `beklenen`, so the subtraction cannot wrap. With 100 expected and 90
    // written, a block of 20 exceeds the 10 left: the block is not written and the whole output
    // goes, since its earlier bytes are in doubt too.
    if (n > beklenen - yazilan) {
      (void)cikti.kapat();
      sessiz_sil(g.cikti);
      return beklemeli_tekrar("sunucu bildirilen boyuttan fazla veri gönderdi");
    }
    yazilan += n;
    if (ozet) {
      ozet::ozet_guncelle(*ozet, tampon);
    }
    if (auto s = cikti.yaz(std::as_bytes(std::span{tampon})); !s) {
      return yazma_hatasi(g.cikti, s.error());
    }
    // Counted only after the write succeeded, and before the straggler check, so bytes of a
    // restarted part are included.
    MotorErisimi::alinan_ekle(*g.indirici, n);
    if (yavas_kaldi(n)) {
      return ParcaSonucu::Yavas{};
    }
  }
  // The body ended normally but short, which can happen when no length was announced. The output
  // is kept for a resume.
  if (yazilan < beklenen) {
    return beklemeli_tekrar("bağlantı erken kapandı");
  }

  // 5. The end: the average rate of a long enough transfer, then the file on the disk.
  if (olcer && olcer->toplam() >= ayarlar.en_az_kalan) {
    // At least one millisecond, so that a transfer finished within the clock's resolution does not
    // divide by zero.
    const auto ms = std::max<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ortam.simdi() - basladi).count(), 1);
    (void)en_yuksegi_yukselt(*g.en_yuksek_hiz,
                             saniyede_bayt(olcer->toplam(), static_cast<std::uint64_t>(ms)));
  }
  if (!g.diske_yazma_ertelenir) {
    if (auto s = cikti.diske_yaz(); !s) {
      return yazma_hatasi(g.cikti, s.error());
    }
  }
  // The size is read through the open handle, after the flush if there is one. It has to equal the
  // whole range, including bytes kept from earlier attempts, or the file was changed by something
  // else meanwhile.
  const auto oz = cikti.ozellik();
  if (!oz) {
    return yazma_hatasi(g.cikti, oz.error());
  }
  (void)cikti.kapat();
  if (oz->boyut != beklenen) {
    sessiz_sil(g.cikti);
    return hemen_tekrar("parça yazım sırasında değişti");
  }
  if (ozet) {
    return ParcaSonucu::Tamam{ozet::ozet_bitir(std::move(*ozet))};
  }
  return ParcaSonucu::Tamam{};
}

Bekleme iptalle_bekle(const Indirici& indirici, std::chrono::nanoseconds sure,
                      const IptalIsareti& isaret) {
  if (isaret.iptal_edildi_mi()) {
    return Bekleme::IptalEdildi;
  }
  if (sure > std::chrono::nanoseconds{0}) {
    (void)indirici.ortam().uyu(sure, isaret.belirtec());
  }
  // The sleep's own result is ignored; asking the signal again also covers one that fired just as
  // the time ran out. A zero or negative duration skips the sleep.
  return isaret.iptal_edildi_mi() ? Bekleme::IptalEdildi : Bekleme::SureDoldu;
}

ParcaSonucu tek_akis_indir(const std::filesystem::path& cikti,
                           const std::shared_ptr<Indirici>& indirici, const url::Url& adres,
                           const PlanDosyasi& plan, std::uint64_t yapilan, bool ozetle,
                           const IptalIsareti& is_isareti, bool ertele) {
  if (is_isareti.iptal_edildi_mi()) {
    return ParcaSonucu::Iptal{};
  }
  // The inner function bounds the life of the permits: they are held for the whole transfer and
  // gone before the outcome is looked at.
  auto sonuc = [&]() -> ParcaSonucu {
    auto izin = izin_al(*indirici, adres, is_isareti.belirtec());
    if (!izin) {
      return ParcaSonucu::Hata{std::move(izin).error()};
    }
    const AktarimGirdisi g{.aralik = std::nullopt,
                           .en_yuksek_hiz = nullptr,
                           .izleme = HizIzleme::Kapali,
                           .indirici = indirici,
                           .adres = adres,
                           .plan = &plan,
                           .cikti = cikti,
                           .yapilan = yapilan,
                           .ozetle = ozetle,
                           .diske_yazma_ertelenir = ertele};
    return aralik_indir(g, is_isareti.belirtec());
  }();
  // Cancellation wins over any outcome, even a finished file or an error caused by the stop
  // itself.
  if (is_isareti.iptal_edildi_mi()) {
    return ParcaSonucu::Iptal{};
  }
  return sonuc;
}

ParcaSonucu parca_indir(const ParcaIsi& is, std::uint32_t yuva) {
  // An unused slot returns success directly; going through `bitir` is reserved for ends that may
  // have to cancel the other parts.
  if (yuva >= is.parca_sayisi) {
    return ParcaSonucu::Tamam{};
  }
  const auto bitir = [&](ParcaSonucu sonuc) {
    if (!sonuc.tur_mu<ParcaSonucu::Tamam>()) {
      is.dosya_iptali->iptal_et();
    }
    return sonuc;
  };
  const auto aralik = parca_araligi(is.plan->boyut, is.parca_sayisi, yuva);
  if (!aralik || yuva >= is.parca_yollari.size() || is.adresler.empty()) {
    return bitir(ParcaSonucu::Hata{CekirdekHatasi::SinirAsildi{"indirme aralığı"}});
  }
  const auto& yol = is.parca_yollari[yuva];
  const std::uint64_t uzunluk = aralik->uzunluk();
  const auto& ayarlar = is.indirici->ayarlar();
  const auto& ortam = is.indirici->ortam();
  std::uint32_t deneme = 0;
  std::uint32_t yavas_hakki = ayarlar.yavas_yeniden_baslatma;
  std::vector<bool> olu(is.adresler.size(), false);
  std::string son_neden;
  const auto iptal_mi = [&] {
    return is.is_isareti.iptal_edildi_mi() || is.dosya_isareti.iptal_edildi_mi();
  };

  for (;;) {
    if (iptal_mi()) {
      return bitir(ParcaSonucu::Iptal{});
    }
    // Repeated before each attempt, because the folders on the way to the part may have changed
    // during a transfer or a wait.
    if (auto s = atomik::yol_dogrula(is.kok, yol); !s) {
      return bitir(ParcaSonucu::Hata{std::move(s).error()});
    }
    // The file on disk is the only record of progress, so bytes from a broken or slow attempt
    // carry over to the next one.
    const std::uint64_t yapilan = parca_boyutu(yol, uzunluk);
    if (yapilan == uzunluk) {
      return ParcaSonucu::Tamam{};
    }
    // Tested after the completeness check, so a part that the last permitted attempt finished
    // still counts as a success.
    if (deneme >= ayarlar.deneme_sayisi) {
      return bitir(ParcaSonucu::Tekrar{son_neden, std::nullopt});
    }
    const auto ayna = ayna_sec(olu, deneme);
    if (!ayna) {
      return bitir(ParcaSonucu::KaynakReddetti{son_neden});
    }

    // Built anew for each attempt and alive until the end of the iteration, because both the
    // transfer and the wait after a failure use its token.
    const IkiliDurdurma durdurma{is.is_isareti, is.dosya_isareti};
    ParcaSonucu sonuc = [&]() -> ParcaSonucu {
      auto izin = izin_al(*is.indirici, is.adresler[*ayna], durdurma.belirtec());
      if (!izin) {
        return ParcaSonucu::Hata{std::move(izin).error()};
      }
      const AktarimGirdisi g{
          .aralik = aralik,
          .en_yuksek_hiz = is.en_yuksek_hiz,
          .izleme = yavas_hakki > 0 ? HizIzleme::Denetle : HizIzleme::Yayinla,
          .indirici = is.indirici,
          .adres = is.adresler[*ayna],
          .plan = is.plan,
          .cikti = yol,
          .yapilan = yapilan,
          .ozetle = false,
      };
      return aralik_indir(g, durdurma.belirtec());
    }();
    // A signal that fired wins over whatever the transfer ended with.
    if (iptal_mi()) {
      return bitir(ParcaSonucu::Iptal{});
    }
    // Back to the top, where the part's size is measured again before success is reported.
    if (sonuc.tur_mu<ParcaSonucu::Tamam>()) {
      continue;
    }
    if (sonuc.tur_mu<ParcaSonucu::Yavas>()) {
      // `deneme` is left alone, so the same mirror is picked again and no attempt is used.
      --yavas_hakki;
      son_neden = "bağlantı yavaş";
      continue;
    }
    if (const auto* r = sonuc.al<ParcaSonucu::KaynakReddetti>()) {
      // With two mirrors, a refusal by mirror 0 at attempt 0 makes the next attempt 1, which picks
      // mirror 1. If that refuses too, none is left and the part ends with the last reason.
      olu[*ayna] = true;
      son_neden = r->neden;
      ++deneme;
      continue;
    }
    if (const auto* t = sonuc.al<ParcaSonucu::Tekrar>()) {
      son_neden = t->neden;
      // The back-off gets the number of failures before this one, starting at 0, while the
      // increment moves the next attempt to the following mirror. A wait cut short by a signal is
      // noticed at the top of the loop.
      const auto sure = tekrar_beklemesi(*is.indirici, deneme++, t->bekleme);
      if (sure && *sure > std::chrono::nanoseconds{0}) {
        (void)ortam.uyu(*sure, durdurma.belirtec());
      }
      continue;
    }
    // What remains is a fatal error, a cancellation or a refused range, and none of these is
    // retried here.
    return bitir(std::move(sonuc));
  }
}

std::array<ParcaSonucu, kParcaYuvasi> parcalari_bekle(const ParcaIsi& is) {
  std::array<std::optional<ParcaSonucu>, kParcaYuvasi> sonuclar;
  {
    // Declared inside its own block so that the threads are joined before the outcomes are read.
    // Each thread writes only its own slot, so the array needs no lock.
    std::vector<std::jthread> isler;
    for (std::uint32_t yuva = 1; yuva < kParcaYuvasi; ++yuva) {
      if (yuva < is.parca_sayisi) {
        try {
          // The slot number is captured by value because the loop goes on changing it while the
          // thread runs.
          isler.emplace_back([&, yuva] { sonuclar[yuva].emplace(parca_indir(is, yuva)); });
        } catch (const std::system_error&) {
          // No thread to be had: this part runs before the others instead of beside them.
          sonuclar[yuva].emplace(parca_indir(is, yuva));
        }
      } else {
        sonuclar[yuva].emplace(ParcaSonucu::Tamam{});
      }
    }
    // The caller's thread works on the first part itself, so a file in four parts needs three
    // extra threads.
    sonuclar[0].emplace(parca_indir(is, 0));
  }
  return {std::move(*sonuclar[0]), std::move(*sonuclar[1]), std::move(*sonuclar[2]),
          std::move(*sonuclar[3])};
}

}  // namespace indirici
