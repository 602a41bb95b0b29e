// The scene's sky: stars, aurora and snow on a canvas of a quarter of the element's
// size, scaled up without smoothing by the style sheet.

const GOK_OLCEK = 4; // element pixels per canvas pixel
const GOK_EN_AZ_GENISLIK = 40; // canvas pixels
const GOK_EN_AZ_YUKSEKLIK = 30;
const KARE_ARALIGI_MS = 66;
const KARE_ZAMANI = 0.066; // sky time per drawn frame
const YILDIZ_ALANI = 520; // canvas pixels per star
const KAR_ALANI = 700; // canvas pixels per flake
const ISIK_EN_COK_SATIR = 46;
const ISIK_EN_AZ_SATIR = 10;

const CAMGOBEGI = [64, 226, 214];
const MOR = [178, 102, 255];

export function gokBoyutu(genislik, yukseklik) {
  return {
    w: Math.max(GOK_EN_AZ_GENISLIK, Math.floor(genislik / GOK_OLCEK)),
    h: Math.max(GOK_EN_AZ_YUKSEKLIK, Math.floor(yukseklik / GOK_OLCEK)),
  };
}

function sahneKur(w, h) {
  const yildizlar = [];
  const yildizSayisi = Math.floor((w * h) / YILDIZ_ALANI);
  for (let i = 0; i < yildizSayisi; i++) {
    yildizlar.push({
      x: Math.floor(Math.random() * w),
      y: Math.floor(Math.random() * h * 0.6),
      faz: Math.random() * Math.PI * 2,
      arti: Math.random() < 0.08,
    });
  }
  const kar = [];
  const karSayisi = Math.floor((w * h) / KAR_ALANI);
  for (let i = 0; i < karSayisi; i++) kar.push(taneKur(w, h, Math.random() * h));
  return { yildizlar, kar };
}

function taneKur(w, h, y) {
  return {
    x: Math.random() * w,
    y,
    boy: Math.random() < 0.25 ? 2 : 1,
    hiz: 0.25 + Math.random() * 0.55,
    faz: Math.random() * Math.PI * 2,
  };
}

function ciz(ctx, w, h, sahne, t) {
  ctx.clearRect(0, 0, w, h);
  // stars
  for (const y of sahne.yildizlar) {
    const a = 0.35 + 0.35 * Math.sin(0.8 * t + y.faz);
    ctx.fillStyle = `rgba(244, 240, 255, ${a.toFixed(3)})`;
    ctx.fillRect(y.x, y.y, 1, 1);
    if (y.arti) {
      ctx.fillRect(y.x - 1, y.y, 1, 1);
      ctx.fillRect(y.x + 1, y.y, 1, 1);
      ctx.fillRect(y.x, y.y - 1, 1, 1);
      ctx.fillRect(y.x, y.y + 1, 1, 1);
    }
  }
  // aurora: three bands of 2 x 2 cells
  const satirlar = Math.min(ISIK_EN_COK_SATIR, Math.max(ISIK_EN_AZ_SATIR, Math.round(h * 0.3)));
  for (let bant = 0; bant < 3; bant++) {
    const taban = h * (0.12 + bant * 0.09);
    for (let x = 0; x < w; x += 2) {
      const ust = taban + Math.sin(x * 0.045 + t * 0.6 + bant * 1.7) * h * 0.06 + Math.sin(x * 0.11 - t * 0.9 + bant) * h * 0.03;
      const boy = satirlar * (0.55 + 0.45 * Math.sin(x * 0.03 + t * 0.4 + bant * 2.1));
      for (let r = 0; r < boy; r += 2) {
        const renk = bant === 0 ? CAMGOBEGI : bant === 2 ? MOR : ((x + r) / 2) % 2 ? MOR : CAMGOBEGI;
        const a = 0.28 * (1 - r / boy);
        ctx.fillStyle = `rgba(${renk[0]}, ${renk[1]}, ${renk[2]}, ${a.toFixed(3)})`;
        ctx.fillRect(x, Math.floor(ust + r), 2, 2);
      }
    }
  }
  // snow
  ctx.fillStyle = "rgba(244, 240, 255, 0.85)";
  for (const k of sahne.kar) ctx.fillRect(Math.floor(k.x), Math.floor(k.y), k.boy, k.boy);
}

function karIlerlet(sahne, w, h, t) {
  for (const k of sahne.kar) {
    k.y += k.hiz;
    k.x += Math.sin(t * 1.3 + k.faz) * 0.3;
    if (k.y > h) Object.assign(k, taneKur(w, h, -k.boy));
    if (k.x < 0) k.x += w;
    if (k.x >= w) k.x -= w;
  }
}

// Starts drawing on `canvas`; `azHareket` (reduced motion) draws the first frame only.
// Nothing is drawn while the document is hidden; drawing resumes when it is shown.
export function gokBaslat(canvas, azHareket) {
  const kutu = canvas.getBoundingClientRect();
  const { w, h } = gokBoyutu(kutu.width, kutu.height);
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  ctx.imageSmoothingEnabled = false;
  const sahne = sahneKur(w, h);
  let t = 0;
  let son = -Infinity;
  let istek = 0;

  const kare = (simdi) => {
    istek = 0;
    if (document.hidden || !canvas.isConnected) return;
    if (simdi - son > KARE_ARALIGI_MS) {
      son = simdi;
      t += KARE_ZAMANI;
      karIlerlet(sahne, w, h, t);
      ciz(ctx, w, h, sahne, t);
    }
    istek = requestAnimationFrame(kare);
  };

  ciz(ctx, w, h, sahne, t);
  if (azHareket) return;
  son = performance.now();
  istek = requestAnimationFrame(kare);
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && !istek && canvas.isConnected) istek = requestAnimationFrame(kare);
  });
}
