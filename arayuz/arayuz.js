// Generated from kaynak/ by araclar/birlestir.mjs: edit the modules there.

// ---- metinler.js
// Every text the page shows by itself. A "{}" stands for a value; `doldur` puts the
// values in, in order.

// Fills each "{}" of a text with the next value. The replacer callback keeps the value
// verbatim: a replacement string would expand "$&" and "$'" inside the value.
function doldur(kalip, ...degerler) {
  let i = 0;
  return kalip.replace(/\{\}/g, () => String(degerler[i++]));
}

const METIN = {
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

// ---- bicim.js
// Turkish number and date forms, and the progress figures of the footer.


const BAYT_MB = 1048576;
const MB_GB = 1024;
const YUZDE_ASAMALARI = new Set(["dosyalar", "launcherGuncellemesi"]);

const sayiBicimi = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 0 });
const gbBicimi = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 2 });
const haberTarihBicimi = new Intl.DateTimeFormat("tr-TR", { day: "numeric", month: "long", year: "numeric", timeZone: "UTC" });
const acilisBicimi = new Intl.DateTimeFormat("tr-TR", {
  day: "numeric", month: "long", year: "numeric", hour: "2-digit", minute: "2-digit",
});

function sayi(n) {
  return sayiBicimi.format(n);
}

function mb(bayt) {
  return sayi(Math.round(bayt / BAYT_MB));
}

function gb(megabayt) {
  return doldur(METIN.gb, gbBicimi.format(megabayt / MB_GB));
}

// "YYYY-MM-DD" of a news item, as "2 Ocak 2026"; anything else gives "".
function haberTarihi(metin) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(metin ?? "");
  if (!m) return "";
  const [y, a, g] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const t = new Date(Date.UTC(y, a - 1, g));
  if (t.getUTCFullYear() !== y || t.getUTCMonth() !== a - 1 || t.getUTCDate() !== g) return "";
  return haberTarihBicimi.format(t);
}

// The opening moment in the back end's strict form "YYYY-MM-DDTHH:MM:SSZ", as ms since
// 1970; NaN for anything else.
function acilisZamani(metin) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$/.exec(typeof metin === "string" ? metin : "");
  if (!m) return NaN;
  const p = m.slice(1).map(Number);
  const ms = Date.UTC(p[0], p[1] - 1, p[2], p[3], p[4], p[5]);
  const t = new Date(ms);
  if (t.getUTCFullYear() !== p[0] || t.getUTCMonth() !== p[1] - 1 || t.getUTCDate() !== p[2]
      || t.getUTCHours() !== p[3] || t.getUTCMinutes() !== p[4] || t.getUTCSeconds() !== p[5]) return NaN;
  return ms;
}

function acilisMetni(metin) {
  const ms = acilisZamani(metin);
  return Number.isNaN(ms) ? metin : acilisBicimi.format(new Date(ms));
}

// Seconds left until the opening, split for the four boxes; an unreadable time has finished.
function geriSayim(acilis, simdiMs) {
  const ms = acilisZamani(acilis);
  const kalan = Number.isNaN(ms) ? 0 : Math.max(0, Math.floor((ms - simdiMs) / 1000));
  const iki = (n) => String(n).padStart(2, "0");
  return {
    bitti: kalan === 0,
    gun: String(Math.floor(kalan / 86400)),
    saat: iki(Math.floor((kalan % 86400) / 3600)),
    dakika: iki(Math.floor((kalan % 3600) / 60)),
    saniye: iki(kalan % 60),
  };
}

// Percent of a flow, only where bytes are counted; null otherwise.
function yuzde(ilerleme) {
  if (!ilerleme || !YUZDE_ASAMALARI.has(ilerleme.asama) || !(ilerleme.toplam > 0)) return null;
  return Math.min(100, Math.max(0, Math.floor((ilerleme.tamamlanan / ilerleme.toplam) * 100)));
}

function asamaEtiketi(asama) {
  return METIN.asamaEtiketi[asama] ?? "";
}

function ilerlemeMetni(ilerleme) {
  if (yuzde(ilerleme) !== null) return doldur(METIN.mbIlerleme, mb(ilerleme.tamamlanan), mb(ilerleme.toplam));
  return doldur(METIN.ucNokta, asamaEtiketi(ilerleme?.asama));
}

// ---- oge.js
// The one way the page makes elements. Text always goes in as text nodes; an
// attribute outside the list stops with an error, so no handler, inline style or
// link can slip in through a name.


const IZINLI_NITELIKLER = new Set([
  "type", "role", "title", "alt", "src", "for", "id", "name", "value", "placeholder", "maxlength",
  "minlength", "min", "max", "step", "tabindex", "autocomplete", "spellcheck", "width", "height",
  "draggable", "inputmode",
]);

function nitelikIzinliMi(ad) {
  return IZINLI_NITELIKLER.has(ad) || ad.startsWith("aria-") || ad.startsWith("data-");
}

function cocukEkle(el, cocuk) {
  if (cocuk === undefined || cocuk === null || cocuk === false) return;
  if (Array.isArray(cocuk)) {
    for (const c of cocuk) cocukEkle(el, c);
    return;
  }
  if (typeof cocuk === "string" || typeof cocuk === "number") {
    el.append(document.createTextNode(String(cocuk)));
    return;
  }
  el.append(cocuk);
}

// oge("button", { sinif: "dugme", type: "button", "aria-label": "…" }, ikon("ok"), "Metin")
// `sinif` sets the class list, `metin` the text; absent and false values are skipped, true
// gives an empty attribute. States such as disabled, checked, inert and hidden are not
// attributes here: the caller sets them as properties.
function oge(etiket, nitelikler = {}, ...cocuklar) {
  const el = document.createElement(etiket);
  for (const [ad, deger] of Object.entries(nitelikler)) {
    if (ad === "sinif") {
      if (deger) el.className = Array.isArray(deger) ? deger.filter(Boolean).join(" ") : deger;
      continue;
    }
    if (ad === "metin") {
      if (deger !== undefined && deger !== null && deger !== false) el.textContent = String(deger);
      continue;
    }
    if (!nitelikIzinliMi(ad)) throw new Error(doldur(METIN.izinsizNitelik, ad));
    if (deger === undefined || deger === null || deger === false) continue;
    el.setAttribute(ad, deger === true ? "" : String(deger));
  }
  cocukEkle(el, cocuklar);
  return el;
}

function ikon(ad) {
  return oge("span", { sinif: `ikon ikon--${ad}`, "aria-hidden": "true" });
}

// A button of an optional icon and a text.
function dugme(sinif, metin, ikonAdi, nitelikler = {}) {
  return oge("button", { type: "button", sinif, ...nitelikler }, ikonAdi ? ikon(ikonAdi) : null, metin);
}

// Replaces the children of `el`, with the factory's rules for children.
function yerlestir(el, ...cocuklar) {
  el.replaceChildren();
  cocukEkle(el, cocuklar);
  return el;
}

// ---- gok.js
// The scene's sky: stars, aurora and snow on a canvas of a quarter of the element's
// size, scaled up without smoothing by the style sheet.

const GOK_OLCEK = 4; // element pixels per canvas pixel
const GOK_EN_AZ_GENISLIK = 40; // canvas pixels
const GOK_EN_AZ_YUKSEKLIK = 30;
const KARE_ARALIGI_MS = 66;
const KARE_ZAMANI = 0.066; // sky time per drawn frame
const YILDIZ_ALANI = 520; // canvas pixels per star
const KAR_ALANI = 700; // canvas pixels per flake
const ISIK_EN_COK_SATIR = 46;
const ISIK_EN_AZ_SATIR = 10;

const CAMGOBEGI = [64, 226, 214];
const MOR = [178, 102, 255];

function gokBoyutu(genislik, yukseklik) {
  return {
    w: Math.max(GOK_EN_AZ_GENISLIK, Math.floor(genislik / GOK_OLCEK)),
    h: Math.max(GOK_EN_AZ_YUKSEKLIK, Math.floor(yukseklik / GOK_OLCEK)),
  };
}

function sahneKur(w, h) {
  const yildizlar = [];
  const yildizSayisi = Math.floor((w * h) / YILDIZ_ALANI);
  for (let i = 0; i < yildizSayisi; i++) {
    yildizlar.push({
      x: Math.floor(Math.random() * w),
      y: Math.floor(Math.random() * h * 0.6),
      faz: Math.random() * Math.PI * 2,
      arti: Math.random() < 0.08,
    });
  }
  const kar = [];
  const karSayisi = Math.floor((w * h) / KAR_ALANI);
  for (let i = 0; i < karSayisi; i++) kar.push(taneKur(w, h, Math.random() * h));
  return { yildizlar, kar };
}

