// What the main screen says for a snapshot: the scene, the mascot, the footer, the formats,
// the news cards and the toasts. Expected texts are written out here as the screens are
// designed, not taken from the page's own text table.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { ornek, sayfaIle, tarayiciKapat } from "./destek/tarayici.mjs";

after(tarayiciKapat);

const SAAT = new Date("2026-06-01T12:00:00Z");
const hazir = () => ornek("hazir-acik");
const ile = (taban, degisiklik) => {
  const d = structuredClone(taban);
  for (const [k, v] of Object.entries(degisiklik)) {
    if (k.includes(".")) {
      const [a, b] = k.split(".");
      d[a] = { ...d[a], [b]: v };
    } else {
      d[k] = v;
    }
  }
  return d;
};
const UYARI = "“Ali_01” adı yetkili adlarına benziyor. Bu adla daha önce hesap açmadıysan sunucu girişine izin vermeyebilir; başka bir ad seçmen iyi olur.";

async function ekranOku(s) {
  return s.page.evaluate(() => {
    const q = (x) => document.querySelector(x);
    const sinif = (el) => [...el.classList].find((c) => c.startsWith("renk--"))?.slice(6) ?? null;
    const sayim = [...document.querySelectorAll(".geri-sayim__sayi")].map((e) => e.textContent);
    return {
      nabiz: [q(".nabiz").dataset.nabiz, q(".nabiz__metin").textContent],
      baslik: q(".sahne__baslik").textContent,
      alt: sayim.length ? sayim.join(" ") : (q(".sahne__alt .sahne__hata")?.textContent ?? q(".sahne__alt")?.textContent ?? null),
      durum: [q(".durum__baslik").textContent, sinif(q(".durum__baslik")), q(".durum__satir").textContent, sinif(q(".durum__satir"))],
      dugme: [q(".oyna").textContent, q(".oyna").disabled],
      balon: [q(".balon").textContent, q(".balon").classList.contains("balon--uyari")],
      cevrimdisi: Boolean(q(".sahne__ust .rozet")),
    };
  });
}

