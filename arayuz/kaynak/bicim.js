// Turkish number and date forms, and the progress figures of the footer.

import { METIN, doldur } from "./metinler.js";

const BAYT_MB = 1048576;
const MB_GB = 1024;
const YUZDE_ASAMALARI = new Set(["dosyalar", "launcherGuncellemesi"]);

const sayiBicimi = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 0 });
const gbBicimi = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 2 });
const haberTarihBicimi = new Intl.DateTimeFormat("tr-TR", { day: "numeric", month: "long", year: "numeric", timeZone: "UTC" });
const acilisBicimi = new Intl.DateTimeFormat("tr-TR", {
  day: "numeric", month: "long", year: "numeric", hour: "2-digit", minute: "2-digit",
});

export function sayi(n) {
  return sayiBicimi.format(n);
}

export function mb(bayt) {
  return sayi(Math.round(bayt / BAYT_MB));
}

export function gb(megabayt) {
  return doldur(METIN.gb, gbBicimi.format(megabayt / MB_GB));
}

// "YYYY-MM-DD" of a news item, as "2 Ocak 2026"; anything else gives "".
export function haberTarihi(metin) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(metin ?? "");
  if (!m) return "";
  const [y, a, g] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const t = new Date(Date.UTC(y, a - 1, g));
  if (t.getUTCFullYear() !== y || t.getUTCMonth() !== a - 1 || t.getUTCDate() !== g) return "";
  return haberTarihBicimi.format(t);
}

// The opening moment in the back end's strict form "YYYY-MM-DDTHH:MM:SSZ", as ms since
// 1970; NaN for anything else.
export function acilisZamani(metin) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$/.exec(typeof metin === "string" ? metin : "");
  if (!m) return NaN;
  const p = m.slice(1).map(Number);
  const ms = Date.UTC(p[0], p[1] - 1, p[2], p[3], p[4], p[5]);
  const t = new Date(ms);
  if (t.getUTCFullYear() !== p[0] || t.getUTCMonth() !== p[1] - 1 || t.getUTCDate() !== p[2]
      || t.getUTCHours() !== p[3] || t.getUTCMinutes() !== p[4] || t.getUTCSeconds() !== p[5]) return NaN;
  return ms;
}

export function acilisMetni(metin) {
  const ms = acilisZamani(metin);
  return Number.isNaN(ms) ? metin : acilisBicimi.format(new Date(ms));
}

// Seconds left until the opening, split for the four boxes; an unreadable time has finished.
export function geriSayim(acilis, simdiMs) {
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
export function yuzde(ilerleme) {
  if (!ilerleme || !YUZDE_ASAMALARI.has(ilerleme.asama) || !(ilerleme.toplam > 0)) return null;
  return Math.min(100, Math.max(0, Math.floor((ilerleme.tamamlanan / ilerleme.toplam) * 100)));
}

export function asamaEtiketi(asama) {
  return METIN.asamaEtiketi[asama] ?? "";
}

export function ilerlemeMetni(ilerleme) {
  if (yuzde(ilerleme) !== null) return doldur(METIN.mbIlerleme, mb(ilerleme.tamamlanan), mb(ilerleme.toplam));
  return doldur(METIN.ucNokta, asamaEtiketi(ilerleme?.asama));
}
