// Joins the page's source modules (kaynak/) into the one shipped script, arayuz.js.
// The modules share one scope there: their imports of each other are dropped and
// their exports become plain declarations. `node araclar/birlestir.mjs` writes the
// file; `--denetle` only checks that the committed file is up to date.

import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const KOK = join(dirname(fileURLToPath(import.meta.url)), "..");
// dependencies first
export const MODULLER = ["metinler", "bicim", "oge", "gok", "kosullar", "tablolar", "sayfa", "giris"];

const ICE_AKTARMA = /^import\s[^;]*?from\s+"\.\/[a-z]+\.js";\n/gm;
const DISA_AKTARMA = /^export (?=(?:async )?function |const |let |class )/gm;

export function birlestir() {
  const parcalar = ["// Generated from kaynak/ by araclar/birlestir.mjs: edit the modules there.\n"];
  for (const ad of MODULLER) {
    const metin = readFileSync(join(KOK, "kaynak", `${ad}.js`), "utf8");
    parcalar.push(`\n// ---- ${ad}.js\n`, metin.replace(ICE_AKTARMA, "").replace(DISA_AKTARMA, ""));
  }
  return parcalar.join("");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const hedef = join(KOK, "arayuz.js");
  const yeni = birlestir();
  if (process.argv.includes("--denetle")) {
    if (readFileSync(hedef, "utf8") !== yeni) {
      console.error("arayuz.js is out of date: run node araclar/birlestir.mjs");
      process.exit(1);
    }
  } else {
    writeFileSync(hedef, yeni);
  }
}
