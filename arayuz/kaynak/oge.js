// The one way the page makes elements. Text always goes in as text nodes; an
// attribute outside the list stops with an error, so no handler, inline style or
// link can slip in through a name.

import { METIN, doldur } from "./metinler.js";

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
export function oge(etiket, nitelikler = {}, ...cocuklar) {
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

export function ikon(ad) {
  return oge("span", { sinif: `ikon ikon--${ad}`, "aria-hidden": "true" });
}

// A button of an optional icon and a text.
export function dugme(sinif, metin, ikonAdi, nitelikler = {}) {
  return oge("button", { type: "button", sinif, ...nitelikler }, ikonAdi ? ikon(ikonAdi) : null, metin);
}

// Replaces the children of `el`, with the factory's rules for children.
export function yerlestir(el, ...cocuklar) {
  el.replaceChildren();
  cocukEkle(el, cocuklar);
  return el;
}
