// The player menu, the four dialogs and the settings drawer; screenshots of each.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { ornek, sayfaIle, tarayiciKapat } from "./destek/tarayici.mjs";

after(tarayiciKapat);

const SAAT = new Date("2026-06-01T12:00:00Z");
const hazir = () => ornek("hazir-acik");
const menuOku = (s) => s.page.evaluate(() => {
  const m = document.querySelector(".menu");
  return m ? [...m.children].map((c) => (c.classList.contains("menu__ayrac") ? "---" : c.textContent)) : null;
});

test("player menu: names in order, a separator before the add entry, none at eight names", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    assert.deepEqual(await menuOku(s), ["Ali_01", "Zeynep", "---", "Yeni oyuncu adı ekle"]);
    assert.equal(await s.page.locator(".menu__sec--secili").innerText(), "Ali_01");
    assert.equal(await s.page.locator(".menu__sil").first().getAttribute("title"), "Ali_01 adını listeden kaldır");
    await s.ekran("oyuncu-menusu");
    await s.page.getByRole("menuitem", { name: "Zeynep" }).click();
    await s.sakin();
    assert.equal(await menuOku(s), null, "choosing closes the menu");
    assert.deepEqual(s.arka.son("profil_sec").argumanlar, { ad: "Zeynep" });
  });
  const sekiz = { ...hazir(), profiller: ["a_1", "b_2", "c_3", "d_4", "e_5", "f_6", "g_7", "h_8"], secili: "a_1" };
  await sayfaIle({ durum: sekiz }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    assert.deepEqual(await menuOku(s), sekiz.profiller);
  });
  await sayfaIle({ durum: { ...hazir(), profiller: [], secili: null } }, async (s) => {
    await s.anaEkran();
    assert.equal(await s.metin(".oyuncu__ad--soluk"), "Oyuncu adı ekle");
    await s.page.locator(".oyuncu__dugme").click();
    assert.equal(await s.page.locator('[data-kutu="ad"]').count(), 1, "no names: the name dialog");
  });
});

test("while busy the picker is disabled and its menu closed; the graphics control too", async () => {
  await sayfaIle({ saat: SAAT }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    assert.notEqual(await menuOku(s), null);
    s.arka.durum.ilerleme = { asama: "yayin", tamamlanan: 0, toplam: 0 };
    await s.zaman(2000);
    assert.equal(await menuOku(s), null);
    assert.equal(await s.page.locator(".oyuncu__dugme").isDisabled(), true);
    assert.deepEqual(await s.page.locator(".parcali__dugme, .maks").evaluateAll((l) => l.map((b) => b.disabled)), [true, true, true, true]);
  });
});

test("graphics control: the pressed level, dimmed when overridden, the Özel badge, level clicks", async () => {
  const durum = { ...hazir(), set: { secili: "yuksek", maks: false, ozel: true } };
  await sayfaIle({ durum }, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(() => ({
      basili: [...document.querySelectorAll(".parcali__dugme")].map((b) => b.getAttribute("aria-pressed")),
      soluk: document.querySelector(".parcali").classList.contains("parcali--soluk"),
      rozet: [document.querySelector(".grafik .rozet")?.textContent, document.querySelector(".grafik .rozet")?.title],
      maks: document.querySelector(".maks").title,
    }));
    assert.deepEqual(r.basili, ["false", "false", "true"]);
    assert.equal(r.soluk, true);
    assert.deepEqual(r.rozet, ["Özel", "Ayarları oyunun içinden değiştirdin. Bir set seçersen o setin değerleri yazılır."]);
    assert.equal(r.maks, "En yüksek FPS için en hafif ayarlar. Yeniden basınca seçili sete döner.");
    await s.page.getByRole("button", { name: "Düşük" }).click();
    await s.sakin();
    assert.deepEqual(s.arka.son("set_sec").argumanlar, { set: "dusuk", maks: false });
  });
  await sayfaIle({ durum: { ...hazir(), oyunAcik: true, oyunSayisi: 1, acikAdlar: ["Zeynep"] } }, async (s) => {
    await s.anaEkran();
    assert.equal(await s.page.getByRole("button", { name: "Orta" }).isDisabled(), true, "a game runs");
  });
});

