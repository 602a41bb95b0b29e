/*
 * Copies a rectangle of the root window, so it sees whatever is on the screen there, even another
 * window on top. Rows follow each other: at width 100, the pixel in column 2 of row 1 has index
 * 102.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "destek/calisan.hpp"

namespace destek {

std::vector<std::uint32_t> pikseller(const XOturumu& x, const Geometri& g) {
  Display* d = XOpenDisplay(x.ekran().c_str());
  if (d == nullptr) return {};
  std::vector<std::uint32_t> renkler;
  XImage* resim = XGetImage(d, DefaultRootWindow(d), g.x, g.y, static_cast<unsigned>(g.genislik),
                            static_cast<unsigned>(g.yukseklik), AllPlanes, ZPixmap);
  if (resim != nullptr) {
    renkler.reserve(static_cast<std::size_t>(g.genislik) * static_cast<std::size_t>(g.yukseklik));
    for (int y = 0; y < g.yukseklik; ++y) {
      for (int x2 = 0; x2 < g.genislik; ++x2) {
        // The mask keeps the low 24 bits.
        renkler.push_back(static_cast<std::uint32_t>(XGetPixel(resim, x2, y) & 0xffffff));
      }
    }
    XDestroyImage(resim);
  }
  XCloseDisplay(d);
  return renkler;
}

}  // namespace destek
