// The command channel of window "ana": the one way the page reaches the launcher.
//
// A call posts the JSON text of {komut, argumanlar} to the window's script message
// handler "tarvosen": the command's name and its argument object. The launcher answers
// every call with one envelope:
//   {ok: true, deger}  -> the promise resolves with `deger` (null for no answer)
//   {ok: false, hata}  -> the promise rejects with `hata`, an error record {tur, ileti}
//                         or the frame's own text
// The envelope may come as an object or as its JSON text. A fault of the channel
// itself (no handler, a failed post, an answer that is no envelope) rejects with an
// Error, which the page treats as an unexpected failure.

function isleyici() {
  const h = globalThis.webkit?.messageHandlers?.tarvosen;
  if (!h || typeof h.postMessage !== "function") throw new Error("komut kanalı yok");
  return h;
}

export async function cagir(komut, argumanlar = {}) {
  let yanit = await isleyici().postMessage(JSON.stringify({ komut: String(komut), argumanlar }));
  if (typeof yanit === "string") yanit = JSON.parse(yanit);
  if (yanit !== null && typeof yanit === "object" && typeof yanit.ok === "boolean") {
    if (yanit.ok) return yanit.deger ?? null;
    throw yanit.hata;
  }
  throw new Error("komut kanalından geçersiz yanıt");
}
