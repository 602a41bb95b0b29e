// Polling, the command queue with its keys, the arguments built when a queued call starts,
// and the routing of rejections.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { ornek, sayfaIle, tarayiciKapat } from "./destek/tarayici.mjs";

after(tarayiciKapat);

const SAAT = new Date("2026-06-01T12:00:00Z");

test("polling: 2000 ms when idle, 400 ms while busy, no call at all while hidden", async () => {
  await sayfaIle({ saat: SAAT }, async (s) => {
    await s.anaEkran();
    let once = s.arka.sayi("durum");
    await s.zaman(10000);
    assert.equal(s.arka.sayi("durum") - once, 5, "idle");

    s.arka.durum = ornek("akis-dosyalar");
    await s.zaman(2000); // the poll that brings the busy snapshot
    once = s.arka.sayi("durum");
    await s.zaman(4000);
    assert.equal(s.arka.sayi("durum") - once, 10, "busy");

    await s.gorunurluk(false);
    const tumu = s.arka.cagrilar.length;
    await s.zaman(16 * 60 * 1000, 10000); // past the 15-minute news timer
    assert.equal(s.arka.cagrilar.length, tumu, "nothing sent while hidden, news included");
    await s.gorunurluk(true);
    await s.zaman(450);
    assert.ok(s.arka.sayi("durum") > once + 10, "polling resumes");
  });
});

test("news: fetched again after 15 minutes; a rejection keeps the old list", async () => {
  const haber = (slug) => ({ baslik: slug, ozet: "", slug, tarih: "", etiket: "" });
  const hazirla = (a) => a.yanit("akis", () => [haber("ilk")]);
  await sayfaIle({ saat: SAAT, hazirla }, async (s) => {
    await s.anaEkran();
    assert.equal(await s.metin(".haber__baslik"), "ilk");
    s.arka.reddet("akis", { tur: "ag", ileti: "yok" });
    await s.zaman(15 * 60 * 1000, 60000);
    assert.equal(s.arka.sayi("akis"), 2);
    assert.equal(await s.metin(".haber__baslik"), "ilk");
  });
});

test("a poll answer that was under way while a queued call answered is dropped", async () => {
  await sayfaIle({ saat: SAAT }, async (s) => {
    await s.anaEkran();
    const tut = s.arka.tut("durum");
    await s.zaman(2000);
    await tut.geldi; // this answer is worked out now, without the new name
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.getByRole("menuitem", { name: "Yeni oyuncu adı ekle" }).click();
    await s.page.locator("#oyuncu-adi").fill("Yeni_Ad");
    await s.page.locator("#oyuncu-adi").press("Enter");
    await s.sakin();
    assert.equal(await s.metin(".oyuncu__ad"), "Yeni_Ad");
    tut.birak();
    await s.sakin();
    assert.equal(await s.metin(".oyuncu__ad"), "Yeni_Ad", "not rolled back by the older answer");
    await s.zaman(2000);
    assert.equal(await s.metin(".oyuncu__ad"), "Yeni_Ad");
  });
});

test("keys: two quick deletes of one name send one call; other keys queue, and a settled key is free", async () => {
  await sayfaIle({ hazirla: (a) => a.yanit("profil_sil", () => a.durum) }, async (s) => {
    await s.anaEkran();
    const tut = s.arka.tut("profil_sil");
    await s.page.locator(".oyuncu__dugme").click();
    const sil = (ad) => s.page.getByRole("button", { name: `${ad} adını listeden kaldır` });
    await sil("Ali_01").click();
    await sil("Ali_01").click();
    await sil("Zeynep").click();
    await tut.geldi;
    tut.birak();
    await s.bekleKi(() => s.arka.sayi("profil_sil") === 2, "two deletes");
    await s.sakin();
    await sil("Ali_01").click();
    await s.bekleKi(() => s.arka.sayi("profil_sil") === 3, "the key is free again");
    assert.deepEqual(s.arka.cagrilar.filter((c) => c.komut === "profil_sil").map((c) => c.argumanlar.ad), ["Ali_01", "Zeynep", "Ali_01"]);
  });
});

test("two quick switch changes: the second call carries both, and both stay", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    await s.page.getByRole("button", { name: "Ayarlar", exact: true }).click();
    const tut = s.arka.tut("ayar_kaydet");
    await s.page.getByRole("switch", { name: "FPS göstergesi" }).click();
    await s.page.getByRole("switch", { name: "Güçlü ekran kartını kullan" }).click();
    await tut.geldi;
    tut.birak();
    await s.bekleKi(() => s.arka.sayi("ayar_kaydet") === 2, "second save");
    await s.sakin();
    const [bir, iki] = s.arka.cagrilar.filter((c) => c.komut === "ayar_kaydet").map((c) => c.argumanlar.ayarlar);
    assert.deepEqual(bir, { bellekMb: null, pencere: "kapat", dogrudanBaglan: true, fpsGostergesi: true, gucluEkranKarti: false });
    assert.deepEqual(iki, { bellekMb: null, pencere: "kapat", dogrudanBaglan: true, fpsGostergesi: true, gucluEkranKarti: true });
    for (const ad of ["FPS göstergesi", "Güçlü ekran kartını kullan"]) {
      assert.equal(await s.page.getByRole("switch", { name: ad }).getAttribute("aria-checked"), "true", ad);
    }
  });
});

test("two quick Maks FPS clicks toggle twice", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    const tut = s.arka.tut("set_sec");
    const maks = s.page.getByRole("button", { name: "Maks FPS" });
    await maks.click();
    await maks.click();
    await tut.geldi;
    tut.birak();
    await s.bekleKi(() => s.arka.sayi("set_sec") === 2, "second set_sec");
    await s.sakin();
    assert.deepEqual(s.arka.cagrilar.filter((c) => c.komut === "set_sec").map((c) => c.argumanlar), [
      { set: "orta", maks: true },
      { set: "orta", maks: false },
    ]);
    assert.equal(await maks.getAttribute("aria-pressed"), "false");
  });
});

test("a rejected queued call is routed by its kind", async () => {
  const tablo = [
    ["klasorSecilmeli", '[data-kutu="klasor"]'],
    ["guncellenmeli", '[data-kutu="guncelleme"]'],
    ["mesgul", ".bildirim--uyari"],
    ["ag", '.bildirim--hata[role="alert"]'],
    ["diger", '.bildirim--hata[role="alert"]'],
  ];
  for (const [tur, secici] of tablo) {
    await sayfaIle({ hazirla: (a) => a.reddet("profil_sec", { tur, ileti: `ileti ${tur}` }) }, async (s) => {
      await s.anaEkran();
      await s.page.locator(".oyuncu__dugme").click();
      await s.page.getByRole("menuitem", { name: "Zeynep" }).click();
      const el = s.page.locator(secici);
      await el.waitFor();
      assert.match(await el.innerText(), new RegExp(`ileti ${tur}`), tur);
      assert.equal(await s.page.locator(".bildirim, [data-kutu]").count(), 1, `${tur}: only one way shown`);
    });
  }
});
