// The CRT look as a fragment shader: the picture as a 31.5 kHz VGA monitor drew it, one output
// pixel per invocation. The same rule as host::CrtLook (crt_look.h), which is its reference:
// read that file's comment for the model. The window (OpenGL ES 3.0, or OpenGL 3.3 core) and
// the web player (WebGL2) put their own first lines before this text: the #version line, and
// for ES the default precisions (highp float, int and usampler2D).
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

// Abramowitz and Stegun 7.1.26 (error below 1.5e-7).
float Erf(float x) {
  float a = abs(x);
  float t = 1.0 / (1.0 + 0.3275911 * a);
  float y = 1.0 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t +
                   0.254829592) *
                      t * exp(-a * a);
  return x < 0.0 ? -y : y;
}

// The normal distribution's cumulative function, and its integral (t Phi(t) + phi(t)).
float Phi(float t) { return 0.5 * (1.0 + Erf(t * 0.70710678)); }
vec3 Phi3(vec3 t) { return vec3(Phi(t.r), Phi(t.g), Phi(t.b)); }
float PhiIntegral(float t) { return t * Phi(t) + 0.39894228 * exp(-0.5 * t * t); }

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
  for (int j = first; j <= last; ++j) {
    float a = float(j);
    float w = PhiIntegral((x1 - a) / spot) - PhiIntegral((x0 - a) / spot) -
              PhiIntegral((x1 - a - 1.0) / spot) + PhiIntegral((x0 - a - 1.0) / spot);
    sum += (w * spot / (x1 - x0)) * Light(j, row);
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

  vec3 light = vec3(0.0);
  int first = max(0, int(floor(y0 - 4.0 * kBeamSigmaBright - 0.5)));
  int last = min(int(lines) - 1, int(floor(y1 + 4.0 * kBeamSigmaBright - 0.5)));
  for (int k = first; k <= last; ++k) {
    vec3 c = RowLight(k / u_lines_per_row, x0, x1, spot);
    float line = float(k);
    float even = max(0.0, min(y1, line + 1.0) - max(y0, line)) / (y1 - y0);
    vec3 sigma = mix(vec3(kBeamSigmaDark), vec3(kBeamSigmaBright), clamp(c, 0.0, 1.0));
    vec3 beam = (Phi3((y1 - line - 0.5) / sigma) - Phi3((y0 - line - 0.5) / sigma)) / (y1 - y0);
    light += c * mix(vec3(even), beam, scan);
  }

  int phase = int(ox) - 3 * (int(ox) / 3);
  vec3 mask = mix(vec3(1.0 - 0.5 * kMaskStrength), vec3(1.0 + kMaskStrength),
                  vec3(equal(ivec3(phase), ivec3(0, 1, 2))));
  o_colour = vec4(pow(clamp(light * mask, 0.0, 1.0), vec3(1.0 / kGamma)), 1.0);
}
