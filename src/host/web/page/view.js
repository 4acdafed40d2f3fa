// The visible picture: the display's pixels in the largest 4:3 box of the page, sharp and without
// uneven pixel widths, as the window shows them. The picture is scaled up by whole factors with
// nearest neighbour into the canvas's own pixels, which the browser's compositor then scales
// smoothly (bilinearly) to the box. The whole factors are the window's (the smallest that reach
// the box), but at most about kMaxPrescaledWidth pixels wide: drawing the prescale is the page's
// work on its main thread at each picture, and past that width it would cost more than it shows
// (on a large screen the compositor's smooth last step blends a few pixels at each edge in place
// of one).
//
//   const view = createView(canvas, source)   source: the canvas with the display's own pixels
//   view.layout(box)   box: { cssWidth, cssHeight, width, height } (the box; width and height in
//                      device pixels)
//   view.show()        the source holds a new picture (of any size)
//   view.clear()       black
'use strict';

function createView(canvas, source) {
  const kMaxPrescaledWidth = 640;
  const context = canvas.getContext('2d', { alpha: false });
  let box = null;
  let shown = false;

  // The whole factor for `from` pixels to reach `to`, capped.
  function factor(from, to, cap) {
    return Math.max(1, Math.min(Math.ceil(to / from), cap));
  }

  // Sizes the canvas for a source of width x height.
  function fit(width, height) {
    if (!box) return;
    const cap = Math.max(1, Math.round(kMaxPrescaledWidth / width));
    const w = width * factor(width, box.width, cap);
    const h = height * factor(height, box.height, cap);
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }

  function drawSource() {
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
  }

  return {
    layout(next) {
      box = next;
      canvas.style.width = `${box.cssWidth}px`;
      canvas.style.height = `${box.cssHeight}px`;
      fit(source.width, source.height);
      if (shown) {
        drawSource();
      } else {
        this.clear();
      }
    },
    show() {
      fit(source.width, source.height);
      shown = true;
      drawSource();
    },
    clear() {
      shown = false;
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
    },
  };
}
