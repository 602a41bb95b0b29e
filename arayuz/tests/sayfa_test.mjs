// The page's document, element factory, layout, fonts, sky and motion, in Chromium.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { ornek, sayfaIle, tarayiciKapat } from "./destek/tarayici.mjs";

after(tarayiciKapat);


test("the element factory refuses attributes outside its list and builds text as text", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(async () => {
      const { oge } = await import(document.querySelector("script[type=module]").src);
      const hata = (ad) => {
        try {
          oge("div", { [ad]: "x" });
          return null;
        } catch (e) {
          return e.message;
        }
      };
      const el = oge("button", { type: "button", sinif: "a b", "aria-pressed": true, "data-x": false, title: undefined },
        "<b>kalın</b>", null, false, oge("span", { metin: "<i>x</i>" }));
      return {
        hatalar: ["onclick", "style", "href", "class", "disabled"].map(hata),
        kabul: ["aria-label", "data-slug", "maxlength", "inputmode"].map(hata),
        nitelikler: [...el.attributes].map((a) => [a.name, a.value]),
        cocuklar: [...el.childNodes].map((c) => [c.nodeType, c.textContent]),
      };
    });
    assert.deepEqual(r.hatalar, ["izin verilmeyen nitelik: onclick", "izin verilmeyen nitelik: style", "izin verilmeyen nitelik: href",
      "izin verilmeyen nitelik: class", "izin verilmeyen nitelik: disabled"]);
    assert.deepEqual(r.kabul, [null, null, null, null]);
    assert.deepEqual(r.nitelikler, [["type", "button"], ["class", "a b"], ["aria-pressed", ""]]);
    assert.deepEqual(r.cocuklar, [[3, "<b>kalın</b>"], [1, "<i>x</i>"]]);
  });
});

test("the shipped filler keeps $& $' and {} of a value verbatim", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(async () => (await import(document.querySelector("script[type=module]").src)).doldur("“{}” · {}", "$&{}$'", "$`"));
    assert.equal(r, "“$&{}$'” · $`");
  });
});

test("a news title holding markup shows as text", async () => {
  const hazirla = (arka) => arka.yanit("akis", () => [{ baslik: "<img src=x onerror=alert(1)><b>Yeni</b>", ozet: "<script>1</script>", slug: "yeni", tarih: "2026-01-02", etiket: "<i>e</i>" }]);
  await sayfaIle({ hazirla }, async (s) => {
    await s.anaEkran();
    await s.page.locator(".haber__baslik").waitFor();
    assert.equal(await s.metin(".haber__baslik"), "<img src=x onerror=alert(1)><b>Yeni</b>");
    assert.equal(await s.metin(".haber__ozet"), "<script>1</script>");
    assert.equal(await s.page.locator(".haber img, .haber b, .haber script, .haber i").count(), 0);
  });
});

test("the main screen: document, rows 40/270/rest/104, both fonts, no policy violation", async () => {
  await sayfaIle({}, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(async () => {
      await document.fonts.ready;
      const boy = (sec) => document.querySelector(sec).getBoundingClientRect().height;
      return {
        dil: document.documentElement.lang,
        tema: document.documentElement.dataset.tema,
        baslik: document.title,
        simge: document.querySelector("link[rel=icon]").getAttribute("href"),
        satirlar: [boy(".cubuk"), boy(".sahne"), boy(".haberler"), boy(".iskele")],
        aileler: [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family),
      };
    });
    assert.equal(r.dil, "tr");
    assert.equal(r.tema, "kutup");
    assert.equal(r.baslik, "Tarvosen");
    assert.match(r.simge, /^\/assets\/simge-[0-9a-f]{8}\.png$/);
    assert.deepEqual(r.satirlar, [40, 270, 660 - 4 - 40 - 270 - 104, 104]);
    assert.ok(r.aileler.includes("Onest") && r.aileler.includes("Pixelify Sans"), r.aileler.join(","));
    await s.ekran("ana-ekran");
  });
});

test("only text outside Latin-1 fetches the latin-ext files of a family", async () => {
  const hazirla = (arka) => arka.tut("baslangic");
  await sayfaIle({ hazirla }, async (s) => {
    await s.page.locator(".acilis__metin").waitFor();
    await s.page.evaluate(() => document.fonts.ready);
    const ext = () => s.istekler.filter((y) => y.includes("latin-ext")).map((y) => y.replace(/-[0-9a-f]{8}\./, ".")).sort();
    assert.deepEqual(ext(), []);
    await s.page.evaluate(async () => {
      for (const aile of ['"Onest"', '"Pixelify Sans"']) {
        const p = document.createElement("p");
        p.textContent = "ğşİ";
        p.style.setProperty("font-family", aile);
        document.body.append(p);
      }
      await document.fonts.ready;
    });
    assert.deepEqual(ext(), ["/assets/onest-latin-ext-wght-normal.woff2", "/assets/pixelify-sans-latin-ext-wght-normal.woff2"]);
  });
});

