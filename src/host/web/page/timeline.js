// The player's timeline and keys, beside player.js (window.vorintroControls): the window's keys
// (Space pauses and resumes, Left and Right seek 5 s, with Shift 1 s, "," and "." step a frame
// while paused, Home goes to the start), and a bar that shows on hover, touch or focus and hides
// while the run plays untouched: a pause button, a slider of the position (role slider, its value
// said as "12.40 s, starfield"), marks where the scenes begin, the time, and a button that copies
// a link to the moment shown (the page's address with `t` and `start`).
//
// A seek replays the run up to its moment on a fresh machine, so a moment shows the recorder's
// frame for it whichever way the player got there. The position is the picture on the screen's,
// by the page's clock (the machine runs ahead of it).
//
// Hidden, the bar costs nothing: it follows the run only while shown (an animation frame each,
// writing only what changed), and its marks are laid out when it first shows during a run.
'use strict';

(() => {
  const kHideAfterMs = 2500;

  const stage = document.getElementById('stage');
  const controls = window.vorintroControls;

  const bar = document.createElement('div');
  bar.id = 'timeline';
  bar.innerHTML = `
    <button id="play-pause" type="button">Pause</button>
    <div class="track">
      <div class="marks" aria-hidden="true"></div>
      <input id="position" type="range" min="0" max="20" step="0.01" value="0"
             aria-label="Position in the intro" aria-valuetext="0.00 s">
    </div>
    <span id="position-text" class="time" aria-hidden="true">0.00 s</span>
    <button id="copy-link" type="button">Copy a link to this moment</button>
    <span id="timeline-note" class="note" role="status" aria-live="polite"></span>`;
  stage.insertBefore(bar, document.getElementById('look'));
  const slider = bar.querySelector('#position');
  const marks = bar.querySelector('.marks');
  const timeText = bar.querySelector('#position-text');
  const playPause = bar.querySelector('#play-pause');
  const copyLink = bar.querySelector('#copy-link');
  const note = bar.querySelector('#timeline-note');

  let shown = false;
  let follow = 0;         // the animation frame that follows the run while shown
  let hideTimer = 0;
  let dragging = false;
  let markedRun = null;   // the run the marks and the slider's length are of
  const last = { value: '', text: '', label: '' };  // what the bar says now

  function seconds(s) {
    return `${s.toFixed(2)} s`;
  }

  // --- Showing and hiding -----------------------------------------------------------------------

  function show() {
    if (!controls.playing()) return;
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideIfUntouched, kHideAfterMs);
    if (shown) return;
    shown = true;
    bar.classList.add('shown');
    update();
  }

  function hide() {
    shown = false;
    bar.classList.remove('shown');
    cancelAnimationFrame(follow);
    follow = 0;
    clearTimeout(hideTimer);
  }

  // Stays while paused, dragged or focused; what ends those shows it again, and so hides it later.
  function hideIfUntouched() {
    if (controls.paused() || dragging || bar.contains(document.activeElement)) return;
    hide();
  }

  stage.addEventListener('pointermove', show);
  stage.addEventListener('pointerdown', show);
  bar.addEventListener('focusin', show);
  bar.addEventListener('focusout', show);

  // --- The run's map: its length and where its scenes begin -------------------------------------

  function drawMarks() {
    const map = controls.runMap();
    if (map.length <= 0) return;
    markedRun = controls.run();
    slider.max = String(map.length);
    marks.textContent = '';
    for (const { name, begins } of map.scenes) {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${(100 * begins) / map.length}%`;
      mark.title = `${name} from ${seconds(begins)}`;
      mark.dataset.scene = name;
      marks.appendChild(mark);
    }
  }

  // --- Following the run --------------------------------------------------------------------------

  function say(key, value, write) {
    if (last[key] === value) return;
    last[key] = value;
    write(value);
  }

  function update() {
    follow = 0;
    if (!controls.playing()) {
      hide();
      return;
    }
    if (markedRun !== controls.run()) drawMarks();
    const at = controls.position();
    if (!dragging) say('value', String(at.seconds), (v) => { slider.value = v; });
    say('text', at.scene ? `${seconds(at.seconds)}, ${at.scene}` : seconds(at.seconds), (v) => {
      slider.setAttribute('aria-valuetext', v);
      timeText.textContent = seconds(at.seconds);
    });
    say('label', at.paused ? 'Play' : 'Pause', (v) => { playPause.textContent = v; });
    follow = requestAnimationFrame(update);
  }

  // --- Seeking ------------------------------------------------------------------------------------

  function togglePause() {
    controls.setPaused(!controls.paused());
    show();
  }

  slider.addEventListener('pointerdown', () => {
    dragging = true;
  });
  addEventListener('pointerup', () => {
    if (!dragging) return;
    dragging = false;
    show();
  });
  slider.addEventListener('input', () => controls.seekTo(Number(slider.value)));
  playPause.addEventListener('click', togglePause);

  // The player's keys, the slider's too (its arrows seek as everywhere else), only while a run
  // plays; a key held down repeats its seek.
  addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || !controls.playing()) return;
    const key = event.key;
    if (key === ' ') {
      if (!event.repeat) togglePause();
    } else if (key === 'ArrowLeft' || key === 'ArrowRight') {
      controls.seekBy((key === 'ArrowLeft' ? -1 : 1) * (event.shiftKey ? 1 : 5));
    } else if (key === ',' || key === '.') {
      controls.step(key === ',' ? -1 : 1);
    } else if (key === 'Home') {
      controls.seekTo(0);
    } else if (key === 'End' && event.target === slider) {
      controls.seekTo(Number(slider.max));
    } else {
      return;
    }
    event.preventDefault();
    show();
  }, true);

  // --- A link to the moment -----------------------------------------------------------------------

  copyLink.addEventListener('click', async () => {
    const link = controls.momentLink();
    try {
      await navigator.clipboard.writeText(link);
      note.textContent = 'Link copied';
    } catch (error) {
      note.textContent = link;  // no clipboard here: the link to copy by hand
    }
    show();
  });
})();
