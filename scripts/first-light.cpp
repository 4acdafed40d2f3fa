// For the window bench: waits on the X display for the first top-level window to be mapped,
// then for the first pixel in it that is not black, and prints both moments as seconds since
// the epoch ("mapped T", "lit T"). Ends after either one `TIMEOUT` seconds (default 10) on.
//   c++ -O2 scripts/first-light.cpp -lX11 -o first-light && ./first-light [TIMEOUT] &
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool AnyLit(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  if (image->bits_per_pixel == 32) {  // read the pixels as they lie: a quick look, often
    for (int y = 0; y < image->height && !lit; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
      for (int x = 0; x < image->width && !lit; ++x) lit = (row[x] & 0xFFFFFF) != 0;
    }
  } else {
    for (int y = 0; y < image->height && !lit; ++y) {
      for (int x = 0; x < image->width && !lit; ++x) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    }
  }
  XDestroyImage(image);
  return lit;
}

}  // namespace

int main(int argc, char** argv) {
  double deadline = Now() + (argc > 1 ? std::atof(argv[1]) : 10.0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready %.6f\n", Now());
  std::fflush(stdout);
  Window mapped = 0;
  while (mapped == 0 && Now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && mapped == 0) {
        mapped = event.xmap.window;
        std::printf("mapped %.6f\n", Now());
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (mapped == 0) poll(&fd, 1, 1);
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // the window may go meanwhile
  while (mapped != 0 && Now() < deadline) {
    if (AnyLit(display, mapped)) {
      std::printf("lit %.6f\n", Now());
      break;
    }
  }
  std::fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
