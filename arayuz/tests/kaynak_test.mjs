// Checks on the shipped files themselves, without a browser.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { birlestir, KOK } from "../araclar/birlestir.mjs";
import { IKON_PAKETI, IKONLAR, YAZI_TIPLERI, ikon_kaynagi, yazi_tipi_kaynagi } from "../araclar/paketler.mjs";
import { doldur } from "../kaynak/metinler.js";
import { agacKur, varlikListesi } from "./destek/agac.mjs";

const oku = (ad) => readFileSync(join(KOK, ad));

test("the page's scripts use no string-to-markup or string-to-code sink", () => {
  const yasak = [/\binnerHTML\b/, /\bouterHTML\b/, /\binsertAdjacentHTML\b/, /\bdocument\.write(ln)?\b/, /\beval\s*\(/, /\bnew\s+Function\b/];
  const dosyalar = [
    ...varlikListesi().filter((d) => /\.(js|html)$/.test(d)).map((d) => join(KOK, d)),
    ...readdirSync(join(KOK, "kaynak")).map((d) => join(KOK, "kaynak", d)),
  ];
  for (const d of dosyalar) {
    const metin = readFileSync(d, "utf8");
    for (const kalip of yasak) assert.doesNotMatch(metin, kalip, `${d} uses ${kalip}`);
  }
});

test("the shipped script is the join of the current modules", () => {
  assert.equal(oku("arayuz.js").toString("utf8"), birlestir(), "run node araclar/birlestir.mjs");
});

test("fonts and icons are unchanged copies of their npm packages, which the lockfile pins", () => {
  const kilit = JSON.parse(oku("package-lock.json"));
  for (const y of YAZI_TIPLERI) {
    assert.deepEqual(oku(y.dosya), oku(yazi_tipi_kaynagi(y)), y.dosya);
    assert.equal(kilit.packages[`node_modules/${y.paket}`].version, y.surum);
    assert.equal(kilit.packages[`node_modules/${y.paket}`].license, y.lisans);
  }
  assert.equal(Object.keys(IKONLAR).length, 20);
  for (const ad of Object.keys(IKONLAR)) assert.deepEqual(oku(`${ad}.svg`), oku(ikon_kaynagi(ad)), `${ad}.svg`);
  assert.equal(kilit.packages["node_modules/pixelarticons"].version, IKON_PAKETI.surum);
  assert.equal(kilit.packages["node_modules/pixelarticons"].license, IKON_PAKETI.lisans);
  const lisanslar = oku("LISANSLAR.md").toString("utf8");
  for (const satir of [...YAZI_TIPLERI.map((y) => y.dosya), ...Object.keys(IKONLAR).map((a) => `${a}.svg`)]) assert.match(lisanslar, new RegExp(satir.replace(".", "\\.")));
});

test("the images are what their pixel-map script writes", () => {
  const gecici = mkdtempSync(join(tmpdir(), "resimler-"));
  try {
    execFileSync("python3", [join(KOK, "araclar", "resimler.py"), gecici]);
    for (const ad of ["sahne.png", "logo.png", "simge.png", "maskot.png", "kar-ust.png", "uygulama-simgesi-128.png"]) {
      assert.deepEqual(readFileSync(join(gecici, ad)), oku(ad), ad);
    }
  } finally {
    rmSync(gecici, { recursive: true, force: true });
  }
});

test("the served tree holds the 34 listed files, every reference resolving to a hashed name", () => {
  const adlar = varlikListesi();
  assert.equal(adlar.length, 34);
  const agac = agacKur();
  assert.deepEqual([...agac.values()].map((d) => d.ad).sort(), [...adlar].sort());
  for (const [yol, dosya] of agac) {
    if (yol !== "/index.html") assert.match(yol, /^\/assets\/[a-z0-9-]+-[0-9a-f]{8}\.(js|css|woff2|png|svg)$/);
    if (/(html|javascript|css)/.test(dosya.tur)) {
      for (const m of dosya.govde.toString("utf8").matchAll(/\/assets\/[A-Za-z0-9._-]+/g)) assert.ok(agac.has(m[0]), `${yol} refers to ${m[0]}`);
    }
  }
});

test("the filler inserts each value verbatim, replacement patterns and braces included", () => {
  const tablo = [
    ["{} adını listeden kaldır", ["a$&b"], "a$&b adını listeden kaldır"],
    ["{} adını listeden kaldır", ["$'x$`"], "$'x$` adını listeden kaldır"],
    ["{} / {}", ["{}", "2"], "{} / 2"],
    ["Launcher {}", ["$$1"], "Launcher $$1"],
  ];
  for (const [kalip, degerler, beklenen] of tablo) assert.equal(doldur(kalip, ...degerler), beklenen);
});