function taneKur(w, h, y) {
  return {
    x: Math.random() * w,
    y,
    boy: Math.random() < 0.25 ? 2 : 1,
    hiz: 0.25 + Math.random() * 0.55,
    faz: Math.random() * Math.PI * 2,
  };
}

function ciz(ctx, w, h, sahne, t) {
  ctx.clearRect(0, 0, w, h);
  // stars
  for (const y of sahne.yildizlar) {
    const a = 0.35 + 0.35 * Math.sin(0.8 * t + y.faz);
    ctx.fillStyle = `rgba(244, 240, 255, ${a.toFixed(3)})`;
    ctx.fillRect(y.x, y.y, 1, 1);
    if (y.arti) {
      ctx.fillRect(y.x - 1, y.y, 1, 1);
      ctx.fillRect(y.x + 1, y.y, 1, 1);
      ctx.fillRect(y.x, y.y - 1, 1, 1);
      ctx.fillRect(y.x, y.y + 1, 1, 1);
    }
  }
  // aurora: three bands of 2 x 2 cells
  const satirlar = Math.min(ISIK_EN_COK_SATIR, Math.max(ISIK_EN_AZ_SATIR, Math.round(h * 0.3)));
  for (let bant = 0; bant < 3; bant++) {
    const taban = h * (0.12 + bant * 0.09);
    for (let x = 0; x < w; x += 2) {
      const ust = taban + Math.sin(x * 0.045 + t * 0.6 + bant * 1.7) * h * 0.06 + Math.sin(x * 0.11 - t * 0.9 + bant) * h * 0.03;
      const boy = satirlar * (0.55 + 0.45 * Math.sin(x * 0.03 + t * 0.4 + bant * 2.1));
      for (let r = 0; r < boy; r += 2) {
        const renk = bant === 0 ? CAMGOBEGI : bant === 2 ? MOR : ((x + r) / 2) % 2 ? MOR : CAMGOBEGI;
        const a = 0.28 * (1 - r / boy);
        ctx.fillStyle = `rgba(${renk[0]}, ${renk[1]}, ${renk[2]}, ${a.toFixed(3)})`;
        ctx.fillRect(x, Math.floor(ust + r), 2, 2);
      }
    }
  }
  // snow
  ctx.fillStyle = "rgba(244, 240, 255, 0.85)";
  for (const k of sahne.kar) ctx.fillRect(Math.floor(k.x), Math.floor(k.y), k.boy, k.boy);
}

function karIlerlet(sahne, w, h, t) {
  for (const k of sahne.kar) {
    k.y += k.hiz;
    k.x += Math.sin(t * 1.3 + k.faz) * 0.3;
    if (k.y > h) Object.assign(k, taneKur(w, h, -k.boy));
    if (k.x < 0) k.x += w;
    if (k.x >= w) k.x -= w;
  }
}

// Starts drawing on `canvas`; `azHareket` (reduced motion) draws the first frame only.
// Nothing is drawn while the document is hidden; drawing resumes when it is shown.
function gokBaslat(canvas, azHareket) {
  const kutu = canvas.getBoundingClientRect();
  const { w, h } = gokBoyutu(kutu.width, kutu.height);
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  ctx.imageSmoothingEnabled = false;
  const sahne = sahneKur(w, h);
  let t = 0;
  let son = -Infinity;
  let istek = 0;

  const kare = (simdi) => {
    istek = 0;
    if (document.hidden || !canvas.isConnected) return;
    if (simdi - son > KARE_ARALIGI_MS) {
      son = simdi;
      t += KARE_ZAMANI;
      karIlerlet(sahne, w, h, t);
      ciz(ctx, w, h, sahne, t);
    }
    istek = requestAnimationFrame(kare);
  };

  ciz(ctx, w, h, sahne, t);
  if (azHareket) return;
  son = performance.now();
  istek = requestAnimationFrame(kare);
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && !istek && canvas.isConnected) istek = requestAnimationFrame(kare);
  });
}

// ---- kosullar.js
// Conditions every screen reads, worked out from the page state and its last snapshot.


const AD_KALIBI = /^[A-Za-z0-9_]{3,16}$/;

// A rejection as the page uses it: {tur, ileti}.
function normallestir(hata) {
  if (hata && typeof hata === "object" && "tur" in hata && "ileti" in hata) return hata;
  if (typeof hata === "string") return { tur: "diger", ileti: hata };
  return { tur: "diger", ileti: METIN.beklenmeyenHata };
}

function mesgul(S) {
  return S.akisSuruyor || S.durum.ilerleme?.asama !== "bos";
}

function engelli(S) {
  const d = S.durum;
  return Boolean(d.engel || d.klasorSecilmeli || S.kutu || S.cekmeceAcik || S.menuAcik);
}

function simdiGuncelleniyor(S) {
  return S.durum.launcher === "guncellemeZorunlu" && !S.guncellemeHatasi
    && (S.akisSuruyor || (!S.kendiGuncellemeDenendi && !engelli(S)));
}

function adKullanimda(S) {
  const d = S.durum;
  if (!d.oyunAcik || !d.secili) return false;
  const ad = d.secili.toLowerCase();
  return (d.acikAdlar ?? []).some((a) => a.toLowerCase() === ad);
}

function sunucuAcik(d, simdiMs) {
  const y = d.yayin;
  if (!y || !y.adresVar) return false;
  if (y.acilis === null || y.acilis === undefined) return true;
  const ms = acilisZamani(y.acilis);
  return !Number.isNaN(ms) && ms <= simdiMs;
}

// The first release information is still awaited: poll fast.
function ilkBilgiBekleniyor(d) {
  return !d.yayin && !d.yayinHatasi && d.launcher !== "guncellemeZorunlu";
}

// ---- tablolar.js
// What the scene, the mascot and the footer say for a snapshot: first matching row wins,
// rows in the order the screens are designed in.


function oyunlarMetni(d) {
  return d.oyunSayisi > 1 ? doldur(METIN.oyunlarAcik, sayi(d.oyunSayisi)) : METIN.oyunAcik;
}

// Scene: status pill, title and subtitle.
function sahneModeli(S, simdiMs) {
  const d = S.durum;
  const N = METIN.nabiz;
  const cevrimdisi = Boolean(d.yayin?.cevrimdisi);
  const satir = (nabiz, baslik, alt) => ({ nabiz, baslik, alt, cevrimdisi });
  const bekle = (metin) => ({ tur: "bekle", parcalar: [metin] });
  const kapali = (metin) => ({ tur: "kapali", parcalar: [metin] });

  if (d.engel) return satir(kapali(N.engel), METIN.baslik.engel, { tur: "metin", metin: d.engel });
  if (simdiGuncelleniyor(S)) {
    return satir(bekle(N.guncelleniyor), METIN.baslik.guncelleniyor, { tur: "metin", metin: METIN.alt.guncelleniyor });
  }
  if (d.launcher === "guncellemeZorunlu") {
    const on = d.yeniSurum ? doldur(METIN.alt.yeniSurumHazir, d.yeniSurum) : "";
    return satir(kapali(N.guncellemeGerekli), METIN.baslik.guncellenmeli, { tur: "metin", metin: on + METIN.alt.guncelleyeBas });
  }
  if (!d.yayin && d.klasorSecilmeli) {
    return satir(bekle(N.kurulumBekliyor), METIN.baslik.klasor, { tur: "metin", metin: METIN.alt.klasor });
  }
  if (!d.yayin && d.yayinHatasi) {
    return satir(kapali(N.baglantiYok), METIN.baslik.baglanilamadi, { tur: "hata", metin: d.yayinHatasi });
  }
  if (!d.yayin) return satir(bekle(N.baglaniyor), METIN.baslik.tarvosen, { tur: "yok" });

  if (sunucuAcik(d, simdiMs)) {
    let nabiz;
    if (d.sunucu?.durum === "acik") {
      nabiz = { tur: "acik", parcalar: [N.sunucuAcik, { kalin: doldur(N.oyuncuSayisi, sayi(d.sunucu.oyuncu), sayi(d.sunucu.enCok)) }, N.oyuncu] };
    } else if (d.sunucu?.durum === "kapali") {
      nabiz = kapali(N.sunucuKapali);
    } else {
      nabiz = bekle(N.sunucuBekleniyor);
    }
    const baslik = d.secili ? doldur(METIN.baslik.hosGeldin, d.secili) : METIN.baslik.macera;
    const alt = d.oyunAcik ? oyunlarMetni(d) + METIN.alt.baskaAdla : METIN.alt.oynayaBas;
    return satir(nabiz, baslik, { tur: "metin", metin: alt });
  }

  const acilis = d.yayin.acilis;
  if (acilis === null || acilis === undefined) {
    return satir(bekle(N.cokYakinda), METIN.baslik.kapilar, { tur: "metin", metin: METIN.alt.tarihYok });
  }
  const sayim = geriSayim(acilis, simdiMs);
  const alt = sayim.bitti ? { tur: "metin", metin: METIN.alt.acilisBitti } : { tur: "geriSayim", sayim };
  return satir(bekle(doldur(N.acilis, acilisMetni(acilis))), METIN.baslik.acilisaAz, alt);
}

