// The page's files as the launcher serves them: the tree the window's build step writes
// (index.html and assets/<name>-<hash8>.<ext>, references rewritten), read from
// $TARVOSEN_SAYFA_AGACI (CTest sets it), by default the debug preset's build folder.

import { existsSync, readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const KAYNAK = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const AGAC = process.env.TARVOSEN_SAYFA_AGACI || join(KAYNAK, "..", "build", "debug", "arayuz-agaci");

export const TURLER = {
  html: "text/html; charset=utf-8",
  js: "text/javascript; charset=utf-8",
  css: "text/css; charset=utf-8",
  svg: "image/svg+xml",
  png: "image/png",
  woff2: "font/woff2",
};

export function varlikListesi() {
  return readFileSync(join(KAYNAK, "varliklar.txt"), "utf8").split("\n").map((s) => s.trim()).filter((s) => s && !s.startsWith("#"));
}

const uzanti = (ad) => ad.slice(ad.lastIndexOf(".") + 1);

// Map of served path -> {govde: Buffer, tur, ad (the source name)}.
export function agacKur() {
  if (!existsSync(join(AGAC, "index.html"))) {
    throw new Error(`no page tree at ${AGAC}: build it with cmake --build --preset debug --target tarvosen_arayuz_agaci`);
  }
  const agac = new Map([["/index.html", { govde: readFileSync(join(AGAC, "index.html")), tur: TURLER.html, ad: "index.html" }]]);
  for (const dosya of readdirSync(join(AGAC, "assets"))) {
    agac.set(`/assets/${dosya}`, {
      govde: readFileSync(join(AGAC, "assets", dosya)),
      tur: TURLER[uzanti(dosya)],
      ad: dosya.replace(/-[0-9a-f]{8}(\.[a-z0-9]+)$/, "$1"),
    });
  }
  return agac;
}
