// Stand-in for the frame's window-command script while the frame has none.
import { cagir } from "/assets/kanal.js";

export const kucult = () => cagir("plugin:window|minimize", {});
export const kapat = () => cagir("plugin:window|close", {});
export const surukle = () => cagir("plugin:window|start_dragging", {});