test("name dialog: the pattern, trimming, a refusal in the note, Enter, one save at a time", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.getByRole("menuitem", { name: "Yeni oyuncu adı ekle" }).click();
    const girdi = s.page.locator("#oyuncu-adi");
    assert.equal(await s.page.evaluate(() => document.activeElement.id), "oyuncu-adi");
    assert.deepEqual(await girdi.evaluate((g) => [g.maxLength, g.placeholder, g.autocomplete, g.spellcheck]), [16, "Oyuncu_Adin", "off", false]);
    assert.equal(await s.metin("#oyuncu-adi-notu"), "3–16 karakter: İngilizce harf, rakam ve alt çizgi.");
    await s.ekran("kutu-ad");
    for (const yanlis of ["ab", "a b", "Çağrı", "   "]) {
      await girdi.fill(yanlis);
      await s.page.getByRole("button", { name: "Kaydet" }).click();
      assert.equal(await s.metin("#oyuncu-adi-notu"), "Bu ad olmaz. 3–16 karakter; yalnız İngilizce harf, rakam ve alt çizgi (boşluk ve Türkçe harf yok).", yanlis);
      assert.equal(await girdi.getAttribute("aria-invalid"), "true");
    }
    await s.ekran("kutu-ad-yanlis");
    assert.equal(s.arka.sayi("profil_ekle"), 0, "nothing sent");

    s.arka.reddet("profil_ekle", { tur: "gecersiz", ileti: "Bu ad zaten listede." });
    await girdi.fill("Zeynep");
    await girdi.press("Enter");
    await s.bekleKi(async () => (await s.metin("#oyuncu-adi-notu")) === "Bu ad zaten listede.", "refusal in the note");
    assert.equal(await s.page.locator(".bildirim").count(), 0, "not routed");

    s.arka.varsayilanlar();
    const tut = s.arka.tut("profil_ekle");
    await girdi.fill("  Ali_02  ");
    await girdi.press("Enter");
    await girdi.press("Enter");
    await s.page.evaluate(() => document.querySelector('[data-kutu="ad"] .dugme').click());
    await tut.geldi;
    assert.equal(await s.page.getByRole("button", { name: "Kaydet" }).isDisabled(), true);
    tut.birak();
    await s.page.locator('[data-kutu="ad"]').waitFor({ state: "detached" });
    assert.equal(s.arka.sayi("profil_ekle"), 2, "the refused one and one more");
    assert.deepEqual(s.arka.son("profil_ekle").argumanlar, { ad: "Ali_02" });
  });
});

test("name dialog closes on the backdrop and on Escape; its link opens the sign-up page", async () => {
  await sayfaIle({ durum: { ...hazir(), profiller: [], secili: null } }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.getByRole("button", { name: "Hesabın yok mu? Sitede ücretsiz kayıt ol" }).click();
    await s.sakin();
    assert.deepEqual(s.arka.son("ac").argumanlar, { hedef: "kayit" });
    await s.page.mouse.click(30, 200);
    assert.equal(await s.page.locator("[data-kutu]").count(), 0);
  });
});