// The mascot's tips as they stand for this snapshot.
function ipuclari(d) {
  const I = METIN.ipucu;
  return [I.sifre, d.set ? I.set : null, d.yayin?.kullaniciModlari ? I.modlar : null, d.yayin?.sesliSohbet ? I.ses : null, I.onar]
    .filter(Boolean);
}

// The speech bubble: its text, whether it takes the warning colour, whether the mascot hops fast.
function balonModeli(S) {
  const d = S.durum;
  const asama = d.ilerleme?.asama ?? "bos";
  const uyari = asama === "bos" && !d.oyunAcik && Boolean(d.secili) && Boolean(d.adUyarisi) && !d.engel && !d.klasorSecilmeli;
  const hizli = asama !== "bos";
  const M = METIN.maskot;
  let metin;
  if (asama !== "bos") metin = METIN.asamaMaskot[asama] ?? "";
  else if (adKullanimda(S)) metin = M.adKullanimda;
  else if (d.engel) metin = M.engel;
  else if (d.launcher === "guncellemeZorunlu") {
    if (simdiGuncelleniyor(S)) metin = METIN.asamaMaskot.launcherGuncellemesi;
    else if (S.guncellemeHatasi) metin = M.guncellenemedi;
    else metin = M.guncellenmeli;
  } else if (d.klasorSecilmeli) metin = M.klasor;
  else if (!d.secili) metin = M.adYok;
  else if (d.adUyarisi) metin = d.adUyarisi;
  else {
    const liste = ipuclari(d);
    metin = liste[((S.ipucuSayaci % liste.length) + liste.length) % liste.length];
  }
  return { metin, uyari, hizli };
}

// Footer: status title and line, and the main button.
function durumModeli(S, simdiMs) {
  const d = S.durum;
  const D = METIN.durum;
  const O = METIN.oyna;
  const asama = d.ilerleme?.asama ?? "bos";
  if (mesgul(S)) {
    const y = yuzde(d.ilerleme);
    let baslik;
    if (asama === "bos") baslik = D.hazirlaniyor;
    else if (asama === "dosyalar" && y !== null) baslik = D.dosyalarIndiriliyor;
    else baslik = asamaEtiketi(asama);
    return {
      baslik, baslikRenk: null,
      satir: asama === "bos" ? "" : ilerlemeMetni(d.ilerleme), satirRenk: null,
      dugme: y !== null ? { metin: doldur(METIN.yuzde, y), bicim: "yuzde", etkin: false } : { metin: O.hazirlaniyor, bicim: "bekle", etkin: false },
    };
  }
  if (adKullanimda(S)) {
    return { baslik: oyunlarMetni(d), baslikRenk: "iyi", satir: D.adKullanimda, satirRenk: null, dugme: { metin: O.oyunAcik, etkin: false } };
  }
  if (d.engel) {
    return { baslik: D.engel, baslikRenk: "kotu", satir: D.ayrintiYukarida, satirRenk: null, dugme: { metin: O.oyna, etkin: false } };
  }
  if (d.launcher === "guncellemeZorunlu") {
    const simdi = simdiGuncelleniyor(S);
    return {
      baslik: simdi ? D.guncelleniyor : D.guncellenmeli, baslikRenk: simdi ? null : "kotu",
      satir: d.yeniSurum ? doldur(D.yeniSurum, d.yeniSurum) : "", satirRenk: null,
      dugme: { metin: O.guncelle, ikon: "yenile", etkin: true },
    };
  }
  if (d.klasorSecilmeli) {
    return { baslik: D.klasor, baslikRenk: null, satir: D.klasorGerek, satirRenk: "uyari", dugme: { metin: O.klasorSec, ikon: "klasor", etkin: true } };
  }
  if (!d.yayin) {
    return d.yayinHatasi
      ? { baslik: D.surumAlinamadi, baslikRenk: "kotu", satir: D.internet, satirRenk: null, dugme: { metin: O.oyna, etkin: false } }
      : { baslik: D.baglaniyor, baslikRenk: null, satir: "", satirRenk: null, dugme: { metin: O.oyna, etkin: false } };
  }
  const acik = sunucuAcik(d, simdiMs);
  let baslik;
  if (d.secili) baslik = acik ? D.hazir : D.acilmadi;
  else baslik = D.adEkle;
  let satir;
  let satirRenk = null;
  if (d.secili && d.adUyarisi) {
    satir = D.adRiskli;
    satirRenk = "uyari";
  } else if (d.secili && !acik) {
    satir = D.simdidenKur;
  } else {
    satir = doldur(D.minecraft, d.yayin.oyunSurumu) + (d.yayin.cevrimdisi ? D.cevrimdisi : "");
  }
  return { baslik, baslikRenk: null, satir, satirRenk, dugme: { metin: O.oyna, etkin: true } };
}

// ---- sayfa.js
// The page: start-up, the snapshot it keeps current, the command queue, the flows, and
// every screen, dialog and pop-up drawn from the last snapshot.


const ACILIS_BEKLEME_MS = 2500; // longest wait for the first release information at start
const ACILIS_ARALIGI_MS = 150; // poll interval during that wait
const ACILIS_SOLMA_MS = 400; // the start screen is removed this long after it starts to fade
const TIK_MS = 400;
const HIZLI_YENILEME_MS = 400;
const YAVAS_YENILEME_MS = 2000;
const IPUCU_MS = 14000;
const HABER_MS = 15 * 60 * 1000;
const BILDIRIM_OMRU_MS = 7000;
const EN_COK_BILDIRIM = 3;
const EN_COK_UYARI_BILDIRIMI = 3; // notices of a finished flow shown as toasts
const EN_COK_OYUNCU = 8;
const EN_COK_HABER = 3;
const BELLEK_ADIMI = 256; // MB

const KANAL_ADRESI = "/assets/kanal.js";
const PENCERE_ADRESI = "/assets/pencere.js";

const azHareket = () => matchMedia("(prefers-reduced-motion: reduce)").matches;
const bekle = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- command object ------------------------------------------------------------
async function komutlariYukle() {
  const kanal = await import(KANAL_ADRESI);
  const pencere = await import(PENCERE_ADRESI);
  const cagir = kanal.cagir;
  if (typeof cagir !== "function") throw METIN.beklenmeyenHata;
  return {
    baslangic: () => cagir("baslangic", {}),
    durum: () => cagir("durum", {}),
    akis: () => cagir("akis", {}),
    profilEkle: (ad) => cagir("profil_ekle", { ad }),
    profilSec: (ad) => cagir("profil_sec", { ad }),
    profilSil: (ad) => cagir("profil_sil", { ad }),
    ayarKaydet: (ayarlar) => cagir("ayar_kaydet", { ayarlar }),
    setSec: (set, maks) => cagir("set_sec", { set, maks }),
    oyna: (kip) => cagir("oyna", { kip }),
    onar: () => cagir("onar", {}),
    launcherGuncelle: () => cagir("launcher_guncelle", {}),
    klasorSec: () => cagir("klasor_sec", {}),
    ac: (hedef) => cagir("ac", { hedef }),
    haberAc: (slug) => cagir("haber_ac", { slug }),
    pencereKucult: () => pencere.kucult(),
    pencereKapat: () => pencere.kapat(),
    pencereSurukle: () => pencere.surukle(),
  };
}

// ---- start screen ----------------------------------------------------------------
function acilisEkrani() {
  const metin = oge("p", { sinif: "acilis__metin", metin: METIN.hazirlaniyor });
  const el = oge("div", { sinif: "acilis", "data-surukle": true },
    oge("img", { sinif: "acilis__logo", src: "/assets/logo.png", alt: METIN.logoAlt, width: 340, height: 70, draggable: "false" }),
    oge("img", { sinif: "acilis__maskot", src: "/assets/maskot.png", alt: "", width: 72, height: 72, draggable: "false" }),
    metin);
  return { el, metin };
}

