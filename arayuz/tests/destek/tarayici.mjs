// Browser harness of the page tests: Debian's chromium driven by playwright-core, the
// embedded tree served with the launcher's content policy, and a fake back end behind the
// same script-message channel the frame offers.

import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { agacKur } from "./agac.mjs";

const BURASI = dirname(fileURLToPath(import.meta.url));
export const ORNEKLER = join(BURASI, "..", "ornekler");
const KOKEN = "https://tarvosen.test";
export const GENISLIK = 1120;
export const YUKSEKLIK = 660;

// The launcher's policy, plus the test-only Trusted Types rule that makes every string
// sink (innerHTML and the like) throw.
export const POLITIKA = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self'",
  "img-src 'self'",
  "font-src 'self'",
  "connect-src 'none'",
  "object-src 'none'",
  "base-uri 'none'",
  "frame-ancestors 'none'",
  "form-action 'none'",
  "require-trusted-types-for 'script'",
].join("; ");

export const EKRAN_DIZINI = process.env.TARVOSEN_EKRAN_DIZINI ?? join(BURASI, "..", "..", "..", "build", "arayuz-ekran");

export function ornek(ad) {
  return JSON.parse(readFileSync(join(ORNEKLER, `${ad}.json`), "utf8"));
}

let tarayiciSozu = null;
export function tarayici() {
  tarayiciSozu ??= chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--disable-gpu", "--font-render-hinting=none"],
  });
  return tarayiciSozu;
}
export async function tarayiciKapat() {
  if (tarayiciSozu) await (await tarayiciSozu).close();
  tarayiciSozu = null;
}

// A rejection of the fake back end: thrown by a handler, it becomes {ok: false, hata}.
export class Red {
  constructor(hata) {
    this.hata = hata;
  }
}

const kopya = (x) => (x === undefined ? null : structuredClone(x));

// The fake back end. Handlers see the arguments, the back end and the call (with the page's
// time of it); their answer is worked out when the call arrives and delivered at once, or
// when a hold on that command is let go.
export class Arka {
  constructor(durum) {
    this.durum = kopya(durum);
    this.cagrilar = [];
    this.isleyiciler = new Map();
    this.tutmalar = new Map();
    this.isleniyor = 0;
    this.varsayilanlar();
  }

  varsayilanlar() {
    const d = () => kopya(this.durum);
    const y = (k, f) => this.isleyiciler.set(k, f);
    y("baslangic", d);
    y("durum", d);
    y("akis", () => []);
    y("profil_ekle", ({ ad }) => {
      this.durum.profiller.push(ad);
      this.durum.secili = ad;
      return d();
    });
    y("profil_sec", ({ ad }) => {
      this.durum.secili = ad;
      return d();
    });
    y("profil_sil", ({ ad }) => {
      this.durum.profiller = this.durum.profiller.filter((p) => p !== ad);
      if (this.durum.secili === ad) this.durum.secili = this.durum.profiller[0] ?? null;
      return d();
    });
    y("ayar_kaydet", ({ ayarlar }) => {
      this.durum.tercihler = { bellekMb: null, ...ayarlar };
      return d();
    });
    y("set_sec", ({ set, maks }) => {
      this.durum.set = { secili: set, maks, ozel: false };
      return d();
    });
    y("klasor_sec", () => {
      this.durum.klasorSecilmeli = null;
      return d();
    });
    y("oyna", () => ({ sonuc: "baslatildi", uyarilar: [] }));
    y("onar", () => ({ sonuc: "onarildi", uyarilar: [] }));
    y("launcher_guncelle", () => ({ sonuc: "guncel" }));
    for (const k of ["ac", "haber_ac", "plugin:window|minimize", "plugin:window|close", "plugin:window|start_dragging"]) y(k, () => null);
  }

  yanit(komut, isleyici) {
    this.isleyiciler.set(komut, isleyici);
  }

  reddet(komut, hata) {
    this.isleyiciler.set(komut, () => {
      throw new Red(hata);
    });
  }

  // Holds the next call of `komut`: `geldi` resolves when it arrives, `birak()` delivers.
  tut(komut) {
    let geldi;
    let birak;
    const t = {
      geldi: new Promise((r) => (geldi = r)),
      birakildi: new Promise((r) => (birak = r)),
    };
    t.birak = () => birak();
    t._geldi = geldi;
    if (!this.tutmalar.has(komut)) this.tutmalar.set(komut, []);
    this.tutmalar.get(komut).push(t);
    return t;
  }

  sayi(komut) {
    return this.cagrilar.filter((c) => c.komut === komut).length;
  }

  son(komut) {
    return this.cagrilar.filter((c) => c.komut === komut).at(-1);
  }

  async isle(metin, zaman) {
    const { komut, argumanlar } = JSON.parse(metin);
    const cagri = { komut, argumanlar, zaman };
    this.cagrilar.push(cagri);
    this.isleniyor++;
    let sonuc;
    try {
      const isleyici = this.isleyiciler.get(komut);
      if (!isleyici) {
        sonuc = { ok: false, hata: `unknown command ${komut}` };
      } else {
        try {
          sonuc = { ok: true, deger: kopya(await isleyici(argumanlar, this, cagri)) };
        } catch (e) {
          if (!(e instanceof Red)) throw e;
          sonuc = { ok: false, hata: e.hata };
        }
      }
      const tutma = this.tutmalar.get(komut)?.shift();
      if (tutma) {
        cagri.tutuldu = true;
        this.isleniyor--;
        tutma._geldi(cagri);
        await tutma.birakildi;
        this.isleniyor++;
        cagri.tutuldu = false;
      }
      return sonuc;
    } finally {
      this.isleniyor--;
    }
  }
}

