// The CRT look in the page: the look's shader, the window's own source (crt_look.glsl, fetched
// beside the page), drawn by WebGL2 into a canvas of its own at the picture's size in device
// pixels. The frame goes up as its palette indices (an R8UI texture) and its DAC (a 256 x 1
// texture of the sharp picture's 8-bit codes), as in the window.
//
//   createCrtView(canvas)  resolves to a view, or to null where WebGL2 or the shader cannot be
//                          had (the page then keeps the sharp look)
//   view.draw(indices, width, height, dac)  the picture: width * height indices, 768 DAC bytes
//   view.redraw()          the picture again (after the canvas's size changed)
//   view.clear()           black
//   view.pixels()          the canvas's pixels as RGBA rows from the top, drawn again first
//   view.lost()            true while the WebGL context is lost (the page shows the sharp
//                          picture meanwhile)
//   view.onchange          called when the context is lost, and when it is back (the view made
//                          again: the page draws its picture into it anew) or cannot be
'use strict';

(() => {
  const kEsFirstLines = '#version 300 es\nprecision highp float;\nprecision highp int;\n' +
      'precision highp usampler2D;\n';
  const kVertexShader = `${kEsFirstLines}
void main() {
  vec2 at = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(at, 0.0, 1.0);
}
`;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      throw new Error(`the shader does not compile: ${gl.getShaderInfoLog(shader)}`);
    }
    return shader;
  }

  function texture(gl) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return t;
  }

  function link(gl, body) {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, kVertexShader));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, kEsFirstLines + body));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error(`the shader does not link: ${gl.getProgramInfoLog(program)}`);
    }
    return program;
  }

  async function createCrtView(canvas) {
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false });
    if (!gl) return null;
    let body;
    let inner;
    try {
      const response = await fetch('crt_look.glsl');
      if (!response.ok) throw new Error(`crt_look.glsl: ${response.status}`);
      body = await response.text();
      inner = makeView(gl, link(gl, body));
    } catch (error) {
      console.warn(`vorintro: no CRT look: ${error.message || error}`);
      return null;
    }
    // A lost context (the GPU reset, the browser reclaimed it) takes every object made in it:
    // once it is back they are made again; until then, and for good where that fails, the page
    // shows the sharp picture.
    let lost = false;
    const view = {
      draw: (...args) => inner.draw(...args),
      redraw: () => inner.redraw(),
      clear: () => inner.clear(),
      pixels: () => inner.pixels(),
      lost: () => lost,
      onchange: null,
    };
    canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();  // asks for the context back
      lost = true;
      view.onchange?.();
    });
    canvas.addEventListener('webglcontextrestored', () => {
      try {
        inner = makeView(gl, link(gl, body));
        lost = false;
      } catch (error) {
        console.warn(`vorintro: the CRT look could not be made again: ${error.message || error}`);
      }
      view.onchange?.();
    });
    return view;
  }

  function makeView(gl, program) {
    const indices = texture(gl);
    const palette = texture(gl);
    const vertices = gl.createVertexArray();
    const where = (name) => gl.getUniformLocation(program, name);
    gl.useProgram(program);
    gl.uniform1i(where('u_indices'), 0);
    gl.uniform1i(where('u_palette'), 1);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    const colours = new Uint8Array(4 * 256);
    let source = null;  // { width, height }

    function render() {
      const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
      gl.viewport(0, 0, width, height);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      if (!source) return;
      gl.useProgram(program);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, indices);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, palette);
      gl.uniform2i(where('u_source'), source.width, source.height);
      // Mode 13h's 200 rows are double-scanned; text mode's 400 are a beam line each.
      gl.uniform1i(where('u_lines_per_row'), source.height === 200 ? 2 : 1);
      gl.uniform4f(where('u_picture'), 0, 0, width, height);
      gl.bindVertexArray(vertices);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    return {
      draw(pixels, width, height, dac) {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, indices);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, width, height, 0, gl.RED_INTEGER,
                      gl.UNSIGNED_BYTE, pixels);
        for (let i = 0; i < 256; i++) {
          for (let c = 0; c < 3; c++) {
            colours[4 * i + c] = Math.floor(((dac[3 * i + c] & 63) * 255 + 31) / 63);
          }
          colours[4 * i + 3] = 255;
        }
        gl.activeTexture(gl.TEXTURE1);
        gl.bindTexture(gl.TEXTURE_2D, palette);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, colours);
        source = { width, height };
        render();
      },
      redraw: render,
      clear() {
        source = null;
        render();
      },
      pixels() {
        render();
        const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
        const bottomUp = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
        const rows = new Uint8Array(bottomUp.length);
        for (let y = 0; y < height; y++) {
          rows.set(bottomUp.subarray((height - 1 - y) * width * 4, (height - y) * width * 4),
                   y * width * 4);
        }
        return { width, height, rows };
      },
    };
  }

  window.createCrtView = createCrtView;
})();
