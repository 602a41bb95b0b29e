// What the scene, the mascot and the footer say for a snapshot: first matching row wins,
// rows in the order the screens are designed in.

import { METIN, doldur } from "./metinler.js";
import { acilisMetni, asamaEtiketi, geriSayim, ilerlemeMetni, sayi, yuzde } from "./bicim.js";
import { adKullanimda, mesgul, simdiGuncelleniyor, sunucuAcik } from "./kosullar.js";

export function oyunlarMetni(d) {
  return d.oyunSayisi > 1 ? doldur(METIN.oyunlarAcik, sayi(d.oyunSayisi)) : METIN.oyunAcik;
}

// Scene: status pill, title and subtitle.
export function sahneModeli(S, simdiMs) {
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
export function ipuclari(d) {
  const I = METIN.ipucu;
  return [I.sifre, d.set ? I.set : null, d.yayin?.kullaniciModlari ? I.modlar : null, d.yayin?.sesliSohbet ? I.ses : null, I.onar]
    .filter(Boolean);
}

// The speech bubble: its text, whether it takes the warning colour, whether the mascot hops fast.
export function balonModeli(S) {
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
export function durumModeli(S, simdiMs) {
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
