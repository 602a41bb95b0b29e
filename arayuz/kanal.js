// The command channel of window "ana": the one way the page reaches the launcher.
//
// A call posts the JSON text of {komut, argumanlar} to the window's script message
// handler "tarvosen": the command's name and its argument object. The launcher answers
// every call with one envelope:
//   {ok: true, deger}  -> the promise resolves with `deger` (null for no answer)
//   {ok: false, hata}  -> the promise rejects with `hata`, an error record {tur, ileti}
//                         or the frame's own text
// The envelope may come as an object or as its JSON text. A failure of the channel
// itself rejects with its message as text.

const GECERSIZ_YANIT = "komut kanalından geçersiz yanıt";

function isleyici() {
  const h = globalThis.webkit?.messageHandlers?.tarvosen;
  if (!h || typeof h.postMessage !== "function") throw "komut kanalı yok";
  return h;
}

export async function cagir(komut, argumanlar = {}) {
  let yanit;
  try {
    yanit = await isleyici().postMessage(JSON.stringify({ komut: String(komut), argumanlar }));
  } catch (e) {
    throw typeof e === "string" ? e : String(e?.message ?? e);
  }
  if (typeof yanit === "string") {
    try {
      yanit = JSON.parse(yanit);
    } catch {
      throw GECERSIZ_YANIT;
    }
  }
  if (yanit !== null && typeof yanit === "object" && typeof yanit.ok === "boolean") {
    if (yanit.ok) return yanit.deger ?? null;
    throw yanit.hata;
  }
  throw GECERSIZ_YANIT;
}
