// The page: start-up, the snapshot it keeps current, the command queue, the flows, and
// every screen, dialog and pop-up drawn from the last snapshot.

import { METIN, doldur } from "./metinler.js";
import { oge, ikon, dugme, yerlestir } from "./oge.js";
import { gokBaslat } from "./gok.js";
import { gb, haberTarihi, yuzde } from "./bicim.js";
import {
  AD_KALIBI, adKullanimda, engelli, ilkBilgiBekleniyor, mesgul, normallestir, sunucuAcik,
} from "./kosullar.js";
import { balonModeli, durumModeli, sahneModeli } from "./tablolar.js";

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

export async function basla() {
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

export function tarayiciTuslariniKapat() {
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
