// Stand-in for the frame's command script while the frame has none: the same calls over
// the same channel. The reply is {ok: true, deger} or {ok: false, hata}, as an object or
// as its JSON text.
export async function cagir(komut, argumanlar = {}) {
  const yanit = await window.webkit.messageHandlers.tarvosen.postMessage(JSON.stringify({ komut, argumanlar }));
  const zarf = typeof yanit === "string" ? JSON.parse(yanit) : yanit;
  if (zarf && zarf.ok === true) return zarf.deger;
  throw zarf?.hata;
}
