// The fonts and icons the page ships, each with the npm package it comes from.
// `node araclar/paketler.mjs` copies them from node_modules into arayuz/; a test checks
// that the committed copies still equal the package files.

export const YAZI_TIPLERI = [
  { dosya: "onest-latin-wght-normal.woff2", paket: "@fontsource-variable/onest", surum: "5.3.1", lisans: "OFL-1.1" },
  { dosya: "onest-latin-ext-wght-normal.woff2", paket: "@fontsource-variable/onest", surum: "5.3.1", lisans: "OFL-1.1" },
  { dosya: "pixelify-sans-latin-wght-normal.woff2", paket: "@fontsource-variable/pixelify-sans", surum: "5.3.0", lisans: "OFL-1.1" },
  { dosya: "pixelify-sans-latin-ext-wght-normal.woff2", paket: "@fontsource-variable/pixelify-sans", surum: "5.3.0", lisans: "OFL-1.1" },
];

// our icon name -> the pixelarticons file it is copied from
export const IKONLAR = {
  arti: "plus", ayarlar: "settings-cog", baglan: "link", bellek: "memory-stick", bilgi: "info-box",
  cop: "trash", dis: "external-link", ekran: "monitor", kapat: "close", klasor: "folder",
  kucult: "minus", ok: "chevron-up", onar: "tools", onay: "check", oyuncu: "user",
  pencere: "window-frame", ses: "volume-3", simsek: "zap", uyari: "warning-diamond", yenile: "reload",
};
export const IKON_PAKETI = { paket: "pixelarticons", surum: "2.4.1", lisans: "MIT" };

export function yazi_tipi_kaynagi(y) {
  return `node_modules/${y.paket}/files/${y.dosya}`;
}
export function ikon_kaynagi(ad) {
  return `node_modules/pixelarticons/svg/${IKONLAR[ad]}.svg`;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { copyFileSync } = await import("node:fs");
  const { dirname, join } = await import("node:path");
  const kok = join(dirname(process.argv[1]), "..");
  for (const y of YAZI_TIPLERI) copyFileSync(join(kok, yazi_tipi_kaynagi(y)), join(kok, y.dosya));
  for (const ad of Object.keys(IKONLAR)) copyFileSync(join(kok, ikon_kaynagi(ad)), join(kok, `${ad}.svg`));
}
