// The three flows, the main button, the once-only automatic launcher update, and the
// browser behaviour the page switches off.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { ornek, sayfaIle, tarayiciKapat } from "./destek/tarayici.mjs";

after(tarayiciKapat);

const SAAT = new Date("2026-06-01T12:00:00Z");
const bildirimler = (s, tur) => s.page.locator(`.bildirim--${tur} .bildirim__metin`).allInnerTexts();

test("a flow: a second request is ignored, it waits for the queue, and its notices become three toasts", async () => {
  const uyarilar = ["bir", "iki", "üç", "dört", "beş"];
  const hazirla = (a) => a.yanit("oyna", () => ({ sonuc: "baslatildi", uyarilar }));
  await sayfaIle({ hazirla }, async (s) => {
    await s.anaEkran();
    const tut = s.arka.tut("profil_sec");
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.getByRole("menuitem", { name: "Zeynep" }).click();
    await tut.geldi;
    await s.page.evaluate(() => {
      const b = document.querySelector(".oyna");
      b.click();
      b.click();
    });
    await s.sakin();
    assert.equal(s.arka.sayi("oyna"), 0, "waits for the queue");
    assert.equal(await s.page.locator(".oyna").isDisabled(), true);
    tut.birak();
    await s.bekleKi(() => s.arka.sayi("oyna") === 1, "oyna");
    await s.sakin();
    assert.deepEqual(s.arka.son("oyna").argumanlar, { kip: "normal" });
    assert.deepEqual(await bildirimler(s, "uyari"), ["bir", "iki", "üç"]);
    await s.ekran("bildirimler");
    assert.equal(s.arka.sayi("oyna"), 1);
  });
});

test("flow outcomes: repaired, already current, installer started", async () => {
  await sayfaIle({ hazirla: (a) => a.yanit("onar", () => ({ sonuc: "onarildi", uyarilar: ["not"] })) }, async (s) => {
    await s.anaEkran();
    await s.page.getByRole("button", { name: "Ayarlar", exact: true }).click();
    await s.page.getByRole("button", { name: "Onar", exact: true }).click();
    await s.bekleKi(async () => (await bildirimler(s, "tamam")).length === 1, "toast");
    assert.deepEqual(await bildirimler(s, "tamam"), ["Onarım bitti: oyun dosyaların eksiksiz."]);
    assert.deepEqual(await bildirimler(s, "uyari"), ["not"]);
  });
  const var_ = { ...ornek("hazir-acik"), launcher: "guncellemeVar", yeniSurum: "1.1.0" };
  await sayfaIle({ durum: var_ }, async (s) => {
    await s.anaEkran();
    await s.bekleKi(async () => (await bildirimler(s, "tamam")).length === 1, "toast");
    assert.deepEqual(await bildirimler(s, "tamam"), ["Launcher zaten güncel."]);
  });
  const hazirla = (a) => a.yanit("launcher_guncelle", () => ({ sonuc: "launcherGuncelleniyor", surum: "1.1.0" }));
  await sayfaIle({ durum: var_, hazirla }, async (s) => {
    await s.anaEkran();
    const kutu = s.page.locator('[data-kutu="bitti"]');
    await kutu.waitFor();
    assert.equal(await kutu.locator(".kutu__baslik").innerText(), "Güncelleniyor…");
    assert.equal(await kutu.locator(".kutu__metin").innerText(), "Launcher 1.1.0 sürümüne geçiyor; birkaç saniye içinde kendiliğinden yeniden açılacak.");
    assert.equal(await s.page.evaluate(() => [".cubuk", ".sahne", ".haberler", ".iskele"].every((x) => document.querySelector(x).inert)), true);
    await s.page.keyboard.press("Escape");
    await s.page.mouse.click(20, 300);
    assert.equal(await kutu.count(), 1, "neither Escape nor the backdrop closes it");
    await s.ekran("kutu-guncelleniyor");
  });
});

test("a refresh after the flow that never answers shows nothing", async () => {
  await sayfaIle({ saat: SAAT }, async (s) => {
    await s.anaEkran();
    s.arka.tut("durum");
    await s.page.locator(".oyna").click();
    await s.zaman(3000);
    assert.equal(await s.page.locator(".bildirim--hata, [data-kutu]").count(), 0);
  });
});

test("the automatic update runs once, not while a folder must be chosen, and starts after it was", async () => {
  const durum = { ...ornek("klasor-secilmeli"), launcher: "guncellemeVar", yeniSurum: "1.1.0" };
  await sayfaIle({ saat: SAAT, durum }, async (s) => {
    await s.anaEkran();
    await s.zaman(4000);
    assert.equal(s.arka.sayi("launcher_guncelle"), 0);
    await s.page.getByRole("button", { name: "Klasör seç", exact: true }).click();
    await s.sakin();
    assert.equal(s.arka.sayi("launcher_guncelle"), 1);
    await s.zaman(10000);
    assert.equal(s.arka.sayi("launcher_guncelle"), 1, "once in the page's life");
  });
});