async function basla() {
  const kok = document.getElementById("kok");
  if (!kok) return;
  const acilis = acilisEkrani();
  kok.append(acilis.el);
  let pencereIslemleri = null;
  acilis.el.addEventListener("mousedown", (e) => {
    if (e.button === 0 && e.target.closest("[data-surukle]") && !e.target.closest("button")) pencereIslemleri?.pencereSurukle().catch(() => {});
  });

  const dene = async () => {
    try {
      const k = await komutlariYukle();
      pencereIslemleri = k;
      let d = await k.baslangic();
      const cevap = Date.now();
      while (ilkBilgiBekleniyor(d) && !document.hidden && Date.now() - cevap < ACILIS_BEKLEME_MS) {
        await bekle(ACILIS_ARALIGI_MS);
        d = await k.durum();
      }
      anaEkran(kok, k, d);
      acilis.el.classList.add("acilis--kapaniyor");
      setTimeout(() => acilis.el.remove(), ACILIS_SOLMA_MS);
    } catch (e) {
      acilis.metin.textContent = normallestir(e).ileti;
      const tekrar = dugme("dugme", METIN.yenidenDene);
      tekrar.addEventListener("click", () => {
        tekrar.remove();
        acilis.metin.textContent = METIN.hazirlaniyor;
        dene();
      });
      acilis.el.append(tekrar);
    }
  };
  await dene();
}