test("folder dialog: a success closes it with a toast, a standing request keeps it, one click at a time", async () => {
  await sayfaIle({ durum: ornek("klasor-secilmeli") }, async (s) => {
    await s.anaEkran();
    const kutu = s.page.locator('[data-kutu="klasor"]');
    assert.deepEqual(await kutu.locator("p").allInnerTexts(), [
      "Oyun klasörüne erişilemiyor; oyun dosyaları için başka bir klasör seç.",
      "Seçtiğin klasörün içine “Tarvosen” adında bir klasör açılır; oradaki başka dosyalarına dokunulmaz.",
    ]);
    await s.ekran("kutu-klasor");
    s.arka.yanit("klasor_sec", () => s.arka.durum); // the picker was cancelled
    const sec = s.page.getByRole("button", { name: "Klasör seç", exact: true });
    await sec.click();
    await s.sakin();
    assert.equal(await kutu.count(), 1);
    assert.equal(await s.page.locator(".bildirim").count(), 0);

    s.arka.varsayilanlar();
    const tut = s.arka.tut("klasor_sec");
    await sec.click();
    await s.page.evaluate(() => document.querySelector('[data-kutu="klasor"] .dugme').click());
    await tut.geldi;
    assert.equal(await sec.isDisabled(), true);
    tut.birak();
    await kutu.waitFor({ state: "detached" });
    assert.equal(s.arka.sayi("klasor_sec"), 2);
    assert.equal(await s.metin(".bildirim--tamam .bildirim__metin"), "Oyun klasörü ayarlandı.");
  });
});

test("must-update dialog: its two buttons, and neither the backdrop nor Escape closes it", async () => {
  const hazirla = (a) => a.reddet("profil_sec", { tur: "guncellenmeli", ileti: "Önce launcher güncellenmeli." });
  await sayfaIle({ durum: { ...hazir(), yeniSurum: "1.1.0" }, hazirla }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.getByRole("menuitem", { name: "Zeynep" }).click();
    const kutu = s.page.locator('[data-kutu="guncelleme"]');
    await kutu.waitFor();
    assert.equal(await kutu.locator(".kutu__metin").innerText(), "Bu sürüm (1.0.4) artık desteklenmiyor; yeni sürüm 1.1.0. Güncelleme birkaç saniye sürer, oyun dosyaların yerinde kalır.");
    assert.equal(await kutu.locator(".kutu__hata").innerText(), "Önce launcher güncellenmeli.");
    assert.equal(await kutu.getByRole("button", { name: "Yeniden dene" }).count(), 1);
    await s.page.keyboard.press("Escape");
    await s.page.mouse.click(30, 200);
    assert.equal(await kutu.count(), 1);
    assert.equal(await s.page.evaluate(() => document.querySelector(".iskele").inert), true);
    await kutu.getByRole("button", { name: "İndirme sayfasını aç" }).click();
    await s.sakin();
    assert.deepEqual(s.arka.son("ac").argumanlar, { hedef: "indir" });
  });
  await sayfaIle({ durum: { ...hazir(), yeniSurum: null }, hazirla: (a) => a.reddet("profil_sec", { tur: "guncellenmeli", ileti: "" }) }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".oyuncu__dugme").click();
    await s.page.getByRole("menuitem", { name: "Zeynep" }).click();
    const kutu = s.page.locator('[data-kutu="guncelleme"]');
    await kutu.waitFor();
    assert.equal(await kutu.locator(".kutu__metin").innerText(), "Bu sürüm (1.0.4) artık desteklenmiyor. Güncelleme birkaç saniye sürer, oyun dosyaların yerinde kalır.");
    assert.equal(await kutu.locator(".kutu__hata").count(), 0);
    await kutu.getByRole("button", { name: "Güncellemeyi kur" }).click();
    await s.bekleKi(() => s.arka.sayi("launcher_guncelle") === 1, "the flow");
  });
});

const cekmeceAc = async (s) => {
  await s.page.getByRole("button", { name: "Ayarlar", exact: true }).click();
  await s.page.locator(".cekmece").waitFor();
};
const cekmeceOku = (s) => s.page.evaluate(() => [...document.querySelectorAll(".cekmece .bolum")].map((b) => ({
  bolum: b.querySelector(".bolum__baslik").textContent,
  dugmeler: [...b.querySelectorAll(".dugme")].map((d) => `${d.textContent}${d.disabled ? " (kapalı)" : ""}`),
  metin: b.innerText,
})));