// [name, snapshot, what the fake back end does first, expected screen]
const SIFRE = "Şifreni yalnız oyunun içinde yazarsın. Launcher senden asla şifre istemez.";
const tablo = [
  ["engel", ile(hazir(), { engel: "Oyun klasörü açılamadı." }), null, {
    nabiz: ["kapali", "Launcher çalışamıyor"], baslik: "Bir sorun var", alt: "Oyun klasörü açılamadı.",
    durum: ["Launcher çalışamıyor", "kotu", "Ayrıntı yukarıda yazıyor.", null], dugme: ["OYNA", true],
    balon: ["Bunu tek başıma çözemedim. Mesajın ekran görüntüsüyle destek isteyebilirsin.", false] }],
  ["updating now", ornek("guncelleme-zorunlu"), (a) => a.tut("launcher_guncelle"), {
    nabiz: ["bekle", "Güncelleniyor"], baslik: "Launcher güncelleniyor", alt: "Birkaç saniye sürer, oyun dosyaların yerinde kalır.",
    durum: ["Hazırlanıyor", null, "", null], dugme: ["HAZIRLANIYOR", true],
    balon: ["Önce kendimi güncelliyorum, hemen dönerim!", false] }],
  ["update required, its update failed", ornek("guncelleme-zorunlu"), (a) => a.reddet("launcher_guncelle", { tur: "ag", ileti: "x" }), {
    nabiz: ["kapali", "Güncelleme gerekli"], baslik: "Launcher güncellenmeli",
    alt: "Yeni sürüm 1.1.0 hazır. GÜNCELLE'ye bas; birkaç saniye sürer, oyun dosyaların yerinde kalır.",
    durum: ["Launcher güncellenmeli", "kotu", "Yeni sürüm: 1.1.0", null], dugme: ["GÜNCELLE", false],
    balon: ["Kendimi güncelleyemedim. GÜNCELLE'ye basıp yeniden deneyebilirsin.", false] }],
  ["update required while a folder must be chosen", ile(ornek("guncelleme-zorunlu"), { yeniSurum: null, klasorSecilmeli: "Klasör seç." }), null, {
    nabiz: ["kapali", "Güncelleme gerekli"], baslik: "Launcher güncellenmeli",
    alt: "GÜNCELLE'ye bas; birkaç saniye sürer, oyun dosyaların yerinde kalır.",
    durum: ["Launcher güncellenmeli", "kotu", "", null], dugme: ["GÜNCELLE", false],
    balon: ["Yeni sürüme geçmem gerekiyor. GÜNCELLE'ye basman yeterli.", false] }],
  ["a folder must be chosen", ornek("klasor-secilmeli"), null, {
    nabiz: ["bekle", "Kurulum bekliyor"], baslik: "Önce bir klasör seçelim",
    alt: "Oyun dosyalarının duracağı klasörü seçince her şey kendiliğinden kurulur.",
    durum: ["Oyun klasörü seçilmeli", null, "Oyun dosyaları için bir klasör gerekiyor.", "uyari"], dugme: ["KLASÖR SEÇ", false],
    balon: ["Oyunu kurabilmem için bana bir klasör göstermen gerekiyor.", false] }],
  ["the release check failed", ornek("denetim-basarisiz"), null, {
    nabiz: ["kapali", "Bağlantı yok"], baslik: "Bağlanılamadı", alt: "Sürüm bilgisi alınamadı: sunucuya bağlanılamadı.",
    durum: ["Sürüm bilgisi alınamadı", "kotu", "İnternet bağlantını kontrol et.", null], dugme: ["OYNA", true] }],
  ["before the first check", ornek("ilk-denetimden-once"), null, {
    nabiz: ["bekle", "Bağlanıyor…"], baslik: "Tarvosen", alt: null,
    durum: ["Bağlanıyor…", null, "", null], dugme: ["OYNA", true] }],
  ["server open, players counted", hazir(), null, {
    nabiz: ["acik", "Sunucu açık · 1.234 / 2.000 oyuncu"], baslik: "Hoş geldin, Ali_01!",
    alt: "OYNA'ya bas; kurulumu ve güncellemeyi launcher halleder.",
    durum: ["Oynamaya hazır", null, "Minecraft 1.21.1", null], dugme: ["OYNA", false] }],
  ["server open, no answer", ornek("hazir-kapali"), null, {
    nabiz: ["kapali", "Sunucuya şu an ulaşılamıyor"], baslik: "Hoş geldin, Ali_01!" }],
  ["server open, no status yet, no name", ile(hazir(), { sunucu: null, secili: null }), null, {
    nabiz: ["bekle", "Sunucu durumu alınıyor…"], baslik: "Maceraya hazır mısın?",
    durum: ["Önce oyuncu adını ekle", null, "Minecraft 1.21.1", null], dugme: ["OYNA", false],
    balon: ["Merhaba, ben Boli! Başlamak için bana oyuncu adını söyle.", false] }],
  ["server open, two games under other names, offline", ile(hazir(), { oyunAcik: true, oyunSayisi: 2, acikAdlar: ["Zeynep"], "yayin.cevrimdisi": true }), null, {
    alt: "2 oyun açık. Başka bir adla bir oyun daha açabilirsin.", cevrimdisi: true,
    durum: ["Oynamaya hazır", null, "Minecraft 1.21.1 · çevrimdışı", null] }],
  ["the selected name runs", ile(hazir(), { oyunAcik: true, oyunSayisi: 1, acikAdlar: ["ali_01"] }), null, {
    alt: "Oyun açık. Başka bir adla bir oyun daha açabilirsin.",
    durum: ["Oyun açık", "iyi", "Bu adla oyun açık. Yeni oyun için başka bir ad seç.", null], dugme: ["OYUN AÇIK", true],
    balon: ["Bu adla oyun zaten açık. Bir oyun daha açmak için başka bir ad seç.", false] }],
  ["a risky name", ile(hazir(), { adUyarisi: UYARI }), null, {
    durum: ["Oynamaya hazır", null, "Bu ad sunucuda kabul edilmeyebilir.", "uyari"], balon: [UYARI, true] }],
  ["a risky name while a game runs", ile(hazir(), { adUyarisi: UYARI, oyunAcik: true, oyunSayisi: 1, acikAdlar: [] }), null, {
    balon: [UYARI, false] }],
  // read within the first second after the start screen went, so five whole seconds are left
  ["opening two days and five seconds ahead", ile(hazir(), { "yayin.acilis": "2026-06-03T12:00:06Z" }), null, {
    nabiz: ["bekle", "Açılış · 3 Haziran 2026 15:00"], baslik: "Açılışa az kaldı!", alt: "2 00 00 05",
    durum: ["Sunucu henüz açılmadı", null, "Oyunu şimdiden kurup deneyebilirsin.", null], dugme: ["OYNA", false] }],
  ["no opening time and no address", ile(hazir(), { "yayin.acilis": null, "yayin.adresVar": false }), null, {
    nabiz: ["bekle", "Çok yakında"], baslik: "Kapılar yakında açılıyor",
    alt: "Açılış tarihi duyurulunca burada geri sayım başlayacak. O zamana kadar oyunu kurup hazır bekleyebilirsin." }],
  ["opened, but no address yet", ile(hazir(), { "yayin.adresVar": false }), null, {
    baslik: "Açılışa az kaldı!", alt: "Sunucu açılıyor; adres birazdan burada görünecek." }],
  ["an unreadable opening time is not passed, and its countdown is finished", ile(hazir(), { "yayin.acilis": "2026-03-01 18:00" }), null, {
    nabiz: ["bekle", "Açılış · 2026-03-01 18:00"], alt: "Sunucu açılıyor; adres birazdan burada görünecek." }],
  ["files at half", ornek("akis-dosyalar"), null, {
    durum: ["Dosyalar indiriliyor", null, "50 / 100 MB", null], dugme: ["%50", true],
    balon: ["Dosyalarını tek tek kontrol ediyorum.", false] }],
  ["files, nothing counted yet", ile(ornek("akis-dosyalar"), { ilerleme: { asama: "dosyalar", tamamlanan: 0, toplam: 0 } }), null, {
    durum: ["Dosyalar doğrulanıyor", null, "Dosyalar doğrulanıyor…", null], dugme: ["HAZIRLANIYOR", true] }],
  ["phase ayarlar", ile(hazir(), { ilerleme: { asama: "ayarlar", tamamlanan: 5, toplam: 10 } }), null, {
    durum: ["Ayarlar hazırlanıyor", null, "Ayarlar hazırlanıyor…", null], dugme: ["HAZIRLANIYOR", true],
    balon: ["Ayarlarını yerine koyuyorum.", false] }],
  ["a tip otherwise", hazir(), null, { balon: [SIFRE, false] }],
];

