// The page's files as the launcher serves them: every asset under
// "/assets/<name>-<hash8>.<ext>", references rewritten to those names, "/index.html" as it is.
//
// Until the frame's build step provides this tree, it is made here from the source folder;
// the frame's two scripts come from yedek/ while the source folder has none of its own.

import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const KAYNAK = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const YEDEK = join(dirname(fileURLToPath(import.meta.url)), "yedek");

export const TURLER = {
  html: "text/html; charset=utf-8",
  js: "text/javascript; charset=utf-8",
  css: "text/css; charset=utf-8",
  svg: "image/svg+xml",
  png: "image/png",
  woff2: "font/woff2",
};
const METIN_TURLERI = new Set(["html", "js", "css", "svg"]);

export function varlikListesi() {
  return readFileSync(join(KAYNAK, "varliklar.txt"), "utf8").split("\n").map((s) => s.trim()).filter((s) => s && !s.startsWith("#"));
}

export function kaynakYolu(ad) {
  const yol = join(KAYNAK, ad);
  if (!existsSync(yol) && (ad === "kanal.js" || ad === "pencere.js")) return join(YEDEK, ad);
  return yol;
}

const uzanti = (ad) => ad.slice(ad.lastIndexOf(".") + 1);
const atifKalibi = /\/assets\/([a-z0-9-]+\.[a-z0-9]+)/g;

// Map of served path -> {govde: Buffer, tur}; throws on a reference to a file not in the list.
export function agacKur() {
  const adlar = varlikListesi();
  const icerik = new Map(adlar.map((ad) => [ad, readFileSync(kaynakYolu(ad))]));
  const atiflar = new Map();
  for (const ad of adlar) {
    const ref = new Set();
    if (METIN_TURLERI.has(uzanti(ad))) {
      for (const m of icerik.get(ad).toString("utf8").matchAll(atifKalibi)) {
        if (!icerik.has(m[1])) throw new Error(`${ad}: unknown asset ${m[1]}`);
        ref.add(m[1]);
      }
    }
    atiflar.set(ad, ref);
  }
  const hashli = new Map(); // name -> served path
  const agac = new Map();
  let kalan = adlar.slice();
  while (kalan.length) {
    const hazir = kalan.filter((ad) => [...atiflar.get(ad)].every((r) => hashli.has(r)));
    if (!hazir.length) throw new Error(`reference cycle among ${kalan.join(", ")}`);
    for (const ad of hazir) {
      let govde = icerik.get(ad);
      if (atiflar.get(ad).size) {
        govde = Buffer.from(govde.toString("utf8").replace(atifKalibi, (_, r) => hashli.get(r)), "utf8");
      }
      let yol;
      if (ad === "index.html") {
        yol = "/index.html";
      } else {
        const ozet = createHash("sha256").update(govde).digest("hex").slice(0, 8);
        const nokta = ad.lastIndexOf(".");
        yol = `/assets/${ad.slice(0, nokta)}-${ozet}${ad.slice(nokta)}`;
      }
      hashli.set(ad, yol);
      agac.set(yol, { govde, tur: TURLER[uzanti(ad)], ad });
    }
    kalan = kalan.filter((ad) => !hazir.includes(ad));
  }
  return agac;
}