function ilkBetik({ kanalYok }) {
  window.__ihlaller = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__ihlaller.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  let gizli = false;
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => gizli });
  Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get: () => (gizli ? "hidden" : "visible") });
  window.__gorunurlukAyarla = (g) => {
    gizli = g;
    document.dispatchEvent(new Event("visibilitychange"));
  };
  if (!kanalYok) {
    window.webkit = {
      messageHandlers: {
        tarvosen: { postMessage: (mesaj) => window.__tarvosenArka(mesaj, Date.now()) },
      },
    };
  }
}

// Opens the page. Options: durum (the snapshot the fake back end starts from), saat (a
// time to install the fake clock at), azHareket, kanalYok, olcek (device scale factor),
// hazirla (arka => void, before the page loads), bekleme (wait for the main screen).
export async function sayfaAc(secenekler = {}) {
  const { durum = ornek("hazir-acik"), saat = null, azHareket = false, kanalYok = false, olcek = 1, hazirla = null } = secenekler;
  const agac = agacKur();
  const b = await tarayici();
  const baglam = await b.newContext({
    viewport: { width: GENISLIK, height: YUKSEKLIK },
    deviceScaleFactor: olcek,
    reducedMotion: azHareket ? "reduce" : "no-preference",
    locale: "tr-TR",
    timezoneId: "Europe/Istanbul",
  });
  const page = await baglam.newPage();
  const arka = new Arka(durum);
  const hatalar = [];
  const istekler = [];
  page.on("console", (m) => {
    if (m.type() === "error") hatalar.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => hatalar.push(`pageerror: ${e.message}`));
  await page.route(`${KOKEN}/**`, (route) => {
    const yol = new URL(route.request().url()).pathname;
    istekler.push(yol);
    const dosya = agac.get(yol);
    if (!dosya) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({
      status: 200,
      body: dosya.govde,
      headers: { "content-type": dosya.tur, "content-security-policy": POLITIKA },
    });
  });
  await page.exposeFunction("__tarvosenArka", (mesaj, zaman) => arka.isle(mesaj, zaman));
  await page.addInitScript(ilkBetik, { kanalYok });
  if (saat !== null) {
    await page.clock.install({ time: saat });
    await page.clock.pauseAt(saat);
  }
  if (hazirla) hazirla(arka);

  const s = {
    page,
    arka,
    istekler,
    agac,
    // Lets the page and the fake back end settle: no answer is on its way any more.
    async sakin() {
      let bos = 0;
      for (let i = 0; i < 200 && bos < 3; i++) {
        await page.evaluate(() => 0);
        bos = arka.isleniyor === 0 ? bos + 1 : 0;
      }
    },
    // Moves the fake clock on in small steps, letting answers arrive between them.
    async zaman(ms, adim = 50) {
      for (let kalan = ms; kalan > 0; kalan -= adim) {
        await page.clock.runFor(Math.min(adim, kalan));
        await s.sakin();
      }
    },
    async gorunurluk(gorunur) {
      await page.evaluate((g) => window.__gorunurlukAyarla(!g), gorunur);
    },
    // Waits (real time) until `kosul` holds in Node.
    async bekleKi(kosul, aciklama = "condition", sure = 5000) {
      const son = Date.now() + sure;
      for (;;) {
        if (await kosul()) return;
        if (Date.now() > son) throw new Error(`timed out waiting for ${aciklama}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    },
    async anaEkran() {
      if (saat !== null) {
        for (let i = 0; i < 200; i++) {
          if (await page.locator(".iskele").count()) break;
          await s.zaman(50);
        }
        await s.zaman(450); // the start screen fades and goes
      }
      await page.locator(".iskele").waitFor({ state: "attached", timeout: 5000 });
      if (saat === null) await page.locator(".acilis").waitFor({ state: "detached", timeout: 5000 });
    },
    metin: (secici) => page.locator(secici).first().innerText(),
    async ekran(ad) {
      mkdirSync(EKRAN_DIZINI, { recursive: true });
      await page.screenshot({ path: join(EKRAN_DIZINI, `${ad}.png`), animations: "disabled" });
    },
    async ihlaller() {
      const sayfadan = await page.evaluate(() => window.__ihlaller).catch(() => []);
      return [...hatalar, ...sayfadan.map((v) => `policy: ${v}`)];
    },
    async kapat() {
      const v = await s.ihlaller();
      await baglam.close();
      assert.deepEqual(v, [], "no policy violation and no console error");
    },
  };
  await page.goto(`${KOKEN}/index.html`);
  return s;
}

// Runs `govde` on a fresh page and checks, whatever happened, that the page logged no
// error and broke no policy.
export async function sayfaIle(secenekler, govde) {
  const s = await sayfaAc(secenekler);
  try {
    await govde(s);
  } catch (e) {
    await baglamKapatSessiz(s);
    throw e;
  }
  await s.kapat();
}

async function baglamKapatSessiz(s) {
  try {
    await s.page.context().close();
  } catch {
    // already closed
  }
}
