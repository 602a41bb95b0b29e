// The window commands of window "ana". The window has no frame of its own: the page
// draws its title bar, and a press in its drag regions calls `surukle`, which moves the
// window for as long as the primary button stays held.

import { cagir } from "/assets/kanal.js";

export const kucult = () => cagir("plugin:window|minimize", {});
export const kapat = () => cagir("plugin:window|close", {});
export const surukle = () => cagir("plugin:window|start_dragging", {});