// ---- main screen -------------------------------------------------------------
function anaEkran(kok, k, ilkDurum) {
  const S = {
    durum: ilkDurum,
    haberler: [],
    akisSuruyor: false,
    guncellemeHatasi: null,
    kendiGuncellemeDenendi: false,
    menuAcik: false,
    cekmeceAcik: false,
    kutu: null,
    klasorKutusuGosterildi: false,
    ipucuSayaci: Math.floor(Date.now() / 60000),
    kuyruk: Promise.resolve(),
    bekleyen: 0,
    biten: 0,
    anahtarlar: new Set(),
  };

  const el = {};
  const onbellek = new Map();
  // Runs `yap` when `deger` differs from the value seen last time under `ad`.
  const degistiyse = (ad, deger, yap) => {
    const anahtar = JSON.stringify(deger);
    if (onbellek.get(ad) === anahtar) return false;
    onbellek.set(ad, anahtar);
    yap();
    return true;
  };

  // ---- queue, refresh, routing ----
  const yonlendir = (h) => {
    if (h.tur === "klasorSecilmeli") klasorKutusu(h.ileti);
    else if (h.tur === "guncellenmeli") guncellemeKutusu(h.ileti);
    else if (h.tur === "mesgul") bildir("uyari", h.ileti);
    else bildir("hata", h.ileti);
  };

  // Queues a state-changing call. `is` builds its arguments when it starts, from the
  // snapshot the call before it left. Answers {ok, durum} or {ok: false, hata}; a keyed
  // call whose key is under way is dropped and answers {atlandi: true}.
  const calistir = (is, { anahtar = null, yonlendirme = true } = {}) => {
    if (anahtar && S.anahtarlar.has(anahtar)) return Promise.resolve({ atlandi: true });
    if (anahtar) S.anahtarlar.add(anahtar);
    S.bekleyen++;
    const sonuc = S.kuyruk.then(async () => {
      try {
        const d = await is();
        if (d) S.durum = d;
        return { ok: true, durum: S.durum };
      } catch (e) {
        return { ok: false, hata: normallestir(e) };
      } finally {
        S.bekleyen--;
        S.biten++;
        if (anahtar) S.anahtarlar.delete(anahtar);
      }
    });
    S.kuyruk = sonuc;
    return sonuc.then((r) => {
      if (!r.ok && yonlendirme) yonlendir(r.hata);
      ciz();
      return r;
    });
  };

  const kuyrukBosalsin = async () => {
    while (S.bekleyen > 0) await S.kuyruk;
  };

  let yenileme = null;
  let yenidenIste = false;
  let sonYenilemeBasi = Date.now();
  const yenile = () => {
    if (yenileme) {
      yenidenIste = true;
      return yenileme;
    }
    if (document.hidden) return Promise.resolve();
    yenileme = (async () => {
      do {
        yenidenIste = false;
        if (document.hidden) break;
        const biten = S.biten;
        sonYenilemeBasi = Date.now();
        try {
          const d = await k.durum();
          if (S.biten === biten && S.bekleyen === 0) S.durum = d;
        } catch {
          // the last snapshot stays
        }
        ciz();
      } while (yenidenIste);
    })().finally(() => {
      yenileme = null;
    });
    return yenileme;
  };

  const akisBaslat = async (cagri, { otomatik = false } = {}) => {
    if (S.akisSuruyor) return;
    S.akisSuruyor = true;
    S.guncellemeHatasi = null;
    kutuKapat();
    ciz();
    await kuyrukBosalsin();
    try {
      const s = await cagri();
      if (s?.sonuc === "launcherGuncelleniyor") {
        S.akisSuruyor = false;
        bittiKutusu(s.surum);
      } else if (s?.sonuc === "guncel") {
        bildir("tamam", METIN.launcherZatenGuncel);
      } else {
        if (s?.sonuc === "onarildi") bildir("tamam", METIN.onarimBitti);
        for (const u of (s?.uyarilar ?? []).slice(0, EN_COK_UYARI_BILDIRIMI)) bildir("uyari", u);
      }
    } catch (e) {
      const h = normallestir(e);
      if (S.durum.launcher === "guncellemeZorunlu" && h.tur !== "klasorSecilmeli") S.guncellemeHatasi = h.ileti;
      else if (!otomatik) yonlendir(h);
    }
    S.akisSuruyor = false;
    ciz();
    yenile();
  };

  const ac = (hedef) => {
    k.ac(hedef).catch((e) => yonlendir(normallestir(e)));
  };

  const anaDugme = () => {
    const d = S.durum;
    if (d.launcher === "guncellemeZorunlu") akisBaslat(() => k.launcherGuncelle());
    else if (d.klasorSecilmeli) klasorKutusu(d.klasorSecilmeli);
    else if (!d.secili) adKutusu();
    else akisBaslat(() => k.oyna("normal"));
  };

  const setSec = (seviye) => {
    if (!S.durum.set || mesgul(S)) return;
    calistir(() => (S.durum.set ? k.setSec(seviye, false) : null));
  };
  const maksDegistir = () => {
    if (!S.durum.set || mesgul(S)) return;
    calistir(() => {
      const s = S.durum.set;
      return s ? k.setSec(s.secili, !s.maks) : null;
    });
  };

  // ---- toasts ----
  el.bildirimler = oge("div", { sinif: "bildirimler" });
  const bildir = (tur, metin) => {
    while (el.bildirimler.children.length >= EN_COK_BILDIRIM) el.bildirimler.firstElementChild.remove();
    const kapat = oge("button", { type: "button", sinif: "bildirim__kapat", title: METIN.kapat, "aria-label": METIN.kapat }, ikon("kapat"));
    const b = oge("div", { sinif: `bildirim bildirim--${tur}`, role: tur === "hata" ? "alert" : "status", "data-tur": tur },
      ikon(tur === "tamam" ? "onay" : "uyari"),
      oge("div", { sinif: "bildirim__metin", metin }),
      kapat);
    kapat.addEventListener("click", () => b.remove());
    if (tur !== "hata") setTimeout(() => b.remove(), BILDIRIM_OMRU_MS);
    el.bildirimler.append(b);
  };

  // ---- dialogs ----
  const kutuKapat = () => {
    if (!S.kutu) return;
    S.kutu.perde.remove();
    S.kutu = null;
    ciz();
  };
  const kutuAc = (tur, { genis = false, kapanir = true } = {}, ...icerik) => {
    if (S.kutu) {
      S.kutu.perde.remove();
      S.kutu = null;
    }
    S.menuAcik = false;
    const kutu = oge("div", { sinif: ["kutu", "kar", genis && "kutu--genis"], role: "dialog", "aria-modal": "true", "data-kutu": tur }, ...icerik);
    const perde = oge("div", { sinif: "perde" }, kutu);
    if (kapanir) {
      perde.addEventListener("mousedown", (e) => {
        if (e.target === perde) kutuKapat();
      });
    }
    kok.append(perde);
    S.kutu = { tur, perde, kutu };
    ciz();
    return kutu;
  };
  const kutuUstu = (baslik) => oge("div", { sinif: "kutu__ust" },
    oge("img", { sinif: "kutu__maskot", src: "/assets/maskot.png", alt: "", width: 54, height: 54, draggable: "false" }),
    oge("h2", { sinif: "kutu__baslik", metin: baslik }));

  const adKutusu = () => {
    const A = METIN.adKutusu;
    const girdi = oge("input", {
      sinif: "alan__girdi", id: "oyuncu-adi", type: "text", maxlength: 16, placeholder: A.yerTutucu,
      autocomplete: "off", spellcheck: "false", "aria-describedby": "oyuncu-adi-notu",
    });
    const not = oge("p", { sinif: "alan__not", id: "oyuncu-adi-notu", metin: A.not });
    const kaydet = dugme("dugme", A.kaydet);
    const vazgec = dugme("dugme dugme--ikincil", A.vazgec);
    const kayit = oge("button", { type: "button", sinif: "baglanti", metin: A.kayit });
    let suruyor = false;
    const yanlis = (metin) => {
      girdi.setAttribute("aria-invalid", "true");
      not.textContent = metin;
      not.classList.add("alan__not--hata");
    };
    const kaydetTikla = async () => {
      if (suruyor) return;
      const ad = girdi.value.trim();
      if (!AD_KALIBI.test(ad)) {
        yanlis(A.yanlis);
        girdi.focus();
        return;
      }
      suruyor = true;
      kaydet.disabled = true;
      const r = await calistir(() => k.profilEkle(ad), { yonlendirme: false });
      suruyor = false;
      kaydet.disabled = false;
      if (r.ok) {
        if (S.kutu?.kutu === kutu) kutuKapat();
      } else {
        yanlis(r.hata.ileti);
      }
    };
    kaydet.addEventListener("click", kaydetTikla);
    girdi.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        kaydetTikla();
      }
    });
    vazgec.addEventListener("click", () => kutuKapat());
    kayit.addEventListener("click", () => ac("kayit"));
    const kutu = kutuAc("ad", {},
      kutuUstu(A.baslik),
      oge("div", { sinif: "alan" }, oge("label", { sinif: "alan__ad", for: "oyuncu-adi", metin: A.alan }), girdi, not),
      oge("p", { sinif: "kutu__metin", metin: A.sifre }),
      oge("div", { sinif: "kutu__dugmeler" }, kaydet, vazgec),
      kayit);
    girdi.focus();
  };

  const klasorKutusu = (metin) => {
    const K = METIN.klasorKutusu;
    const sec = dugme("dugme", K.sec, "klasor");
    const sonra = dugme("dugme dugme--ikincil", K.sonra);
    let suruyor = false;
    sec.addEventListener("click", async () => {
      if (suruyor) return;
      suruyor = true;
      sec.disabled = true;
      const r = await calistir(() => k.klasorSec());
      suruyor = false;
      sec.disabled = false;
      if (r.ok && !r.durum.klasorSecilmeli) {
        if (S.kutu?.kutu === kutu) kutuKapat();
        bildir("tamam", K.ayarlandi);
      }
    });
    sonra.addEventListener("click", () => kutuKapat());
    const kutu = kutuAc("klasor", { genis: true },
      kutuUstu(K.baslik),
      oge("p", { sinif: "kutu__metin", metin }),
      oge("p", { sinif: "kutu__metin", metin: K.aciklama }),
      oge("div", { sinif: "kutu__dugmeler" }, sec, sonra));
    sec.focus();
  };

  const guncellemeKutusu = (hataMetni) => {
    const G = METIN.guncellemeKutusu;
    const d = S.durum;
    const satir = doldur(G.desteklenmiyor, d.surum) + (d.yeniSurum ? doldur(G.yeniSurum, d.yeniSurum) : "") + G.sure;
    const kur = dugme("dugme", hataMetni ? G.yenidenDene : G.kur, "yenile");
    const indir = dugme("dugme dugme--ikincil", G.indirmeSayfasi, "dis");
    kur.addEventListener("click", () => akisBaslat(() => k.launcherGuncelle()));
    indir.addEventListener("click", () => ac("indir"));
    kutuAc("guncelleme", { genis: true, kapanir: false },
      kutuUstu(G.baslik),
      oge("p", { sinif: "kutu__metin", metin: satir }),
      hataMetni ? oge("div", { sinif: "kutu__hata", role: "alert", metin: hataMetni }) : null,
      oge("div", { sinif: "kutu__dugmeler" }, kur, indir));
    kur.focus();
  };

  const bittiKutusu = (surum) => {
    const B = METIN.bittiKutusu;
    kutuAc("bitti", { kapanir: false },
      kutuUstu(B.baslik),
      oge("p", { sinif: "kutu__metin", metin: doldur(B.metin, surum) }));
  };

  // ---- title bar ----
  const ayarlarDugmesi = oge("button", { type: "button", sinif: "cubuk__dugme", title: METIN.ayarlar, "aria-label": METIN.ayarlar, "aria-pressed": "false" }, ikon("ayarlar"));
  const kucultDugmesi = oge("button", { type: "button", sinif: "cubuk__dugme", title: METIN.kucult, "aria-label": METIN.kucult }, ikon("kucult"));
  const kapatDugmesi = oge("button", { type: "button", sinif: "cubuk__dugme cubuk__dugme--kapat", title: METIN.kapat, "aria-label": METIN.kapat }, ikon("kapat"));
  el.surum = oge("span", { sinif: "cubuk__surum" });
  el.cubuk = oge("header", { sinif: "cubuk", "data-surukle": true },
    oge("img", { sinif: "cubuk__logo", src: "/assets/logo.png", alt: METIN.logoAlt, width: 136, height: 28, draggable: "false" }),
    el.surum,
    oge("div", { sinif: "cubuk__bosluk", "data-surukle": true }),
    oge("div", { sinif: "cubuk__dugmeler" }, ayarlarDugmesi, kucultDugmesi, kapatDugmesi));
  el.cubuk.addEventListener("mousedown", (e) => {
    if (e.button === 0 && e.target.closest("[data-surukle]") && !e.target.closest("button")) k.pencereSurukle().catch(() => {});
  });
  ayarlarDugmesi.addEventListener("click", () => {
    S.cekmeceAcik = !S.cekmeceAcik;
    S.menuAcik = false;
    ciz();
  });
  kucultDugmesi.addEventListener("click", () => k.pencereKucult().catch(() => {}));
  kapatDugmesi.addEventListener("click", () => k.pencereKapat().catch(() => {}));

  // ---- scene ----
  const gok = oge("canvas", { sinif: "sahne__gok", "aria-hidden": "true" });
  el.sahneMetin = oge("div", { sinif: "sahne__metin" });
  el.balon = oge("div", { sinif: "balon", role: "status" });
  el.maskot = oge("img", { sinif: "maskot", src: "/assets/maskot.png", alt: "", width: 90, height: 90, draggable: "false" });
  el.sahne = oge("section", { sinif: "sahne" },
    gok,
    oge("div", { sinif: "sahne__zemin" }),
    oge("div", { sinif: "sahne__golge" }),
    oge("div", { sinif: "sahne__icerik" }, el.sahneMetin, oge("div", { sinif: "sahne__maskot" }, el.balon, el.maskot)));

  const nabizCiz = (n) => oge("div", { sinif: `nabiz nabiz--${n.tur}`, "data-nabiz": n.tur },
    oge("span", { sinif: "nabiz__isik", "aria-hidden": "true" }),
    oge("span", { sinif: "nabiz__metin" }, n.parcalar.map((p) => (typeof p === "string" ? p : oge("b", { metin: p.kalin })))));

  const altCiz = (alt) => {
    if (alt.tur === "yok") return null;
    if (alt.tur === "metin") return oge("p", { sinif: "sahne__alt", metin: alt.metin });
    if (alt.tur === "hata") {
      const tekrar = oge("button", { type: "button", sinif: "baglanti", metin: METIN.yenidenDene });
      tekrar.addEventListener("click", () => calistir(() => k.baslangic(), { anahtar: "yeniden-dene" }));
      return oge("div", { sinif: "sahne__alt" }, oge("p", { sinif: "sahne__hata", title: alt.metin, metin: alt.metin }), tekrar);
    }
    const G = METIN.geriSayim;
    const kutu = (sayi, ad) => oge("div", { sinif: "geri-sayim__kutu kar" },
      oge("span", { sinif: "geri-sayim__sayi", metin: sayi }), oge("span", { sinif: "geri-sayim__ad", metin: ad }));
    return oge("div", { sinif: "geri-sayim", role: "group", "aria-label": G.etiket },
      kutu(alt.sayim.gun, G.gun), kutu(alt.sayim.saat, G.saat), kutu(alt.sayim.dakika, G.dakika), kutu(alt.sayim.saniye, G.saniye));
  };

  const sahneCiz = () => {
    const m = sahneModeli(S, Date.now());
    degistiyse("sahne", m, () => {
      yerlestir(el.sahneMetin,
        oge("div", { sinif: "sahne__ust" }, nabizCiz(m.nabiz), m.cevrimdisi ? oge("span", { sinif: "rozet rozet--uyari", metin: METIN.cevrimdisi }) : null),
        oge("h1", { sinif: "sahne__baslik", metin: m.baslik }),
        altCiz(m.alt));
    });
    const b = balonModeli(S);
    degistiyse("balon", b, () => {
      el.balon.textContent = b.metin;
      el.balon.classList.toggle("balon--uyari", b.uyari);
      el.maskot.classList.toggle("maskot--hizli", b.hizli);
    });
  };

  // ---- news ----
  el.haberListesi = oge("div", { sinif: "haberler__liste" });
  const tumu = oge("button", { type: "button", sinif: "baglanti", metin: METIN.tumunuGor });
  tumu.addEventListener("click", () => ac("site"));
  el.haberler = oge("section", { sinif: "haberler" },
    oge("div", { sinif: "haberler__ust" }, oge("h2", { sinif: "haberler__baslik", metin: METIN.haberler }), tumu),
    el.haberListesi);
  const haberleriCiz = () => {
    if (S.haberler.length === 0) {
      yerlestir(el.haberListesi, oge("div", { sinif: "haber haber--bos kar", metin: METIN.haberYok }));
      return;
    }
    yerlestir(el.haberListesi, ...S.haberler.slice(0, EN_COK_HABER).map((h) => {
      const tarih = haberTarihi(h.tarih);
      const kart = oge("button", { type: "button", sinif: "haber kar", "data-slug": h.slug },
        oge("div", { sinif: "haber__ust" }, h.etiket ? oge("span", { sinif: "rozet", metin: h.etiket }) : null, tarih ? oge("span", { metin: tarih }) : null),
        oge("div", { sinif: "haber__baslik", metin: h.baslik }),
        oge("div", { sinif: "haber__ozet", metin: h.ozet }));
      kart.addEventListener("click", () => k.haberAc(h.slug).catch((e) => yonlendir(normallestir(e))));
      return kart;
    }));
  };
  let haberBekliyor = false;
  const haberleriAl = () => {
    if (document.hidden) {
      haberBekliyor = true;
      return;
    }
    haberBekliyor = false;
    k.akis().then((liste) => {
      S.haberler = Array.isArray(liste) ? liste : [];
    }, () => {}).finally(haberleriCiz);
  };

  // ---- footer ----
  el.dolgu = oge("div", { sinif: "ilerleme__dolgu" });
  el.ilerleme = oge("div", { sinif: "ilerleme", role: "progressbar", "aria-valuemin": 0, "aria-valuemax": 100 }, el.dolgu);
  el.oyuncuDugmesi = oge("button", { type: "button", sinif: "oyuncu__dugme", "aria-haspopup": "menu", "aria-expanded": "false" });
  el.menuYeri = oge("div", { sinif: "oyuncu__menu-yeri" });
  el.oyuncu = oge("div", { sinif: "oyuncu" }, oge("span", { sinif: "etiket", metin: METIN.oyuncu }), el.oyuncuDugmesi, el.menuYeri);
  el.oyuncuDugmesi.addEventListener("click", () => {
    if (S.durum.profiller.length === 0) {
      adKutusu();
      return;
    }
    S.menuAcik = !S.menuAcik;
    ciz();
  });
  el.grafik = oge("div", { sinif: "grafik" });
  el.durumBaslik = oge("div", { sinif: "durum__baslik" });
  el.durumSatir = oge("div", { sinif: "durum__satir" });
  el.oyna = oge("button", { type: "button", sinif: "dugme oyna" });
  el.oyna.addEventListener("click", anaDugme);
  el.iskele = oge("footer", { sinif: "iskele" },
    el.ilerleme, el.oyuncu, el.grafik,
    oge("div", { sinif: "durum", role: "status" }, el.durumBaslik, el.durumSatir),
    el.oyna);

  const iskeleCiz = () => {
    const d = S.durum;
    const mesgulMu = mesgul(S);
    const y = yuzde(d.ilerleme);
    el.ilerleme.hidden = !mesgulMu;
    el.ilerleme.classList.toggle("ilerleme--belirsiz", mesgulMu && y === null);
    el.dolgu.style.setProperty("width", y === null ? "" : `${y}%`);
    if (y === null) el.ilerleme.removeAttribute("aria-valuenow");
    else el.ilerleme.setAttribute("aria-valuenow", String(y));

    if (mesgulMu) S.menuAcik = false;
    degistiyse("oyuncuDugmesi", [d.secili, mesgulMu, S.menuAcik], () => {
      el.oyuncuDugmesi.disabled = mesgulMu;
      el.oyuncuDugmesi.setAttribute("aria-expanded", String(S.menuAcik));
      yerlestir(el.oyuncuDugmesi,
        oge("img", { sinif: "oyuncu__yuz", src: "/assets/maskot.png", alt: "", width: 24, height: 24, draggable: "false" }),
        d.secili ? oge("span", { sinif: "oyuncu__ad", metin: d.secili }) : oge("span", { sinif: "oyuncu__ad oyuncu__ad--soluk", metin: METIN.oyuncuAdiEkle }),
        ikon("ok"));
    });

    const grafikKapali = mesgulMu || d.oyunAcik || !d.set;
    degistiyse("grafik", [d.set, grafikKapali], () => {
      const s = d.set;
      const soluk = Boolean(s && (s.maks || s.ozel));
      const parcalar = ["dusuk", "orta", "yuksek"].map((seviye) => {
        const b = oge("button", { type: "button", sinif: "parcali__dugme", "aria-pressed": String(s?.secili === seviye), "data-seviye": seviye, metin: METIN.seviye[seviye] });
        b.disabled = grafikKapali;
        b.addEventListener("click", () => setSec(seviye));
        return b;
      });
      const maks = oge("button", { type: "button", sinif: "maks", title: METIN.maksIpucu, "aria-pressed": String(Boolean(s?.maks)) }, ikon("simsek"), METIN.maksFps);
      maks.disabled = grafikKapali;
      maks.addEventListener("click", maksDegistir);
      yerlestir(el.grafik,
        oge("div", { sinif: "grafik__ust" }, oge("span", { sinif: "etiket", metin: METIN.grafik }),
          s?.ozel ? oge("span", { sinif: "rozet rozet--uyari", title: METIN.ozelIpucu, metin: METIN.ozel }) : null),
        oge("div", { sinif: "grafik__alt" }, oge("div", { sinif: ["parcali", soluk && "parcali--soluk"], role: "group", "aria-label": METIN.grafik }, ...parcalar), maks));
    });

    const m = durumModeli(S, Date.now());
    degistiyse("durum", m, () => {
      el.durumBaslik.className = ["durum__baslik", m.baslikRenk && `renk--${m.baslikRenk}`].filter(Boolean).join(" ");
      el.durumBaslik.textContent = m.baslik;
      el.durumSatir.className = ["durum__satir", m.satirRenk && `renk--${m.satirRenk}`].filter(Boolean).join(" ");
      el.durumSatir.textContent = m.satir;
      el.oyna.className = ["dugme", "oyna", m.dugme.bicim && `oyna--${m.dugme.bicim}`].filter(Boolean).join(" ");
      el.oyna.disabled = !m.dugme.etkin;
      yerlestir(el.oyna, m.dugme.ikon ? ikon(m.dugme.ikon) : null, m.dugme.metin);
    });
  };

  const menuCiz = () => {
    const d = S.durum;
    degistiyse("menu", [S.menuAcik, d.profiller, d.secili], () => {
      if (!S.menuAcik) {
        yerlestir(el.menuYeri);
        return;
      }
      const satirlar = d.profiller.map((ad) => {
        const secili = ad === d.secili;
        const sec = oge("button", { type: "button", sinif: ["menu__sec", secili && "menu__sec--secili"], role: "menuitem" }, ikon(secili ? "onay" : "oyuncu"), oge("span", { metin: ad }));
        sec.addEventListener("click", () => {
          S.menuAcik = false;
          ciz();
          calistir(() => k.profilSec(ad), { anahtar: "profil-sec" });
        });
        const ipucu = doldur(METIN.adiKaldir, ad);
        const sil = oge("button", { type: "button", sinif: "menu__sil", title: ipucu, "aria-label": ipucu }, ikon("cop"));
        sil.addEventListener("click", () => calistir(() => k.profilSil(ad), { anahtar: `profil-sil:${ad}` }));
        return oge("div", { sinif: "menu__satir" }, sec, sil);
      });
      let ekle = null;
      if (d.profiller.length < EN_COK_OYUNCU) {
        ekle = oge("button", { type: "button", sinif: "menu__ekle", role: "menuitem" }, ikon("arti"), METIN.yeniOyuncuAdi);
        ekle.addEventListener("click", () => adKutusu());
      }
      yerlestir(el.menuYeri, oge("div", { sinif: "menu", role: "menu" },
        ...satirlar, ekle && d.profiller.length > 0 ? oge("div", { sinif: "menu__ayrac", role: "separator" }) : null, ekle));
    });
  };

  // ---- settings drawer ----
  let cekmece = null;
  const anahtarDugmesi = (acik, ad, odak, tikla) => {
    const b = oge("button", { type: "button", sinif: "anahtar", role: "switch", "aria-checked": String(Boolean(acik)), "aria-label": ad, "data-odak": odak });
    b.addEventListener("click", tikla);
    return b;
  };
  const ayarSatiri = (ad, not, kontrol) => oge("div", { sinif: "ayar" },
    oge("div", { sinif: "ayar__metin" }, oge("div", { sinif: "ayar__ad", metin: ad }), not ? oge("div", { sinif: "ayar__not" }, not) : null),
    kontrol);
  const tercihKaydet = (degistir) => calistir(() => k.ayarKaydet(degistir({ ...S.durum.tercihler })));

  const cekmeceIcerigi = () => {
    const d = S.durum;
    const C = METIN.cekmece;
    const mesgulMu = mesgul(S);
    const bakimKapali = mesgulMu || d.oyunAcik || !d.yayin || d.launcher === "guncellemeZorunlu" || Boolean(d.klasorSecilmeli) || Boolean(d.engel);
    const t = d.tercihler;

    // Oyun
    let bellek;
    if (d.yayin) {
      const b = d.yayin.bellek;
      const otomatik = t.bellekMb === null || t.bellekMb === undefined;
      const gosterilen = Math.min(b.tavan, Math.max(b.enAz, otomatik ? b.otomatik : t.bellekMb));
      const kaydirac = oge("input", { type: "range", sinif: "kaydirac", min: b.enAz, max: b.tavan, step: BELLEK_ADIMI, value: gosterilen, "aria-label": C.bellek, "data-odak": "bellek" });
      kaydirac.value = String(gosterilen);
      kaydirac.disabled = otomatik;
      const deger = oge("span", { sinif: "bellek__deger", metin: gb(gosterilen) });
      const doldurma = () => {
        const aralik = b.tavan - b.enAz;
        const oran = aralik > 0 ? ((Number(kaydirac.value) - b.enAz) / aralik) * 100 : 100;
        kaydirac.style.setProperty("--dolu", `${oran}%`);
      };
      doldurma();
      kaydirac.addEventListener("input", () => {
        deger.textContent = gb(Number(kaydirac.value));
        doldurma();
      });
      kaydirac.addEventListener("change", () => {
        const mbDegeri = Number(kaydirac.value);
        tercihKaydet((x) => ({ ...x, bellekMb: mbDegeri }));
      });
      const oto = anahtarDugmesi(otomatik, C.otomatikAd, "bellek-otomatik", () => {
        const gosterilenDeger = Number(kaydirac.value);
        tercihKaydet((x) => ({ ...x, bellekMb: x.bellekMb === null || x.bellekMb === undefined ? gosterilenDeger : null }));
      });
      bellek = oge("div", { sinif: "ayar__blok" },
        ayarSatiri(C.bellek, otomatik ? doldur(C.bellekOtomatik, gb(b.otomatik)) : C.bellekElle,
          oge("div", { sinif: "ayar" }, oge("span", { sinif: "ayar__not", metin: C.otomatik }), oto)),
        oge("div", { sinif: "bellek" }, oge("span", { sinif: "ikon ikon--bellek", "aria-hidden": "true" }), kaydirac, deger));
    } else {
      bellek = ayarSatiri(C.bellek, C.bellekYok, null);
    }
    const acik = sunucuAcik(d, Date.now());
    const anahtarAyari = (alan, ad) => anahtarDugmesi(t[alan], ad, alan, () => tercihKaydet((x) => ({ ...x, [alan]: !x[alan] })));
    const dogrudan = anahtarAyari("dogrudanBaglan", C.dogrudan);
    const fps = anahtarAyari("fpsGostergesi", C.fps);
    const gpu = anahtarAyari("gucluEkranKarti", C.gpu);
    const ayrinti = oge("button", { type: "button", sinif: "baglanti", metin: C.ayrinti, "data-odak": "ayrinti" });
    ayrinti.addEventListener("click", () => ac("wiki_ekran_karti"));

    const bolum = (baslik, ad, ...icerik) => oge("section", { sinif: "bolum", "data-bolum": ad }, oge("h3", { sinif: "bolum__baslik", metin: baslik }), ...icerik);
    const dugmeYap = (metin, ikonAdi, odak, tikla, kapali = false) => {
      const b = dugme("dugme dugme--ikincil dugme--kucuk", metin, ikonAdi, { "data-odak": odak });
      b.disabled = kapali;
      b.addEventListener("click", tikla);
      return b;
    };

    const oyun = bolum(C.oyun, "oyun",
      bellek,
      ayarSatiri(C.dogrudan, d.yayin && !acik ? C.dogrudanKapali : C.dogrudanAcik, dogrudan),
      ayarSatiri(C.fps, C.fpsNot, fps),
      ayarSatiri(C.gpu, [C.gpuNot, ayrinti], gpu));

    const sesAcik = Boolean(d.yayin?.sesliSohbet);
    const ses = bolum(C.ses, "ses",
      ayarSatiri(sesAcik ? C.sesHazir : C.sesYok, sesAcik ? C.sesHazirNot : C.sesYokNot,
        oge("span", { sinif: sesAcik ? "rozet rozet--iyi" : "rozet rozet--uyari", metin: sesAcik ? C.sesAcik : C.sesYakinda })),
      oge("div", { sinif: "dugme-sirasi" }, dugmeYap(C.sesRehber, "ses", "ses-rehber", () => ac("wiki_ses"))));

    const setAdi = d.set ? (d.set.maks ? METIN.maksFps : METIN.seviye[d.set.secili]) : null;
    const bakim = bolum(C.bakim, "bakim",
      ayarSatiri(C.onar, C.onarNot, dugmeYap(C.onarDugme, "onar", "onar", () => akisBaslat(() => k.onar()), bakimKapali)),
      ayarSatiri(C.modsuz, C.modsuzNot, dugmeYap(C.modsuzDugme, null, "modsuz", () => {
        if (S.durum.secili) akisBaslat(() => k.oyna("modsuz"));
        else adKutusu();
      }, bakimKapali)),
      ayarSatiri(C.sifirla, d.set ? doldur(C.sifirlaNot, setAdi) : C.sifirlaYok, dugmeYap(C.sifirlaDugme, null, "sifirla", () => {
        calistir(() => {
          const s = S.durum.set;
          return s ? k.setSec(s.secili, s.maks) : null;
        }, { anahtar: "set-sifirla" });
      }, bakimKapali || !d.set)));

    const modlarVar = Boolean(d.yayin?.kullaniciModlari);
    const klasorler = bolum(C.klasorler, "klasorler",
      oge("div", { sinif: "dugme-sirasi" },
        dugmeYap(C.ekranGoruntuleri, "ekran", "ekran-goruntuleri", () => ac("ekran_goruntuleri")),
        modlarVar ? dugmeYap(C.modlar, "klasor", "modlar", () => ac("modlar")) : null,
        dugmeYap(C.kayitlar, "klasor", "kayitlar", () => ac("kayitlar"))),
      modlarVar ? oge("p", { sinif: "ayar__not", metin: C.modlarNot }) : null);

    const surumParcalari = [doldur(C.launcherSurum, d.surum)];
    if (d.yayin) surumParcalari.push(doldur(C.minecraft, d.yayin.oyunSurumu), doldur(C.yapi, d.yayin.build));
    const surumSatiri = surumParcalari.join(C.ayrac) + (d.launcher === "guncel" ? C.guncel : "");
    const hakkinda = bolum(C.hakkinda, "hakkinda",
      d.launcher !== "guncel" && d.yeniSurum
        ? ayarSatiri(doldur(C.launcherHazir, d.yeniSurum), C.launcherHazirNot, dugmeYap(C.guncelle, "yenile", "guncelle", () => akisBaslat(() => k.launcherGuncelle()), mesgulMu))
        : null,
      oge("p", { sinif: "surum-satiri", metin: surumSatiri }),
      oge("div", { sinif: "dugme-sirasi" },
        dugmeYap(C.site, "dis", "site", () => ac("site")),
        dugmeYap(C.discord, "dis", "discord", () => ac("discord")),
        dugmeYap(C.kayitOl, "dis", "kayit", () => ac("kayit"))));

    return [oyun, ses, bakim, klasorler, hakkinda];
  };

  const cekmeceCiz = () => {
    if (!S.cekmeceAcik) {
      if (cekmece) {
        cekmece.el.remove();
        cekmece = null;
        onbellek.delete("cekmece");
      }
      return;
    }
    const d = S.durum;
    const degerler = [sunucuAcik(d, Date.now()), d.tercihler, d.yayin, d.launcher, d.yeniSurum, d.set, d.oyunAcik, d.secili, d.klasorSecilmeli, d.engel, mesgul(S)];
    if (!cekmece) {
      const kapat = oge("button", { type: "button", sinif: "cubuk__dugme", title: METIN.cekmece.kapat, "aria-label": METIN.cekmece.kapat, "data-odak": "cekmece-kapat" }, ikon("kapat"));
      kapat.addEventListener("click", () => {
        S.cekmeceAcik = false;
        ciz();
        ayarlarDugmesi.focus();
      });
      const govde = oge("div", { sinif: "cekmece__govde" });
      const kutu = oge("aside", { sinif: "cekmece cekmece--giris", role: "dialog", "aria-label": METIN.ayarlar },
        oge("div", { sinif: "cekmece__ust" }, oge("h2", { sinif: "cekmece__baslik", metin: METIN.ayarlar }), kapat), govde);
      kutu.addEventListener("animationend", () => kutu.classList.remove("cekmece--giris"));
      kok.append(kutu);
      cekmece = { el: kutu, govde };
    }
    degistiyse("cekmece", degerler, () => {
      const kaydirma = cekmece.govde.scrollTop;
      const odak = document.activeElement?.closest?.("[data-odak]")?.getAttribute("data-odak");
      const odakIcerde = cekmece.govde.contains(document.activeElement);
      yerlestir(cekmece.govde, ...cekmeceIcerigi());
      if (odakIcerde && odak) cekmece.govde.querySelector(`[data-odak="${odak}"]`)?.focus({ preventScroll: true });
      cekmece.govde.scrollTop = kaydirma;
    });
  };

  // ---- render ----
  let cizimde = false;
  let yenidenCiz = false;
  const otomatikGuncelleme = () => {
    if (S.kendiGuncellemeDenendi) return;
    const d = S.durum;
    if (mesgul(S) || !(d.launcher === "guncellemeVar" || d.launcher === "guncellemeZorunlu") || engelli(S)) return;
    S.kendiGuncellemeDenendi = true;
    akisBaslat(() => k.launcherGuncelle(), { otomatik: true });
  };
  const birKezCiz = () => {
    const d = S.durum;
    el.surum.textContent = doldur(METIN.surum, d.surum);
    sahneCiz();
    iskeleCiz();
    menuCiz();
    cekmeceCiz();
    ayarlarDugmesi.setAttribute("aria-pressed", String(S.cekmeceAcik));
    const kilit = S.kutu?.tur === "guncelleme" || S.kutu?.tur === "bitti";
    for (const b of [el.cubuk, el.sahne, el.haberler, el.iskele, el.bildirimler, cekmece?.el]) if (b) b.inert = kilit;

    if (!S.akisSuruyor && d.launcher === "guncellemeZorunlu" && S.guncellemeHatasi && !S.kutu) {
      guncellemeKutusu(S.guncellemeHatasi);
    } else if (!S.akisSuruyor && d.klasorSecilmeli && !S.kutu && !S.klasorKutusuGosterildi) {
      S.klasorKutusuGosterildi = true;
      klasorKutusu(d.klasorSecilmeli);
    }
    // A folder dialog on screen while a request stands counts as shown for that request.
    if (d.klasorSecilmeli && S.kutu?.tur === "klasor") {
      S.klasorKutusuGosterildi = true;
      S.kutu.istekle = true;
    }
    if (!d.klasorSecilmeli) {
      S.klasorKutusuGosterildi = false;
      // Only a dialog shown for a request of the snapshot goes with that request: one opened
      // for a rejection, before any snapshot carries the request, stays for the player.
      if (S.kutu?.tur === "klasor" && S.kutu.istekle) kutuKapat();
    }
    queueMicrotask(otomatikGuncelleme);
  };
  function ciz() {
    if (cizimde) {
      yenidenCiz = true;
      return;
    }
    cizimde = true;
    try {
      do {
        yenidenCiz = false;
        birKezCiz();
      } while (yenidenCiz);
    } finally {
      cizimde = false;
    }
  }

  // ---- keyboard and mouse ----
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape") return;
    if (S.kutu) {
      if (S.kutu.tur === "ad" || S.kutu.tur === "klasor") kutuKapat();
      return;
    }
    if (S.menuAcik) {
      S.menuAcik = false;
      ciz();
    } else if (S.cekmeceAcik) {
      S.cekmeceAcik = false;
      ciz();
      ayarlarDugmesi.focus();
    }
  });
  document.addEventListener("mousedown", (e) => {
    if (S.menuAcik && !el.oyuncu.contains(e.target)) {
      S.menuAcik = false;
      ciz();
    }
  }, true);

  // ---- build, timers ----
  kok.append(el.cubuk, el.sahne, el.haberler, el.iskele, el.bildirimler);
  gokBaslat(gok, azHareket());
  haberleriCiz();
  ciz();

  setInterval(() => {
    if (document.hidden) return;
    const d = S.durum;
    const aralik = mesgul(S) || ilkBilgiBekleniyor(d) ? HIZLI_YENILEME_MS : YAVAS_YENILEME_MS;
    if (Date.now() - sonYenilemeBasi >= aralik) yenile();
    else if (d.yayin && d.yayin.acilis && !sunucuAcik(d, Date.now())) sahneCiz();
  }, TIK_MS);
  setInterval(() => {
    if (document.hidden || mesgul(S)) return;
    S.ipucuSayaci++;
    sahneCiz();
  }, IPUCU_MS);
  setInterval(() => {
    if (!document.hidden) haberleriAl();
  }, HABER_MS);
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && haberBekliyor) haberleriAl();
  });

  haberleriAl();
  if (S.durum.ayarlarSifirlandi) bildir("uyari", METIN.ayarlarSifirlandi);
}

