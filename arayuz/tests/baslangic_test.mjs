// Start-up: the wait for the first release information, failures on the start screen, and
// what the main screen does by itself once it exists.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { ornek, Red, sayfaIle, tarayiciKapat } from "./destek/tarayici.mjs";

after(tarayiciKapat);

const SAAT = new Date("2026-06-01T12:00:00Z");

async function baslangicGeldi(s) {
  await s.bekleKi(() => s.arka.sayi("baslangic") > 0, "baslangic");
  await s.sakin();
}
const anaVar = (s) => s.page.locator(".iskele").count().then((n) => n > 0);
const acilisVar = (s) => s.page.locator(".acilis").count().then((n) => n > 0);

test("release information after 1 s ends the start screen after about 1 s", async () => {
  await sayfaIle({ saat: SAAT, durum: ornek("ilk-denetimden-once") }, async (s) => {
    await baslangicGeldi(s);
    await s.zaman(900);
    assert.equal(await anaVar(s), false);
    s.arka.durum = ornek("hazir-acik");
    await s.zaman(300);
    assert.equal(await anaVar(s), true);
    assert.equal(await acilisVar(s), true, "fading");
    await s.zaman(400);
    assert.equal(await acilisVar(s), false, "removed 400 ms later");
    const araliklar = s.arka.cagrilar.filter((c) => c.komut === "durum").map((c) => c.zaman - SAAT.getTime());
    assert.deepEqual(araliklar.slice(0, 3), [150, 300, 450]);
  });
});

test("without release information the main screen comes at 2.5 s and polls every 400 ms until it arrives", async () => {
  await sayfaIle({ saat: SAAT, durum: ornek("ilk-denetimden-once") }, async (s) => {
    await baslangicGeldi(s);
    await s.zaman(2300);
    assert.equal(await anaVar(s), false);
    await s.zaman(400);
    assert.equal(await anaVar(s), true);
    let once = s.arka.sayi("durum");
    await s.zaman(4000);
    assert.equal(s.arka.sayi("durum") - once, 10, "400 ms while the first information is awaited");
    s.arka.durum = ornek("denetim-basarisiz");
    await s.zaman(400);
    once = s.arka.sayi("durum");
    await s.zaman(4000);
    assert.equal(s.arka.sayi("durum") - once, 2, "2000 ms once a failed check is known");
    assert.equal(await s.metin(".sahne__baslik"), "Bağlanılamadı");
  });
});

test("a folder request at start opens the folder dialog once; Sonra keeps it closed for that request", async () => {
  await sayfaIle({ saat: SAAT, durum: ornek("klasor-secilmeli") }, async (s) => {
    await s.anaEkran();
    const kutu = s.page.locator('[data-kutu="klasor"]');
    assert.equal(await kutu.count(), 1);
    assert.match(await kutu.innerText(), /Oyun klasörüne erişilemiyor/);
    await s.page.getByRole("button", { name: "Sonra" }).click();
    await s.zaman(6000);
    assert.equal(await kutu.count(), 0, "not reopened by the polls");
    // a new request after the old one was cleared opens it again
    s.arka.durum.klasorSecilmeli = null;
    await s.zaman(2000);
    s.arka.durum.klasorSecilmeli = "Yeni klasör gerekiyor.";
    await s.zaman(2000);
    assert.equal(await kutu.count(), 1);
  });
});

test("a rejected start-up shows its message and retries without limit", async () => {
  const tablo = [
    [{ tur: "diger", ileti: "Gömülü imza anahtarları geçersiz: x" }, "Gömülü imza anahtarları geçersiz: x"],
    ["invalid args `x` for command `baslangic`: y", "invalid args `x` for command `baslangic`: y"],
    [42, "Beklenmeyen bir hata oluştu."],
    [{ ileti: "tur yok" }, "Beklenmeyen bir hata oluştu."],
    [null, "Beklenmeyen bir hata oluştu."],
  ];
  for (const [hata, beklenen] of tablo) {
    await sayfaIle({ hazirla: (a) => a.reddet("baslangic", hata) }, async (s) => {
      const metin = s.page.locator(".acilis__metin");
      const tekrar = s.page.getByRole("button", { name: "Yeniden dene" });
      await tekrar.waitFor();
      assert.equal(await metin.innerText(), beklenen);
      for (let i = 2; i <= 4; i++) {
        await tekrar.click();
        await s.bekleKi(() => s.arka.sayi("baslangic") === i, `attempt ${i}`);
        await tekrar.waitFor();
        assert.equal(await tekrar.count(), 1, "one retry button");
      }
      s.arka.yanit("baslangic", () => ornek("hazir-acik"));
      await tekrar.click();
      await s.anaEkran();
    });
  }
});

test("a missing command channel gives the same failure screen", async () => {
  await sayfaIle({ kanalYok: true }, async (s) => {
    await s.page.getByRole("button", { name: "Yeniden dene" }).waitFor();
    assert.equal(await s.metin(".acilis__metin"), "Beklenmeyen bir hata oluştu.");
    await s.ekran("acilis-hata");
  });
});

test("unusable settings give their warning toast once the main screen exists", async () => {
  const durum = { ...ornek("hazir-acik"), ayarlarSifirlandi: true, profiller: [], secili: null };
  await sayfaIle({ durum }, async (s) => {
    await s.anaEkran();
    const b = s.page.locator(".bildirim--uyari");
    await b.waitFor();
    assert.equal(await b.innerText(), "Ayar dosyası okunamadığı için ayarların varsayılana döndü. Oyuncu adını yeniden ekleyebilirsin.");
  });
});

test("the start screen while waiting", async () => {
  await sayfaIle({ hazirla: (a) => a.tut("baslangic") }, async (s) => {
    await s.page.locator(".acilis__metin").waitFor();
    await s.page.evaluate(() => document.fonts.ready);
    assert.equal(await s.metin(".acilis__metin"), "Hazırlanıyor…");
    await s.ekran("acilis");
  });
});

test("news at start: a rejection keeps the empty list", async () => {
  await sayfaIle({ hazirla: (a) => a.reddet("akis", new Red("x").hata) }, async (s) => {
    await s.anaEkran();
    await s.bekleKi(() => s.arka.sayi("akis") === 1, "akis");
    await s.sakin();
    assert.equal(await s.metin(".haber--bos"), "Şimdilik yeni haber yok. Duyurular burada görünecek.");
  });
});
