#include "indirici_is.hpp"

#include <atomic>
#include <optional>

#include <fmt/format.h>

#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace {

constexpr std::size_t kSha256Uzunlugu = 64;  // hex digits
constexpr std::size_t kSha1Uzunlugu = 40;    // hex digits

}  // namespace

namespace indirici {

std::expected<url::Url, CekirdekHatasi> adres_coz(std::string_view metin,
                                                  const dogrula::AdresIzinleri& izinler) {
  auto adres = dogrula::adres_ayristir(metin);
  if (!adres || !dogrula::beyaz_listede_mi(*adres, izinler)) {
    return std::unexpected(CekirdekHatasi::IzinsizAdres{
        std::string{utf8::ilk_karakterler(metin, kReddedilenAdresUzunlugu)}});
  }
  return *std::move(adres);
}

std::expected<std::vector<url::Url>, CekirdekHatasi> adresleri_ayikla(
    std::span<const std::string> metinler, const dogrula::AdresIzinleri& izinler) {
  if (metinler.empty()) {
    return std::unexpected(CekirdekHatasi::Manifest{"indirme adresi yok"});
  }
  std::vector<url::Url> adresler;
  adresler.reserve(metinler.size());
  for (const auto& metin : metinler) {
    adresler.push_back(TRY(adres_coz(metin, izinler)));
  }
  return adresler;
}

bool ozet_bicimi_dogru_mu(const PlanDosyasi& plan) {
  return dogrula::ozet_metni_dogrula(
      plan.ozet, plan.tur == OzetTuru::Sha256 ? kSha256Uzunlugu : kSha1Uzunlugu);
}

std::expected<std::filesystem::path, CekirdekHatasi> ust_klasor_al(
    const std::filesystem::path& yol) {
  auto ust = atomik::ust_klasor(yol);
  if (!ust) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("{} üst klasör taşımıyor", hata::yol_metni(yol))});
  }
  return *std::move(ust);
}

std::expected<SurenIndirme, CekirdekHatasi> SurenIndirme::al(std::shared_ptr<Indirici> indirici,
                                                             std::filesystem::path yol) {
  {
    auto& suren = suren_indirmeler(*indirici);
    std::lock_guard k{suren.kilit};
    if (!suren.yollar.insert(yol).second) {
      return std::unexpected(CekirdekHatasi::ZatenSuruyor{kAyniDosyaEtiketi});
    }
  }
  return SurenIndirme{std::move(indirici), std::move(yol)};
}

SurenIndirme& SurenIndirme::operator=(SurenIndirme&& diger) noexcept {
  if (this != &diger) {
    hedef_birak(*this);
    indirici_ = std::move(diger.indirici_);
    yol_ = std::move(diger.yol_);
  }
  return *this;
}

SurenIndirme::~SurenIndirme() { hedef_birak(*this); }

void hedef_birak(SurenIndirme& giris) {
  if (!giris.indirici_) {
    return;
  }
  {
    auto& suren = suren_indirmeler(*giris.indirici_);
    std::lock_guard k{suren.kilit};
    suren.yollar.erase(giris.yol_);
  }
  giris.indirici_.reset();
}

CekirdekHatasi durdurma_hatasi(std::string_view ad) {
  return CekirdekHatasi::Ag{
      fmt::format("{}: indirme durduruldu (başka bir dosya indirilemedi)", ad)};
}

std::string gorunen_ad(const std::filesystem::path& hedef) {
  auto ad = platform::kesin_yol_metni(hedef.filename());
  if (!ad || ad->empty()) {
    return "?";
  }
  return *std::move(ad);
}

// What a job holds while it runs: the temporary file of a small download, or the
// in-progress entry of a large one. The blocking steps carry it while they work.
struct IndirmeKoruyucusu {
  atomik::GeciciDosya gecici;
  SurenIndirme suren;
};

// One job: what the preparation decides, and what its attempts carry from one to the
// next. It owns what it was given, so that a prepared job outlives its caller's frame.
struct IndirmeIsi {
  IndirmeIsi(std::shared_ptr<Indirici> indirici_, std::filesystem::path kok_, PlanDosyasi plan_,
             IptalIsareti isaret_)
      : indirici(std::move(indirici_)),
        kok(std::move(kok_)),
        plan(std::move(plan_)),
        isaret(std::move(isaret_)) {}

