// Every text the page shows by itself. A "{}" stands for a value; `doldur` puts the
// values in, in order.

// Fills each "{}" of a text with the next value. The replacer callback keeps the value
// verbatim: a replacement string would expand "$&" and "$'" inside the value.
export function doldur(kalip, ...degerler) {
  let i = 0;
  return kalip.replace(/\{\}/g, () => String(degerler[i++]));
}

export const METIN = {
  // start screen
  hazirlaniyor: "Hazırlanıyor…",
  yenidenDene: "Yeniden dene",
  beklenmeyenHata: "Beklenmeyen bir hata oluştu.",
  ayarlarSifirlandi: "Ayar dosyası okunamadığı için ayarların varsayılana döndü. Oyuncu adını yeniden ekleyebilirsin.",
  izinsizNitelik: "izin verilmeyen nitelik: {}",

  // title bar
  logoAlt: "Tarvosen",
  surum: "v{}",
  ayarlar: "Ayarlar",
  kucult: "Küçült",
  kapat: "Kapat",

  // flows
  launcherZatenGuncel: "Launcher zaten güncel.",
  onarimBitti: "Onarım bitti: oyun dosyaların eksiksiz.",

  // phases: label and mascot line
  asamaEtiketi: {
    bos: "",
    yayin: "Sürüm bilgisi alınıyor",
    launcherGuncellemesi: "Launcher güncelleniyor",
    dosyalar: "Dosyalar doğrulanıyor",
    ayarlar: "Ayarlar hazırlanıyor",
    baslatma: "Oyun başlatılıyor",
  },
  asamaMaskot: {
    yayin: "Yeni bir şey var mı diye bakıyorum…",
    launcherGuncellemesi: "Önce kendimi güncelliyorum, hemen dönerim!",
    dosyalar: "Dosyalarını tek tek kontrol ediyorum.",
    ayarlar: "Ayarlarını yerine koyuyorum.",
    baslatma: "Hazır! Oyunu açıyorum…",
  },
  seviye: { dusuk: "Düşük", orta: "Orta", yuksek: "Yüksek" },

  // formats
  gb: "{} GB",
  mbIlerleme: "{} / {} MB",
  ucNokta: "{}…",
  yuzde: "%{}",

  // scene
  cevrimdisi: "Çevrimdışı",
  nabiz: {
    engel: "Launcher çalışamıyor",
    guncelleniyor: "Güncelleniyor",
    guncellemeGerekli: "Güncelleme gerekli",
    kurulumBekliyor: "Kurulum bekliyor",
    baglantiYok: "Bağlantı yok",
    baglaniyor: "Bağlanıyor…",
    sunucuAcik: "Sunucu açık · ",
    oyuncuSayisi: "{} / {}",
    oyuncu: " oyuncu",
    sunucuKapali: "Sunucuya şu an ulaşılamıyor",
    sunucuBekleniyor: "Sunucu durumu alınıyor…",
    acilis: "Açılış · {}",
    cokYakinda: "Çok yakında",
  },
  baslik: {
    engel: "Bir sorun var",
    guncelleniyor: "Launcher güncelleniyor",
    guncellenmeli: "Launcher güncellenmeli",
    klasor: "Önce bir klasör seçelim",
    baglanilamadi: "Bağlanılamadı",
    tarvosen: "Tarvosen",
    hosGeldin: "Hoş geldin, {}!",
    macera: "Maceraya hazır mısın?",
    acilisaAz: "Açılışa az kaldı!",
    kapilar: "Kapılar yakında açılıyor",
  },
  alt: {
    guncelleniyor: "Birkaç saniye sürer, oyun dosyaların yerinde kalır.",
    yeniSurumHazir: "Yeni sürüm {} hazır. ",
    guncelleyeBas: "GÜNCELLE'ye bas; birkaç saniye sürer, oyun dosyaların yerinde kalır.",
    klasor: "Oyun dosyalarının duracağı klasörü seçince her şey kendiliğinden kurulur.",
    baskaAdla: ". Başka bir adla bir oyun daha açabilirsin.",
    oynayaBas: "OYNA'ya bas; kurulumu ve güncellemeyi launcher halleder.",
    acilisBitti: "Sunucu açılıyor; adres birazdan burada görünecek.",
    tarihYok: "Açılış tarihi duyurulunca burada geri sayım başlayacak. O zamana kadar oyunu kurup hazır bekleyebilirsin.",
  },
  geriSayim: { etiket: "Açılışa kalan süre", gun: "gün", saat: "saat", dakika: "dakika", saniye: "saniye" },
  oyunlarAcik: "{} oyun açık",
  oyunAcik: "Oyun açık",

  // mascot
  maskot: {
    adKullanimda: "Bu adla oyun zaten açık. Bir oyun daha açmak için başka bir ad seç.",
    engel: "Bunu tek başıma çözemedim. Mesajın ekran görüntüsüyle destek isteyebilirsin.",
    guncellenemedi: "Kendimi güncelleyemedim. GÜNCELLE'ye basıp yeniden deneyebilirsin.",
    guncellenmeli: "Yeni sürüme geçmem gerekiyor. GÜNCELLE'ye basman yeterli.",
    klasor: "Oyunu kurabilmem için bana bir klasör göstermen gerekiyor.",
    adYok: "Merhaba, ben Boli! Başlamak için bana oyuncu adını söyle.",
  },
  ipucu: {
    sifre: "Şifreni yalnız oyunun içinde yazarsın. Launcher senden asla şifre istemez.",
    set: "Oyun kasıyorsa Grafik'i Düşük yap ya da Maks FPS'e bas.",
    modlar: "Kendi modlarını eklemek için: Ayarlar › Klasörler › Modlar.",
    ses: "Sesli sohbet oyunla birlikte gelir; ayrıca bir şey kurmana gerek yok.",
    onar: "Bir şey ters giderse Ayarlar › Bakım › Onar her dosyayı yeniden kontrol eder.",
  },

  // news
  haberler: "Haberler",
  tumunuGor: "Sitede tümünü gör",
  haberYok: "Şimdilik yeni haber yok. Duyurular burada görünecek.",

  // footer
  oyuncu: "Oyuncu",
  oyuncuAdiEkle: "Oyuncu adı ekle",
  yeniOyuncuAdi: "Yeni oyuncu adı ekle",
  adiKaldir: "{} adını listeden kaldır",
  grafik: "Grafik",
  ozel: "Özel",
  ozelIpucu: "Ayarları oyunun içinden değiştirdin. Bir set seçersen o setin değerleri yazılır.",
  maksFps: "Maks FPS",
  maksIpucu: "En yüksek FPS için en hafif ayarlar. Yeniden basınca seçili sete döner.",
  durum: {
    hazirlaniyor: "Hazırlanıyor",
    dosyalarIndiriliyor: "Dosyalar indiriliyor",
    adKullanimda: "Bu adla oyun açık. Yeni oyun için başka bir ad seç.",
    engel: "Launcher çalışamıyor",
    ayrintiYukarida: "Ayrıntı yukarıda yazıyor.",
    guncelleniyor: "Launcher güncelleniyor",
    guncellenmeli: "Launcher güncellenmeli",
    yeniSurum: "Yeni sürüm: {}",
    klasor: "Oyun klasörü seçilmeli",
    klasorGerek: "Oyun dosyaları için bir klasör gerekiyor.",
    surumAlinamadi: "Sürüm bilgisi alınamadı",
    baglaniyor: "Bağlanıyor…",
    internet: "İnternet bağlantını kontrol et.",
    hazir: "Oynamaya hazır",
    acilmadi: "Sunucu henüz açılmadı",
    adEkle: "Önce oyuncu adını ekle",
    adRiskli: "Bu ad sunucuda kabul edilmeyebilir.",
    simdidenKur: "Oyunu şimdiden kurup deneyebilirsin.",
    minecraft: "Minecraft {}",
    cevrimdisi: " · çevrimdışı",
  },
  oyna: {
    hazirlaniyor: "HAZIRLANIYOR",
    oyunAcik: "OYUN AÇIK",
    oyna: "OYNA",
    guncelle: "GÜNCELLE",
    klasorSec: "KLASÖR SEÇ",
  },

  // name dialog
  adKutusu: {
    baslik: "Oyunda adın ne olsun?",
    alan: "Oyuncu adın",
    yerTutucu: "Oyuncu_Adin",
    not: "3–16 karakter: İngilizce harf, rakam ve alt çizgi.",
    sifre: "Launcher şifre istemez ve saklamaz. Şifreni sunucuya girince, oyunun içinde yazarsın.",
    kaydet: "Kaydet",
    vazgec: "Vazgeç",
    kayit: "Hesabın yok mu? Sitede ücretsiz kayıt ol",
    yanlis: "Bu ad olmaz. 3–16 karakter; yalnız İngilizce harf, rakam ve alt çizgi (boşluk ve Türkçe harf yok).",
  },
  // folder dialog
  klasorKutusu: {
    baslik: "Oyun için bir klasör seçelim",
    aciklama: "Seçtiğin klasörün içine “Tarvosen” adında bir klasör açılır; oradaki başka dosyalarına dokunulmaz.",
    sec: "Klasör seç",
    sonra: "Sonra",
    ayarlandi: "Oyun klasörü ayarlandı.",
  },
  // must-update and updating dialogs
  guncellemeKutusu: {
    baslik: "Launcher güncellenmeli",
    desteklenmiyor: "Bu sürüm ({}) artık desteklenmiyor",
    yeniSurum: "; yeni sürüm {}",
    sure: ". Güncelleme birkaç saniye sürer, oyun dosyaların yerinde kalır.",
    yenidenDene: "Yeniden dene",
    kur: "Güncellemeyi kur",
    indirmeSayfasi: "İndirme sayfasını aç",
  },
  bittiKutusu: {
    baslik: "Güncelleniyor…",
    metin: "Launcher {} sürümüne geçiyor; birkaç saniye içinde kendiliğinden yeniden açılacak.",
  },

  // settings drawer
  cekmece: {
    kapat: "Ayarları kapat",
    oyun: "Oyun",
    bellek: "Oyuna ayrılan bellek",
    bellekOtomatik: "Otomatik: bilgisayarına en uygun değer seçilir ({}).",
    bellekElle: "Elle ayarlı. Emin değilsen otomatikte bırak.",
    otomatik: "Otomatik",
    otomatikAd: "Belleği otomatik ayarla",
    bellekYok: "Sürüm bilgisi alınınca ayarlanabilir.",
    dogrudan: "Sunucuya kendiliğinden bağlan",
    dogrudanKapali: "Oyun açılınca doğrudan sunucuya girer. Sunucu açıldığında etkin olur.",
    dogrudanAcik: "Oyun açılınca ana menüyü geçip doğrudan sunucuya girer.",
    fps: "FPS göstergesi",
    fpsNot: "Oyunda ekranın köşesinde saniyedeki kare sayısını gösterir.",
    gpu: "Güçlü ekran kartını kullan",
    gpuNot: "İki ekran kartı olan dizüstülerde oyunu güçlü olanla açar. ",
    ayrinti: "Ayrıntı",
    ses: "Sesli sohbet",
    sesHazir: "Sesli sohbet hazır",
    sesHazirNot: "Yakınındaki oyuncularla konuşabilirsin. Mikrofon ve tuş ayarları için rehbere bak.",
    sesAcik: "Açık",
    sesYok: "Sesli sohbet henüz açık değil",
    sesYokNot: "Açıldığında bir şey kurmana gerek kalmayacak; oyunla birlikte gelir.",
    sesYakinda: "Yakında",
    sesRehber: "Sesli sohbet rehberi",
    bakim: "Bakım",
    onar: "Oyun dosyalarını onar",
    onarNot: "Bütün dosyaları tek tek kontrol eder; eksik ya da bozuk olanı yeniden indirir. Dünyaların, ayarların ve ekran görüntülerin silinmez.",
    onarDugme: "Onar",
    modsuz: "Oyun açılmıyor mu?",
    modsuzNot: "Oyunu hiçbir mod olmadan açar. Böylece sorunun modlardan mı kaynaklandığı anlaşılır.",
    modsuzDugme: "Modsuz başlat",
    sifirla: "Grafik ayarlarını sıfırla",
    sifirlaNot: "Oyunda değiştirdiğin grafik ayarlarını seçili setin ({}) değerlerine döndürür. Tuş atamalarına ve diğer ayarlara dokunmaz.",
    sifirlaYok: "Sürüm bilgisi alınınca kullanılabilir.",
    sifirlaDugme: "Sıfırla",
    klasorler: "Klasörler",
    ekranGoruntuleri: "Ekran görüntüleri",
    modlar: "Modlar",
    kayitlar: "Kayıtlar",
    modlarNot: "Modlar klasörüne kendi modlarını koyabilirsin. Oyunun kendi modlarıyla çakışan bir dosya olursa açılışta devre dışı bırakılır ve sana haber verilir.",
    hakkinda: "Hakkında",
    launcherHazir: "Launcher {} hazır",
    launcherHazirNot: "Birkaç saniye sürer; launcher kapanıp yeni sürümle açılır.",
    guncelle: "Güncelle",
    launcherSurum: "Launcher {}",
    minecraft: "Minecraft {}",
    yapi: "yapı {}",
    ayrac: " · ",
    guncel: " · güncel",
    site: "Site",
    discord: "Discord",
    kayitOl: "Kayıt ol",
  },
};