test("one table from snapshot to pill, title, subtitle, status, main button and bubble", async () => {
  for (const [i, [ad, durum, hazirla, beklenen]] of tablo.entries()) {
    await sayfaIle({ saat: SAAT, durum, hazirla }, async (s) => {
      await s.anaEkran();
      const ekran = await ekranOku(s);
      for (const [k, v] of Object.entries(beklenen)) assert.deepEqual(ekran[k], v, `${ad}: ${k}`);
      await s.ekran(`durum-${String(i + 1).padStart(2, "0")}`);
    });
  }
});

test("the strip: filled to the percent, a moving block without one, hidden when idle", async () => {
  const oku = (s) => s.page.evaluate(() => {
    const i = document.querySelector(".ilerleme");
    return [i.hidden, i.classList.contains("ilerleme--belirsiz"), document.querySelector(".ilerleme__dolgu").style.getPropertyValue("width")];
  });
  await sayfaIle({ durum: ornek("akis-dosyalar") }, async (s) => {
    await s.anaEkran();
    assert.deepEqual(await oku(s), [false, false, "50%"]);
    await s.ekran("akis-dosyalar");
  });
  await sayfaIle({ durum: ile(hazir(), { ilerleme: { asama: "ayarlar", tamamlanan: 0, toplam: 0 } }) }, async (s) => {
    await s.anaEkran();
    assert.deepEqual(await oku(s), [false, true, ""]);
  });
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    assert.equal((await oku(s))[0], true);
  });
});

test("the countdown runs down to its end on the fake clock", async () => {
  await sayfaIle({ saat: SAAT, durum: ile(hazir(), { "yayin.acilis": "2026-06-01T12:00:03Z", "yayin.adresVar": false }) }, async (s) => {
    await s.anaEkran();
    assert.equal((await ekranOku(s)).alt, "0 00 00 02");
    await s.zaman(3000);
    assert.equal((await ekranOku(s)).alt, "Sunucu açılıyor; adres birazdan burada görünecek.");
  });
});

test("tips rotate every 14 s, not while hidden or busy; the list is the one of the snapshot now", async () => {
  const IPUCLARI = [SIFRE, "Oyun kasıyorsa Grafik'i Düşük yap ya da Maks FPS'e bas.", "Kendi modlarını eklemek için: Ayarlar › Klasörler › Modlar.",
    "Sesli sohbet oyunla birlikte gelir; ayrıca bir şey kurmana gerek yok.", "Bir şey ters giderse Ayarlar › Bakım › Onar her dosyayı yeniden kontrol eder."];
  const ilk = Math.floor(SAAT.getTime() / 60000);
  await sayfaIle({ saat: SAAT }, async (s) => {
    await s.anaEkran();
    const balon = async () => (await ekranOku(s)).balon[0];
    assert.equal(await balon(), IPUCLARI[ilk % 5]);
    await s.zaman(14000, 200);
    assert.equal(await balon(), IPUCLARI[(ilk + 1) % 5]);
    await s.gorunurluk(false);
    await s.zaman(28000, 1000);
    await s.gorunurluk(true);
    await s.zaman(400);
    assert.equal(await balon(), IPUCLARI[(ilk + 1) % 5], "not while hidden");
    // without user mods the list is shorter, and the counter picks from it as it is now
    s.arka.durum.yayin.kullaniciModlari = false;
    await s.zaman(2000, 200);
    const kisa = IPUCLARI.filter((_, i) => i !== 2);
    assert.equal(await balon(), kisa[(ilk + 1) % 4]);
    // busy: the counter stands still
    s.arka.durum.ilerleme = { asama: "yayin", tamamlanan: 0, toplam: 0 };
    await s.zaman(2000, 200);
    assert.equal(await balon(), "Yeni bir şey var mı diye bakıyorum…");
    await s.zaman(28000, 400);
    s.arka.durum.ilerleme = { asama: "bos", tamamlanan: 0, toplam: 0 };
    await s.zaman(800, 200);
    assert.equal(await balon(), kisa[(ilk + 1) % 4]);
  });
});