  std::shared_ptr<Indirici> indirici;
  std::filesystem::path kok;
  PlanDosyasi plan;
  IptalIsareti isaret;

  std::string ad;                  // the file's name in messages
  std::vector<url::Url> adresler;  // the plan's mirrors, parsed
  bool buyuk = false;              // above the small-file bound: a part file
  std::filesystem::path cikti;     // the file the transfers write
  std::uint32_t parca_sayisi = 1;
  std::vector<std::filesystem::path> parcalar;  // the part files, when split
  IndirmeKoruyucusu koruyucu;
  KalicilikAsamasi* kalici = nullptr;  // a bulk download's flush stage, for small files
  std::string son_neden;
  std::uint32_t uyusmazlik = 0;  // digest mismatches so far

  [[nodiscard]] bool bolunmus() const { return !parcalar.empty(); }

  [[nodiscard]] std::unexpected<CekirdekHatasi> durduruldu() const {
    return std::unexpected(durdurma_hatasi(ad));
  }
  [[nodiscard]] std::unexpected<CekirdekHatasi> indirilemedi() const {
    return std::unexpected<CekirdekHatasi>(
        CekirdekHatasi::Ag{fmt::format("{}: indirilemedi ({})", ad, son_neden)});
  }

  // Whether this job's output is flushed by the flush stage rather than by its transfer.
  [[nodiscard]] bool kalici_asamada() const { return kalici != nullptr && !buyuk; }

  // The verified output onto the target. Through the flush stage, the output is put on
  // the disk with the others of its group and then renamed here, on the job's own
  // thread; otherwise the transfer has flushed it and the rename runs on the blocking
  // pool.
  [[nodiscard]] std::expected<void, CekirdekHatasi> yerine_koy() {
    if (kalici_asamada()) {
      TRY(kalici->kalici_yap(cikti));
      if (auto s = atomik::yeniden_adlandir(cikti, plan.hedef); !s) {
        return std::unexpected(hata::dosya_hatasi(plan.hedef, s.error()));
      }
    } else {
      TRY(disk_adimi(kok, cikti, plan.hedef, koruyucu));
    }
    (void)koruyucu.gecici.birak();  // the temporary file is the target now
    return {};
  }
};

namespace {

// Preparation: the first failure ends the job before anything is counted or fetched.
// Then the output and its guard, the parts when the file is split, the leftovers of
// other splits, and the counters.
// The safe-path rule for a target whose folder passed it already: the path must still
// lie under the root with normal components, and the entry itself must not be a link.
[[nodiscard]] std::expected<void, CekirdekHatasi> son_bileseni_dogrula(
    const std::filesystem::path& kok, const std::filesystem::path& hedef) {
  TRY(atomik::goreli_yol_al(kok, hedef));
  auto ozellik = platform::ozellik_oku(hedef);
  if (!ozellik) {
    if (ozellik.error().sinif == hata::GcSinifi::Bulunamadi) {
      return {};
    }
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(ozellik).error()));
  }
  if (ozellik->baglanti) {
    return std::unexpected(CekirdekHatasi::KlasorBaglantisi{hedef});
  }
  return {};
}

