// The player's timeline and keys, beside player.js: the same keys as the window's (Space pauses
// and resumes, Left and Right seek 5 s, with Shift 1 s, "," and "." step a frame while paused,
// Home goes to the start), and a bar that shows on hover, touch or focus and hides while the run
// plays untouched: a slider of the position (role slider, its value said as "12.40 s,
// starfield"), marks where the scenes begin, the time, and a button that copies a link to the
// moment shown (the page's address with `t` and `start`).
//
// A seek replays the run up to its moment on a fresh machine (vorintro_seek_to and friends), so
// a moment shows the recorder's frame for it whichever way the player got there.
//
// For tests: window.vorintro.momentLink() is the link the button copies.
'use strict';

(() => {
  const kHideAfterMs = 2500;

  const stage = document.getElementById('stage');
  const api = window.vorintro;

  const bar = document.createElement('div');
  bar.id = 'timeline';
  bar.innerHTML = `
    <button id="play-pause" type="button" aria-label="Pause">Pause</button>
    <div class="track">
      <div class="marks" aria-hidden="true"></div>
      <input id="position" type="range" min="0" max="20" step="0.01" value="0"
             aria-label="Position in the intro">
    </div>
    <span id="position-text" class="time">0.00 s</span>
    <button id="copy-link" type="button">Copy a link to this moment</button>
    <span id="timeline-note" class="note" role="status" aria-live="polite"></span>`;
  stage.appendChild(bar);
  const slider = bar.querySelector('#position');
  const marks = bar.querySelector('.marks');
  const timeText = bar.querySelector('#position-text');
  const playPause = bar.querySelector('#play-pause');
  const copyLink = bar.querySelector('#copy-link');
  const note = bar.querySelector('#timeline-note');

  let length = 0;       // of the run playing, in seconds; 0 before one has started
  let dragging = false;
  let hideTimer = 0;

  const module = () => api.player();
  const running = () => api.running();
  const paused = () => running() && module()._vorintro_paused() === 1;
  const position = () => (module() ? module()._vorintro_position_seconds() : 0);
  const scene = () => (module() ? module().UTF8ToString(module()._vorintro_scene()) : '');

  function seconds(s) {
    return `${s.toFixed(2)} s`;
  }

  // --- Showing and hiding -----------------------------------------------------------------------

  function show() {
    bar.classList.add('shown');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideIfUntouched, kHideAfterMs);
  }

  function hideIfUntouched() {
    if (!running() || paused() || dragging || bar.contains(document.activeElement)) {
      hideTimer = setTimeout(hideIfUntouched, kHideAfterMs);
      return;
    }
    bar.classList.remove('shown');
  }

  stage.addEventListener('pointermove', show);
  stage.addEventListener('pointerdown', show);
  stage.addEventListener('touchstart', show, { passive: true });
  bar.addEventListener('focusin', show);

  // --- The run's map: its length and where its scenes begin ---------------------------------------

  function drawMarks() {
    const m = module();
    length = m._vorintro_length_seconds();
    slider.max = String(length);
    marks.textContent = '';
    const count = m._vorintro_scene_count();
    for (let i = 0; i < count; i++) {
      const name = m.UTF8ToString(m._vorintro_scene_name(i));
      const at = m._vorintro_scene_begins(i);
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${length > 0 ? (100 * at) / length : 0}%`;
      mark.title = `${name} at ${seconds(at)}`;
      mark.dataset.scene = name;
      marks.appendChild(mark);
    }
  }

  // --- Following the run --------------------------------------------------------------------------

  function update() {
    if (running()) {
      if (length === 0) drawMarks();
      const at = position();
      const where = scene();
      const text = where ? `${seconds(at)}, ${where}` : seconds(at);
      if (!dragging) slider.value = String(at);
      slider.setAttribute('aria-valuetext', text);
      timeText.textContent = seconds(at);
      const label = paused() ? 'Play' : 'Pause';
      if (playPause.textContent !== label) {
        playPause.textContent = label;
        playPause.setAttribute('aria-label', label);
      }
    } else {
      length = 0;
    }
    requestAnimationFrame(update);
  }
  requestAnimationFrame(update);

  // --- Seeking ------------------------------------------------------------------------------------

  function seekTo(s) {
    if (running()) module()._vorintro_seek_to(Math.max(0, s));
  }
  function seekBy(s) {
    if (running()) module()._vorintro_seek_by(s);
  }
  function step(frames) {
    if (paused()) module()._vorintro_step(frames);
  }
  function togglePause() {
    if (running()) api.setPaused(!paused());
  }

  slider.addEventListener('pointerdown', () => {
    dragging = true;
  });
  addEventListener('pointerup', () => {
    dragging = false;
  });
  slider.addEventListener('input', () => seekTo(Number(slider.value)));
  playPause.addEventListener('click', togglePause);

  // The player's keys, on the slider too (its arrows seek as everywhere else, by 5 s).
  addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || !running()) return;
    const key = event.key;
    let handled = true;
    if (key === ' ') {
      if (!event.repeat) togglePause();
    } else if (key === 'ArrowLeft') {
      seekBy(event.shiftKey ? -1 : -5);
    } else if (key === 'ArrowRight') {
      seekBy(event.shiftKey ? 1 : 5);
    } else if (key === ',') {
      step(-1);
    } else if (key === '.') {
      step(1);
    } else if (key === 'Home') {
      seekTo(0);
    } else if (key === 'End' && event.target === slider) {
      seekTo(length);
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      show();
    }
  }, true);

  // --- A link to the moment -----------------------------------------------------------------------

  function momentLink() {
    const url = new URL(location.href);
    url.searchParams.set('start', api.startTime());
    url.searchParams.set('t', position().toFixed(2));
    return url.toString();
  }

  copyLink.addEventListener('click', async () => {
    const link = momentLink();
    try {
      await navigator.clipboard.writeText(link);
      note.textContent = 'Link copied';
    } catch (error) {
      note.textContent = link;  // no clipboard here: the link to copy by hand
    }
    show();
  });

  api.momentLink = momentLink;
})();