// A digest of the sky canvas's pixels.
const gokOzeti = (s) => s.page.evaluate(() => {
  const c = document.querySelector(".sahne__gok");
  const v = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let i = 0; i < v.length; i++) h = (h * 31 + v[i]) >>> 0;
  return h;
});

test("sky: a quarter of the element, redrawn per frame, not while hidden, resumed when shown", async () => {
  await sayfaIle({ saat: new Date("2026-06-01T12:00:00Z") }, async (s) => {
    await s.anaEkran();
    const boyut = await s.page.evaluate(async () => {
      const c = document.querySelector(".sahne__gok");
      const r = c.getBoundingClientRect();
      const { gokBoyutu } = await import(document.querySelector("script[type=module]").src);
      return { c: [c.width, c.height], el: [r.width, r.height], kucuk: gokBoyutu(100, 60), sinir: gokBoyutu(160, 120) };
    });
    assert.deepEqual(boyut.c, [Math.floor(boyut.el[0] / 4), Math.floor(boyut.el[1] / 4)]);
    assert.deepEqual(boyut.kucuk, { w: 40, h: 30 });
    assert.deepEqual(boyut.sinir, { w: 40, h: 30 });

    const once = await gokOzeti(s);
    await s.zaman(100);
    const sonra = await gokOzeti(s);
    assert.notEqual(sonra, once, "frames differ");

    await s.gorunurluk(false);
    await s.zaman(100);
    const gizli = await gokOzeti(s);
    await s.zaman(1000);
    assert.equal(await gokOzeti(s), gizli, "nothing drawn while hidden");
    await s.gorunurluk(true);
    await s.zaman(100);
    assert.notEqual(await gokOzeti(s), gizli, "drawing resumes");
  });
});

test("reduced motion: one sky frame, and every animation and transition is none", async () => {
  await sayfaIle({ saat: new Date("2026-06-01T12:00:00Z"), azHareket: true, durum: ornek("akis-dosyalar") }, async (s) => {
    await s.anaEkran();
    const once = await gokOzeti(s);
    await s.zaman(1000);
    assert.equal(await gokOzeti(s), once);
    await s.page.locator(".cubuk__dugme").first().click();
    await s.sakin();
    const hareketliler = await s.page.evaluate(() => {
      const kalan = [];
      for (const el of document.querySelectorAll("*")) {
        for (const sozde of [null, "::before", "::after"]) {
          const c = getComputedStyle(el, sozde);
          if (c.animationName !== "none" || !(c.transitionProperty === "none" || c.transitionDuration.split(",").every((d) => parseFloat(d) === 0))) {
            kalan.push(`${el.className}${sozde ?? ""}: ${c.animationName} ${c.transitionProperty} ${c.transitionDuration}`);
          }
        }
      }
      return kalan;
    });
    assert.deepEqual(hareketliler, []);
  });
});

test("without reduced motion the open-server light blinks and the mascot hops fast during a flow", async () => {
  await sayfaIle({ durum: ornek("akis-dosyalar") }, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(() => ({
      isik: getComputedStyle(document.querySelector(".nabiz__isik")).animationName,
      maskot: getComputedStyle(document.querySelector(".maskot")).animationDuration,
    }));
    assert.equal(r.isik, "yanip-son");
    assert.equal(r.maskot, "0.7s");
  });
});

test("at zoom 0.8 the layout keeps its proportions", async () => {
  await sayfaIle({ olcek: 0.8 }, async (s) => {
    await s.anaEkran();
    const r = await s.page.evaluate(() => {
      const boy = (sec) => document.querySelector(sec).getBoundingClientRect();
      return {
        ic: [innerWidth, innerHeight],
        tasma: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        satirlar: [".cubuk", ".sahne", ".haberler", ".iskele"].map((x) => boy(x).height),
        oyna: [boy(".oyna").width, boy(".oyna").height],
      };
    });
    assert.deepEqual(r.ic, [1120, 660]);
    assert.deepEqual(r.tasma, [1120, 660]);
    assert.deepEqual(r.satirlar, [40, 270, 242, 104]);
    assert.deepEqual(r.oyna, [230, 66]);
    const png = await s.page.screenshot();
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [896, 528]);
    await s.ekran("yakinlastirma-0.8");
  });
});
