// Entry of the page script.

import { basla, tarayiciTuslariniKapat } from "./sayfa.js";
import { oge } from "./oge.js";
import { doldur } from "./metinler.js";
import { gokBoyutu } from "./gok.js";

tarayiciTuslariniKapat();
basla();

// For the page tests, which import this same module instance: the element factory, the
// text filler and the sky's canvas size.
export { oge, doldur, gokBoyutu };
