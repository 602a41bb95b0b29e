// Conditions every screen reads, worked out from the page state and its last snapshot.

import { METIN } from "./metinler.js";
import { acilisZamani } from "./bicim.js";

export const AD_KALIBI = /^[A-Za-z0-9_]{3,16}$/;

// A rejection as the page uses it: {tur, ileti}.
export function normallestir(hata) {
  if (hata && typeof hata === "object" && "tur" in hata && "ileti" in hata) return hata;
  if (typeof hata === "string") return { tur: "diger", ileti: hata };
  return { tur: "diger", ileti: METIN.beklenmeyenHata };
}

export function mesgul(S) {
  return S.akisSuruyor || S.durum.ilerleme?.asama !== "bos";
}

export function engelli(S) {
  const d = S.durum;
  return Boolean(d.engel || d.klasorSecilmeli || S.kutu || S.cekmeceAcik || S.menuAcik);
}

export function simdiGuncelleniyor(S) {
  return S.durum.launcher === "guncellemeZorunlu" && !S.guncellemeHatasi
    && (S.akisSuruyor || (!S.kendiGuncellemeDenendi && !engelli(S)));
}

export function adKullanimda(S) {
  const d = S.durum;
  if (!d.oyunAcik || !d.secili) return false;
  const ad = d.secili.toLowerCase();
  return (d.acikAdlar ?? []).some((a) => a.toLowerCase() === ad);
}

export function sunucuAcik(d, simdiMs) {
  const y = d.yayin;
  if (!y || !y.adresVar) return false;
  if (y.acilis === null || y.acilis === undefined) return true;
  const ms = acilisZamani(y.acilis);
  return !Number.isNaN(ms) && ms <= simdiMs;
}

// The first release information is still awaited: poll fast.
export function ilkBilgiBekleniyor(d) {
  return !d.yayin && !d.yayinHatasi && d.launcher !== "guncellemeZorunlu";
}