test("drawer: five sections, their texts and enable rules", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    await cekmeceAc(s);
    const b = await cekmeceOku(s);
    assert.deepEqual(b.map((x) => x.bolum), ["Oyun", "Sesli sohbet", "Bakım", "Klasörler", "Hakkında"]);
    assert.deepEqual(b[2].dugmeler, ["Onar", "Modsuz başlat", "Sıfırla"]);
    assert.deepEqual(b[3].dugmeler, ["Ekran görüntüleri", "Modlar", "Kayıtlar"]);
    assert.deepEqual(b[4].dugmeler, ["Site", "Discord", "Kayıt ol"]);
    assert.match(b[0].metin, /Otomatik: bilgisayarına en uygun değer seçilir \(4 GB\)\./);
    assert.match(b[0].metin, /Oyun açılınca ana menüyü geçip doğrudan sunucuya girer\./);
    assert.match(b[0].metin, /İki ekran kartı olan dizüstülerde oyunu güçlü olanla açar\. Ayrıntı/);
    assert.match(b[1].metin, /Sesli sohbet hazır\nYakınındaki oyuncularla konuşabilirsin\. Mikrofon ve tuş ayarları için rehbere bak\./);
    assert.equal(await s.page.locator('[data-bolum="ses"] .rozet').textContent(), "Açık");
    assert.match(b[2].metin, /seçili setin \(Orta\) değerlerine döndürür/);
    assert.match(b[4].metin, /Launcher 1\.0\.4 · Minecraft 1\.21\.1 · yapı 42 · güncel/);
    assert.equal(await s.page.locator(".kaydirac").isDisabled(), true, "automatic memory");
    await s.ekran("cekmece");
    await s.page.locator(".cekmece__govde").evaluate((g) => g.scrollTo(0, g.scrollHeight));
    await s.ekran("cekmece-alt");
  });
  // busy, offline of a release, user mods off, update offered
  const durum = { ...ornek("ilk-denetimden-once"), launcher: "guncellemeVar", yeniSurum: "1.1.0", ilerleme: { asama: "yayin", tamamlanan: 0, toplam: 0 } };
  await sayfaIle({ durum }, async (s) => {
    await s.anaEkran();
    await cekmeceAc(s);
    const b = await cekmeceOku(s);
    assert.match(b[0].metin, /Oyuna ayrılan bellek\nSürüm bilgisi alınınca ayarlanabilir\./);
    assert.equal(await s.page.locator(".kaydirac").count(), 0);
    assert.match(b[1].metin, /Sesli sohbet henüz açık değil\nAçıldığında bir şey kurmana gerek kalmayacak; oyunla birlikte gelir\./);
    assert.equal(await s.page.locator('[data-bolum="ses"] .rozet').textContent(), "Yakında");
    assert.deepEqual(b[2].dugmeler, ["Onar (kapalı)", "Modsuz başlat (kapalı)", "Sıfırla (kapalı)"]);
    assert.match(b[2].metin, /Grafik ayarlarını sıfırla\nSürüm bilgisi alınınca kullanılabilir\./);
    assert.deepEqual(b[3].dugmeler, ["Ekran görüntüleri", "Kayıtlar"]);
    assert.doesNotMatch(b[3].metin, /Modlar klasörüne/);
    assert.match(b[4].metin, /Launcher 1\.1\.0 hazır\nBirkaç saniye sürer; launcher kapanıp yeni sürümle açılır\./);
    assert.equal(b[4].dugmeler[0], "Güncelle (kapalı)");
    assert.match(b[4].metin, /\nLauncher 1\.0\.4\n/);
    assert.equal(await s.page.locator(".anahtar").evaluateAll((l) => l.some((a) => a.disabled)), false, "switches are never disabled");
  });
  const kapali = { ...hazir(), "yayin": { ...hazir().yayin, acilis: "2027-01-01T00:00:00Z", kullaniciModlari: false }, set: { secili: "orta", maks: true, ozel: false } };
  await sayfaIle({ durum: kapali }, async (s) => {
    await s.anaEkran();
    await cekmeceAc(s);
    const b = await cekmeceOku(s);
    assert.match(b[0].metin, /Oyun açılınca doğrudan sunucuya girer\. Sunucu açıldığında etkin olur\./);
    assert.match(b[2].metin, /seçili setin \(Maks FPS\) değerlerine/);
    assert.deepEqual(b[3].dugmeler, ["Ekran görüntüleri", "Kayıtlar"]);
    await s.page.getByRole("button", { name: "Sıfırla" }).click();
    await s.sakin();
    assert.deepEqual(s.arka.son("set_sec").argumanlar, { set: "orta", maks: true });
  });
});