[[nodiscard]] std::expected<void, CekirdekHatasi> hazirla(IndirmeIsi& is,
                                                          KlasorOnbellegi* klasorler) {
  const auto& plan = is.plan;
  const auto& kok = is.kok;
  if (plan.boyut < kEnAzDosyaBoyutu || plan.boyut > kAzamiDosyaBoyutu) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{"indirilecek dosyanın boyutu"});
  }
  if (!ozet_bicimi_dogru_mu(plan)) {
    return std::unexpected(CekirdekHatasi::Manifest{"özet biçimi geçersiz"});
  }
  is.adresler = TRY(adresleri_ayikla(plan.adresler, is.indirici->ortam().izinler));
  is.ad = gorunen_ad(plan.hedef);
  const auto ust = TRY(ust_klasor_al(plan.hedef));
  if (klasorler != nullptr && klasorler->var_mi(ust)) {
    TRY(son_bileseni_dogrula(kok, plan.hedef));
  } else {
    TRY(atomik::klasor_hazirla(kok, ust));
    TRY(atomik::yol_dogrula(kok, plan.hedef));
    if (klasorler != nullptr) {
      klasorler->ekle(ust);
    }
  }

  is.buyuk = plan.boyut > kAzamiKucukDosya;
  if (!is.buyuk) {
    is.cikti = TRY(atomik::gecici_ad_olustur(plan.hedef));
    is.koruyucu.gecici = atomik::GeciciDosya{is.cikti};
  } else {
    const auto klasor = klasorler::indirme_klasoru(kok);
    TRY(atomik::klasor_hazirla(kok, klasor));
    is.cikti = klasor / fmt::format("{}{}", plan.ozet, kParcaUzantisi);
    TRY(atomik::yol_dogrula(kok, is.cikti));
    is.koruyucu.suren = TRY(SurenIndirme::al(is.indirici, is.cikti));
  }

  // A single stream that already has bytes on disk is continued as one, never split.
  is.parca_sayisi = is.buyuk ? parca_sayisi(plan.boyut, is.indirici->ayarlar()) : 1;
  if (is.parca_sayisi >= kEnAzParca && parca_boyutu(is.cikti, plan.boyut) == 0) {
    for (std::uint32_t i = 0; i < is.parca_sayisi; ++i) {
      is.parcalar.push_back(parca_yolu(kok, plan, is.parca_sayisi, i));
      TRY(atomik::yol_dogrula(kok, is.parcalar.back()));
    }
  }
  if (is.buyuk) {
    // Leftovers of other splits of this digest can never be resumed by this job.
    for (std::uint32_t m = kEnAzParca; m <= kEnCokParca; ++m) {
      if (is.bolunmus() && m == is.parca_sayisi) {
        continue;
      }
      for (std::uint32_t i = 0; i < m; ++i) {
        guvenli_sil(kok, parca_yolu(kok, plan, m, i));
      }
    }
  }

  MotorErisimi::toplam_ekle(*is.indirici, plan.boyut);
  if (is.buyuk) {
    // Only what a resume keeps counts as present: an over-long file, a folder or a link
    // in the way is fetched again.
    std::uint64_t hazir = parca_boyutu(is.cikti, plan.boyut);
    const auto uzunluklar = parca_uzunluklari(plan.boyut, is.parca_sayisi);
    for (std::size_t i = 0; i < is.parcalar.size() && i < uzunluklar.size(); ++i) {
      hazir += parca_boyutu(is.parcalar[i], uzunluklar[i]);
    }
    MotorErisimi::hazir_ekle(*is.indirici, hazir);
  }
  return {};
}

// The outcome that speaks for a split file whose parts did not all succeed: a fatal one
// first, then the first that is not the others' cancellation; none when every failed
// part was cancelled.
const ParcaSonucu* bolunmus_karar(const std::array<ParcaSonucu, kParcaYuvasi>& sonuclar) {
  const ParcaSonucu* karar = nullptr;
  for (const auto& s : sonuclar) {
    if (s.tur_mu<ParcaSonucu::Hata>()) {
      return &s;
    }
    if (karar == nullptr && !s.tur_mu<ParcaSonucu::Tamam>() && !s.tur_mu<ParcaSonucu::Iptal>()) {
      karar = &s;
    }
  }
  return karar;
}