test("formats: gigabytes, news dates", async () => {
  const haberler = [
    { baslik: "A", ozet: "a", slug: "a", tarih: "2026-01-02", etiket: "Duyuru" },
    { baslik: "B", ozet: "b", slug: "b", tarih: "2026-02-30", etiket: "" },
    { baslik: "C", ozet: "c", slug: "c", tarih: "", etiket: "" },
    { baslik: "D", ozet: "d", slug: "d", tarih: "2026-01-03", etiket: "" },
  ];
  const durum = ile(hazir(), { "tercihler.bellekMb": 2560 });
  await sayfaIle({ durum, hazirla: (a) => a.yanit("akis", () => haberler) }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".haber__baslik").first().waitFor();
    const kartlar = await s.page.locator(".haber").evaluateAll((l) => l.map((k) => [k.querySelector(".haber__baslik").textContent, k.querySelector(".haber__ust").textContent]));
    assert.deepEqual(kartlar, [["A", "Duyuru2 Ocak 2026"], ["B", ""], ["C", ""]], "three cards; a bad date shows nothing");
    await s.ekran("haberler");
    await s.page.getByRole("button", { name: "Ayarlar", exact: true }).click();
    assert.equal(await s.metin(".bellek__deger"), "2,5 GB");
  });
});

test("news: the empty card spans the row; a click opens the item; a failed open is routed", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    const [kart, liste] = await s.page.evaluate(() => [".haber--bos", ".haberler__liste"].map((x) => document.querySelector(x).getBoundingClientRect().width));
    assert.equal(kart, liste);
  });
  const hazirla = (a) => {
    a.yanit("akis", () => [{ baslik: "Yeni sezon", ozet: "x", slug: "yeni-sezon", tarih: "", etiket: "" }]);
    a.reddet("haber_ac", { tur: "diger", ileti: "Açılamadı. (Ayrıntı: yok)" });
  };
  await sayfaIle({ hazirla }, async (s) => {
    await s.anaEkran();
    await s.page.getByRole("button", { name: /Yeni sezon/ }).click();
    await s.page.locator(".bildirim--hata").waitFor();
    assert.deepEqual(s.arka.son("haber_ac").argumanlar, { slug: "yeni-sezon" });
    assert.equal(await s.metin(".bildirim--hata .bildirim__metin"), "Açılamadı. (Ayrıntı: yok)");
  });
});

test("toasts: at most three, 7 s for good and warning ones, errors stay until closed", async () => {
  const durum = ile(hazir(), { profiller: ["Ali_01", "Zeynep"] });
  await sayfaIle({ saat: SAAT, durum }, async (s) => {
    await s.anaEkran();
    const sec = async (tur, ileti) => {
      s.arka.reddet("profil_sec", { tur, ileti });
      await s.page.locator(".oyuncu__dugme").click();
      await s.page.getByRole("menuitem", { name: "Zeynep" }).click();
      await s.sakin();
    };
    await sec("mesgul", "bir");
    await sec("mesgul", "iki");
    await sec("mesgul", "üç");
    await sec("mesgul", "dört");
    assert.deepEqual(await s.page.locator(".bildirim__metin").allInnerTexts(), ["iki", "üç", "dört"]);
    await sec("ag", "hata");
    assert.equal(await s.page.locator('.bildirim--hata[role="alert"]').count(), 1);
    await s.zaman(7000, 500);
    assert.deepEqual(await s.page.locator(".bildirim__metin").allInnerTexts(), ["hata"]);
    await s.zaman(60000, 5000);
    assert.equal(await s.page.locator(".bildirim--hata").count(), 1);
    await s.page.locator(".bildirim--hata").getByRole("button", { name: "Kapat" }).click();
    assert.equal(await s.page.locator(".bildirim").count(), 0);
  });
});