// Browser behaviour the launcher's window must not have: reload, find, print, developer
// keys, history moves, zoom and file drops.
const HARF_KISAYOLLARI = new Set(["r", "u", "p", "s", "f", "g", "j", "h", "o"]);
const SHIFT_KISAYOLLARI = new Set(["i", "j", "c", "r"]);
const SIMGE_KISAYOLLARI = new Set(["+", "-", "=", "0"]);
const F_TUSLARI = new Set(["F3", "F5", "F7", "F12"]);

function tarayiciTuslariniKapat() {
  window.addEventListener("keydown", (e) => {
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const ctrl = e.ctrlKey || e.metaKey;
    const engelle = F_TUSLARI.has(e.key)
      || (ctrl && SIMGE_KISAYOLLARI.has(e.key))
      || (ctrl && !e.shiftKey && HARF_KISAYOLLARI.has(k))
      || (ctrl && e.shiftKey && SHIFT_KISAYOLLARI.has(k))
      || (e.altKey && (e.key === "ArrowLeft" || e.key === "ArrowRight"));
    if (engelle) e.preventDefault();
  }, true);
  window.addEventListener("wheel", (e) => {
    if (e.ctrlKey) e.preventDefault();
  }, { capture: true, passive: false });
  for (const tur of ["contextmenu", "dragover", "drop"]) window.addEventListener(tur, (e) => e.preventDefault(), true);
}

// ---- giris.js
// Entry of the page script.


tarayiciTuslariniKapat();
basla();

// For the page tests, which import this same module instance: the element factory, the
// text filler and the sky's canvas size.
export { oge, doldur, gokBoyutu };