// The split attempt: the parts side by side, then the merge and its check. None when the
// job goes on with one stream (a server that ignored ranges, a merged file that did not
// verify); otherwise the job's end.
std::optional<std::expected<void, CekirdekHatasi>> bolunmus_dene(IndirmeIsi& is) {
  const auto& plan = is.plan;
  auto [dosya_iptali, dosya_isareti] = IptalIsareti::olustur();
  std::atomic<std::uint64_t> en_yuksek_hiz{0};
  const ParcaIsi parca_isi{.plan = &plan,
                           .indirici = is.indirici,
                           .kok = is.kok,
                           .adresler = is.adresler,
                           .parca_yollari = is.parcalar,
                           .en_yuksek_hiz = &en_yuksek_hiz,
                           .is_isareti = is.isaret,
                           .dosya_isareti = dosya_isareti,
                           .dosya_iptali = &dosya_iptali,
                           .parca_sayisi = is.parca_sayisi};
  const auto sonuclar = parcalari_bekle(parca_isi);
  if (is.isaret.iptal_edildi_mi()) {
    return is.durduruldu();
  }
  const bool hepsi_tamam = std::all_of(sonuclar.begin(), sonuclar.end(), [](const auto& s) {
    return s.template tur_mu<ParcaSonucu::Tamam>();
  });
  if (hepsi_tamam) {
    auto dogru = birlestir_ve_dogrula(is.kok, is.cikti, is.parcalar,
                                      parca_uzunluklari(plan.boyut, is.parca_sayisi), plan.tur,
                                      plan.ozet, plan.boyut, is.koruyucu);
    if (!dogru) {
      return std::unexpected(std::move(dogru).error());
    }
    if (*dogru) {
      return is.yerine_koy();
    }
    ++is.uyusmazlik;
    is.son_neden = "özet tutmadı";
    return std::nullopt;
  }
  const ParcaSonucu* karar = bolunmus_karar(sonuclar);
  if (karar == nullptr) {
    return is.durduruldu();
  }
  if (const auto* h = karar->al<ParcaSonucu::Hata>()) {
    return std::unexpected(h->hata);
  }
  if (karar->tur_mu<ParcaSonucu::AralikVerilmedi>()) {
    for (const auto& p : is.parcalar) {
      guvenli_sil(is.kok, p);
    }
    is.son_neden = "sunucu aralık vermedi";
    return std::nullopt;
  }
  if (const auto* t = karar->al<ParcaSonucu::Tekrar>()) {
    is.son_neden = t->neden;
  } else if (const auto* r = karar->al<ParcaSonucu::KaynakReddetti>()) {
    is.son_neden = r->neden;
  } else {
    is.son_neden = "bağlantı yavaş";
  }
  return is.indirilemedi();
}

// How one single-stream attempt ended, once the transfer's outcome has been read.
enum class Deneme : std::uint8_t { Dogrulandi, OzetTutmadi, Iptal, Diger };

// The single-stream attempts, with the whole attempt budget: round the mirrors that have
// not refused the file, each attempt resuming what a large file's part file holds.
[[nodiscard]] std::expected<void, CekirdekHatasi> tek_akisla_indir(IndirmeIsi& is) {
  const auto& plan = is.plan;
  const auto& kok = is.kok;
  const std::uint32_t butce = is.indirici->ayarlar().deneme_sayisi;
  std::vector<bool> reddedildi(is.adresler.size(), false);
  for (std::uint32_t a = 0; a < butce; ++a) {
    if (is.isaret.iptal_edildi_mi()) {
      return is.durduruldu();
    }
    const auto secilen = ayna_sec(reddedildi, a);
    if (!secilen) {
      break;
    }
    std::uint64_t ofset = 0;
    if (is.buyuk) {
      TRY(atomik::yol_dogrula(kok, is.cikti));
      ofset = parca_boyutu(is.cikti, plan.boyut);
    }
    const ParcaSonucu sonuc =
        (is.buyuk && ofset >= plan.boyut)
            ? ParcaSonucu{ParcaSonucu::Tamam{}}
            : tek_akis_indir(is.cikti, is.indirici, is.adresler[*secilen], plan, ofset, !is.buyuk,
                             is.isaret, is.kalici_asamada());

    Deneme deneme = Deneme::Diger;
    if (const auto* t = sonuc.al<ParcaSonucu::Tamam>()) {
      if (!is.buyuk) {
        deneme = (t->ozet && *t->ozet == plan.ozet) ? Deneme::Dogrulandi : Deneme::OzetTutmadi;
      } else {
        const auto d =
            TRY(dogrulama_adimi(kok, is.cikti, plan.tur, plan.ozet, plan.boyut, is.koruyucu));
        deneme = d == DenetimSonucu::Tutuyor ? Deneme::Dogrulandi : Deneme::OzetTutmadi;
      }
    } else if (sonuc.tur_mu<ParcaSonucu::Iptal>()) {
      deneme = Deneme::Iptal;
    }

    switch (deneme) {
      case Deneme::Dogrulandi:
        return is.yerine_koy();
      case Deneme::OzetTutmadi:
        guvenli_sil(kok, is.cikti);
        is.son_neden = "özet tutmadı";
        if (++is.uyusmazlik >= kAzamiOzetUyusmazligi) {
          return std::unexpected(CekirdekHatasi::OzetTutmadi{
              fmt::format("{}: inen içerik beklenen özetle tutmuyor", is.ad)});
        }
        continue;
      case Deneme::Iptal:
        return is.durduruldu();
      case Deneme::Diger:
        break;
    }
    if (const auto* h = sonuc.al<ParcaSonucu::Hata>()) {
      return std::unexpected(h->hata);
    }
    if (const auto* r = sonuc.al<ParcaSonucu::KaynakReddetti>()) {
      reddedildi[*secilen] = true;
      is.son_neden = r->neden;
      continue;
    }
    if (const auto* t = sonuc.al<ParcaSonucu::Tekrar>()) {
      is.son_neden = t->neden;
      const auto bekleme = tekrar_beklemesi(*is.indirici, a, t->bekleme);
      if (!bekleme) {
        break;
      }
      if (*bekleme > std::chrono::nanoseconds{0}) {
        (void)iptalle_bekle(*is.indirici, *bekleme, is.isaret);
      }
      continue;
    }
    // A single stream is never slow nor refused a range; should it say so, try again.
    is.son_neden = "beklenmeyen indirme durumu";
  }
  return is.indirilemedi();
}

}  // namespace