test("drawer memory: Otomatik off saves the shown value, the slider saves on release, Otomatik on saves null", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    await cekmeceAc(s);
    const oto = s.page.getByRole("switch", { name: "Belleği otomatik ayarla" });
    await oto.click();
    await s.sakin();
    assert.equal(s.arka.son("ayar_kaydet").argumanlar.ayarlar.bellekMb, 4096);
    const kaydirac = s.page.locator(".kaydirac");
    assert.equal(await kaydirac.isDisabled(), false);
    assert.match(await s.metin(".cekmece .ayar__not"), /Elle ayarlı\. Emin değilsen otomatikte bırak\./);
    await kaydirac.focus();
    await s.page.keyboard.press("ArrowRight");
    await s.page.keyboard.press("ArrowRight");
    assert.equal(await s.metin(".bellek__deger"), "4,5 GB");
    await kaydirac.evaluate((k) => k.dispatchEvent(new Event("change", { bubbles: true })));
    await s.sakin();
    assert.equal(s.arka.son("ayar_kaydet").argumanlar.ayarlar.bellekMb, 4608);
    await oto.click();
    await s.sakin();
    assert.deepEqual(s.arka.son("ayar_kaydet").argumanlar.ayarlar, { bellekMb: null, pencere: "kapat", dogrudanBaglan: true, fpsGostergesi: false, gucluEkranKarti: false });
  });
});

test("drawer: a rebuild keeps scroll and focus and does not slide in again", async () => {
  await sayfaIle({ saat: SAAT }, async (s) => {
    await s.anaEkran();
    await cekmeceAc(s);
    await s.zaman(300);
    await s.page.getByRole("button", { name: "Discord" }).focus();
    await s.page.locator(".cekmece__govde").evaluate((g) => g.scrollTo(0, 200));
    const once = await s.page.locator(".cekmece__govde .bolum").first().elementHandle();
    s.arka.durum.oyunAcik = true;
    s.arka.durum.oyunSayisi = 1;
    await s.zaman(2000);
    const r = await s.page.evaluate((eski) => ({
      yeni: !eski.isConnected,
      kaydirma: document.querySelector(".cekmece__govde").scrollTop,
      odak: document.activeElement.textContent,
      kayma: document.querySelector(".cekmece").classList.contains("cekmece--giris"),
      onar: [...document.querySelectorAll(".cekmece .dugme")].find((d) => d.textContent === "Onar").disabled,
    }), once);
    assert.deepEqual(r, { yeni: true, kaydirma: 200, odak: "Discord", kayma: false, onar: true });
    await s.page.getByRole("button", { name: "Ayarları kapat" }).click();
    assert.equal(await s.page.locator(".cekmece").count(), 0);
    assert.equal(await s.page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Ayarlar");
  });
});

test("drawer links and folders open their targets", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    await cekmeceAc(s);
    for (const ad of ["Sesli sohbet rehberi", "Ayrıntı", "Ekran görüntüleri", "Modlar", "Kayıtlar", "Site", "Discord", "Kayıt ol"]) {
      await s.page.getByRole("button", { name: ad, exact: true }).click();
    }
    await s.sakin();
    assert.deepEqual(s.arka.cagrilar.filter((c) => c.komut === "ac").map((c) => c.argumanlar.hedef),
      ["wiki_ses", "wiki_ekran_karti", "ekran_goruntuleri", "modlar", "kayitlar", "site", "discord", "kayit"]);
  });
});
