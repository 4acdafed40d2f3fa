// The CRT look as a fragment shader: the picture as a 31.5 kHz VGA monitor drew it, one output
// pixel per invocation. The same rule as host::CrtLook (crt_look.h), which is its reference:
// read that file's comment for the model. The window (OpenGL 3.3 core, or OpenGL ES 3.0, whose
// GLSL WebGL2 takes too) puts its own first lines before this text: the #version line, and for
// ES the default precisions (highp float, int and usampler2D).
//
// Inputs: the frame's palette indices as an R8UI texture (source width x height), its 256
// colours as an RGBA8 texture of 256 x 1 holding the sharp picture's 8-bit codes, and the
// picture's place in the framebuffer in window coordinates (x, y of its bottom left corner,
// width, height).

uniform usampler2D u_indices;
uniform sampler2D u_palette;
uniform ivec2 u_source;       // the source image's size in pixels
uniform int u_lines_per_row;  // beam lines per source row: 2 in mode 13h, 1 in text mode
uniform vec4 u_picture;       // x, y, width, height in framebuffer pixels
out vec4 o_colour;

// The look's numbers: host::CrtLook holds the same ones, and a test compares them.
const float kGamma = 2.2;             // the tube's light per code: code ^ kGamma
const float kSpotSigma = 0.30;        // the spot's width across, in 1/320ths of the picture
const float kBeamSigmaDark = 0.25;    // the beam's height for a dark line, in line pitches
const float kBeamSigmaBright = 0.40;  // ... and for a full one
const float kMaskStrength = 0.12;     // the aperture grille's stripes, by output pixel column
const float kScanFadeFrom = 2.5;      // output rows per line below which no line structure shows
const float kScanFadeTo = 4.0;        // ... and from which all of it shows

// The normal distribution's cumulative function at t, given e = exp(-t^2 / 2): erf(t / sqrt 2)
// by Abramowitz and Stegun 7.1.26 (error below 1.5e-7), whose exp(-x^2) is that same e.
float PhiOf(float t, float e) {
  float u = 1.0 / (1.0 + 0.3275911 * 0.70710678 * abs(t));
  float y = 1.0 - ((((1.061405429 * u - 1.453152027) * u + 1.421413741) * u - 0.284496736) * u +
                   0.254829592) *
                      u * e;
  return 0.5 * (1.0 + (t < 0.0 ? -y : y));
}
float Phi(float t) { return PhiOf(t, exp(-0.5 * t * t)); }
vec3 Phi3(vec3 t) { return vec3(Phi(t.r), Phi(t.g), Phi(t.b)); }
// Its integral, t Phi(t) + phi(t).
float PhiIntegral(float t) {
  float e = exp(-0.5 * t * t);
  return t * PhiOf(t, e) + 0.39894228 * e;
}

vec3 Light(int x, int row) {
  uint index = texelFetch(u_indices, ivec2(x, row), 0).r;
  vec3 code = texelFetch(u_palette, ivec2(int(index), 0), 0).rgb;
  return pow(code, vec3(kGamma));
}

// A source row's light over the footprint [x0, x1) of an output column, in source pixels:
// each source pixel a box, spread by a gaussian spot of `spot`, averaged over the footprint.
vec3 RowLight(int row, float x0, float x1, float spot) {
  vec3 sum = vec3(0.0);
  int first = max(0, int(floor(x0 - 4.0 * spot)));
  int last = min(u_source.x - 1, int(floor(x1 + 4.0 * spot)));
  // Each pixel's box from its left edge a to a + 1; the integrals at an edge serve the pixels
  // on both sides of it.
  float left0 = PhiIntegral((x0 - float(first)) / spot);
  float left1 = PhiIntegral((x1 - float(first)) / spot);
  for (int j = first; j <= last; ++j) {
    float right0 = PhiIntegral((x0 - float(j) - 1.0) / spot);
    float right1 = PhiIntegral((x1 - float(j) - 1.0) / spot);
    float w = left1 - left0 - right1 + right0;
    sum += (w * spot / (x1 - x0)) * Light(j, row);
    left0 = right0;
    left1 = right1;
  }
  return sum;
}

void main() {
  vec2 at = gl_FragCoord.xy - u_picture.xy;
  float ox = floor(at.x);
  float oy = u_picture.w - 1.0 - floor(at.y);  // from the top
  float width = float(u_source.x);
  float lines = float(u_source.y * u_lines_per_row);
  float x0 = ox * width / u_picture.z;
  float x1 = (ox + 1.0) * width / u_picture.z;
  float y0 = oy * lines / u_picture.w;
  float y1 = (oy + 1.0) * lines / u_picture.w;
  float spot = kSpotSigma * width / 320.0;
  float scan = smoothstep(kScanFadeFrom, kScanFadeTo, u_picture.w / lines);

  // Without line structure only the lines the footprint covers give it light.
  int first = int(floor(y0));
  int last = min(int(lines) - 1, int(ceil(y1)) - 1);
  if (scan > 0.0) {
    first = max(0, int(floor(y0 - 4.0 * kBeamSigmaBright - 0.5)));
    last = min(int(lines) - 1, int(floor(y1 + 4.0 * kBeamSigmaBright - 0.5)));
  }
  vec3 light = vec3(0.0);
  vec3 c = vec3(0.0);
  int row = -1;
  for (int k = first; k <= last; ++k) {
    if (k / u_lines_per_row != row) {  // a double-scanned row's two lines share its light
      row = k / u_lines_per_row;
      c = RowLight(row, x0, x1, spot);
    }
    float line = float(k);
    float even = max(0.0, min(y1, line + 1.0) - max(y0, line)) / (y1 - y0);
    if (scan > 0.0) {
      vec3 sigma = mix(vec3(kBeamSigmaDark), vec3(kBeamSigmaBright), clamp(c, 0.0, 1.0));
      vec3 beam =
          (Phi3((y1 - line - 0.5) / sigma) - Phi3((y0 - line - 0.5) / sigma)) / (y1 - y0);
      light += c * mix(vec3(even), beam, scan);
    } else {
      light += c * even;
    }
  }

  int phase = int(ox) - 3 * (int(ox) / 3);
  vec3 mask = mix(vec3(1.0 - 0.5 * kMaskStrength), vec3(1.0 + kMaskStrength),
                  vec3(equal(ivec3(phase), ivec3(0, 1, 2))));
  o_colour = vec4(pow(clamp(light * mask, 0.0, 1.0), vec3(1.0 / kGamma)), 1.0);
}