HazirIndirme::HazirIndirme(std::unique_ptr<IndirmeIsi> is) : is_(std::move(is)) {}
HazirIndirme::HazirIndirme(HazirIndirme&&) noexcept = default;
HazirIndirme& HazirIndirme::operator=(HazirIndirme&&) noexcept = default;
HazirIndirme::~HazirIndirme() = default;

bool KlasorOnbellegi::var_mi(const std::filesystem::path& klasor) const {
  std::lock_guard k{m_};
  return klasorler_.contains(klasor);
}

void KlasorOnbellegi::ekle(std::filesystem::path klasor) {
  std::lock_guard k{m_};
  klasorler_.insert(std::move(klasor));
}

std::expected<HazirIndirme, CekirdekHatasi> indirme_hazirla(std::shared_ptr<Indirici> indirici,
                                                            std::filesystem::path kok,
                                                            PlanDosyasi plan, IptalIsareti isaret,
                                                            KlasorOnbellegi* klasorler) {
  auto is = std::make_unique<IndirmeIsi>(std::move(indirici), std::move(kok), std::move(plan),
                                         std::move(isaret));
  TRY(hazirla(*is, klasorler));
  return HazirIndirme{std::move(is)};
}

std::expected<void, CekirdekHatasi> indirme_aktar(HazirIndirme hazir, KalicilikAsamasi* kalici) {
  if (!hazir.is_) {
    return std::unexpected(gorev_cokusu("hazırlanmamış indirme"));
  }
  auto& is = *hazir.is_;
  is.kalici = kalici;
  if (is.bolunmus()) {
    if (auto son = bolunmus_dene(is)) {
      return *std::move(son);
    }
  }
  return tek_akisla_indir(is);
}

std::expected<void, CekirdekHatasi> dosya_indir(const std::shared_ptr<Indirici>& indirici,
                                                const std::filesystem::path& kok,
                                                const PlanDosyasi& plan,
                                                const IptalIsareti& isaret) {
  return indirme_aktar(TRY(indirme_hazirla(indirici, kok, plan, isaret)));
}

std::expected<void, CekirdekHatasi> tek_dosya_indir(const std::shared_ptr<Indirici>& indirici,
                                                    const std::filesystem::path& kok,
                                                    const PlanDosyasi& plan) {
  return dosya_indir(indirici, kok, plan, IptalIsareti::iptalsiz_olustur());
}

}  // namespace indirici