test("a forced update that fails keeps its error for the must-update dialog, without a toast, and is not repeated", async () => {
  const hazirla = (a) => a.reddet("launcher_guncelle", { tur: "ag", ileti: "Kurulum dosyası indirilemedi." });
  await sayfaIle({ saat: SAAT, durum: ornek("guncelleme-zorunlu"), hazirla }, async (s) => {
    await s.anaEkran();
    const kutu = s.page.locator('[data-kutu="guncelleme"]');
    assert.equal(await kutu.count(), 1);
    assert.match(await kutu.innerText(), /Kurulum dosyası indirilemedi\./);
    assert.equal(await s.page.locator(".bildirim").count(), 0);
    await s.zaman(10000);
    assert.equal(s.arka.sayi("launcher_guncelle"), 1);
    await s.page.keyboard.press("Escape");
    assert.equal(await kutu.count(), 1);
    await s.ekran("kutu-guncelleme-hata");
    // its button runs the flow again; a second failure replaces the error
    s.arka.reddet("launcher_guncelle", { tur: "ag", ileti: "Yine olmadı." });
    await s.page.getByRole("button", { name: "Yeniden dene" }).click();
    await s.sakin();
    assert.equal(s.arka.sayi("launcher_guncelle"), 2);
    assert.match(await kutu.innerText(), /Yine olmadı\./);
    assert.equal(await s.page.locator(".bildirim").count(), 0);
  });
});

test("the main button routes: update, folder, name dialog, play", async () => {
  const tablo = [
    [{ ...ornek("hazir-acik"), launcher: "guncellemeZorunlu", yeniSurum: "1.1.0", yayin: null, set: null, sunucu: null }, "launcher_guncelle"],
    [ornek("klasor-secilmeli"), '[data-kutu="klasor"]'],
    [{ ...ornek("hazir-acik"), profiller: [], secili: null }, '[data-kutu="ad"]'],
    [ornek("hazir-acik"), "oyna"],
  ];
  for (const [durum, beklenen] of tablo) {
    await sayfaIle({ durum }, async (s) => {
      await s.anaEkran();
      await s.sakin();
      await s.page.evaluate(() => document.querySelector(".perde")?.remove());
      await s.page.locator(".oyna").click();
      if (beklenen.startsWith("[")) {
        await s.page.locator(beklenen).waitFor();
      } else {
        await s.bekleKi(() => s.arka.sayi(beklenen) >= 1, beklenen);
      }
    });
  }
});

test("browser keys, zoom, the context menu and drops are cancelled; typing is not", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(() => {
      const tus = (key, o = {}) => {
        const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...o });
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
      };
      const olay = (e) => {
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
      };
      return {
        engellenen: [
          tus("F3"), tus("F5"), tus("F7"), tus("F12"),
          tus("r", { ctrlKey: true }), tus("R", { metaKey: true }), tus("p", { ctrlKey: true }), tus("0", { ctrlKey: true }),
          tus("+", { ctrlKey: true, shiftKey: true }), tus("-", { ctrlKey: true }),
          tus("I", { ctrlKey: true, shiftKey: true }), tus("C", { ctrlKey: true, shiftKey: true }),
          tus("ArrowLeft", { altKey: true }), tus("ArrowRight", { altKey: true }),
          olay(new WheelEvent("wheel", { ctrlKey: true, deltaY: 10, bubbles: true, cancelable: true })),
          olay(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })),
          olay(new DragEvent("dragover", { bubbles: true, cancelable: true })),
          olay(new DragEvent("drop", { bubbles: true, cancelable: true })),
        ],
        serbest: [tus("a"), tus("a", { ctrlKey: true }), tus("ArrowLeft"), tus("Enter"),
          olay(new WheelEvent("wheel", { deltaY: 10, bubbles: true, cancelable: true }))],
      };
    });
    assert.ok(r.engellenen.every(Boolean), JSON.stringify(r.engellenen));
    assert.ok(r.serbest.every((x) => !x), JSON.stringify(r.serbest));
  });
});

test("Escape closes the dialog, then the menu, then the drawer; a press outside closes the menu", async () => {
  const durum = { ...ornek("hazir-acik"), secili: null };
  await sayfaIle({ durum }, async (s) => {
    await s.anaEkran();
    const say = () => s.page.evaluate(() => ["[data-kutu]", ".menu", ".cekmece"].map((x) => document.querySelectorAll(x).length));
    await s.page.getByRole("button", { name: "Ayarlar", exact: true }).click();
    await s.page.getByRole("button", { name: "Modsuz başlat" }).click(); // no name: the name dialog
    assert.deepEqual(await say(), [1, 0, 1]);
    await s.page.keyboard.press("Escape");
    assert.deepEqual(await say(), [0, 0, 1]);
    await s.page.locator(".oyuncu__dugme").click();
    assert.deepEqual(await say(), [0, 1, 1]);
    await s.page.keyboard.press("Escape");
    assert.deepEqual(await say(), [0, 0, 1]);
    await s.page.keyboard.press("Escape");
    assert.deepEqual(await say(), [0, 0, 0]);
    assert.equal(await s.page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Ayarlar");
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.mouse.click(600, 150);
    assert.deepEqual(await say(), [0, 0, 0]);
  });
});

test("the title bar's window buttons call the frame, and a press on the bar starts dragging", async () => {
  await sayfaIle({ hazirla: (a) => a.reddet("plugin:window|close", "kapatılamadı") }, async (s) => {
    await s.anaEkran();
    await s.page.getByRole("button", { name: "Küçült" }).click();
    await s.page.getByRole("button", { name: "Kapat" }).click();
    await s.page.mouse.move(500, 20);
    await s.page.mouse.down();
    await s.page.mouse.up();
    await s.sakin();
    assert.deepEqual(["plugin:window|minimize", "plugin:window|close", "plugin:window|start_dragging"].map((k) => s.arka.sayi(k)), [1, 1, 1]);
    assert.equal(await s.page.locator(".bildirim").count(), 0, "a failed close is ignored");
  });
});
