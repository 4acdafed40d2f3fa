// The page around the web player (vorintro.js / vorintro.wasm): it fetches DAZAREVI.DAT into the
// emulated PC's DOS folder, starts a run on a click (browsers start sound only after a gesture),
// presents the newest picture at the display's refresh, plays the speaker through Web Audio,
// passes keys on and shows how the run ended.
//
// For tests and other programs:
//   index.html?start=HH:MM:SS.ff  the time of day at the start (the starfield's seed); default:
//                                 the local time
//   autoplay=1                    start without the click (for a browser that allows sound
//                                 without a gesture)
//   t=SECONDS                     open at that moment of the run (timeline.js seeks on); a
//                                 malformed one gives one line and status 64
//   document.body.dataset.state   "loading", "ready", "playing", then "ended"
//   document.body.dataset.status  the exit status, once ended
//   window.vorintro.emulatedSeconds()  the machine's emulated time
//   window.vorintro.frameNumber()      the number of the displayed frame that #screen shows
//   window.vorintro.player()           the WebAssembly module, once loaded (for timeline.js)
//   window.vorintro.running(), .startTime(), .setPaused(on)
//   canvas#screen                 the display's own pixels: 320 x 200 or 720 x 400
'use strict';

(() => {
  const kDataFile = 'DAZAREVI.DAT';
  const kDosFolder = '/dos';
  const kAudioRate = 48000;
  // Samples per audio callback: 10.7 ms. The page hears the speaker about 12 ms (the stream's
  // delay) + 2 blocks + the device's own latency after the machine sounded it.
  const kAudioBlock = 512;
  const kLoadFailed = 64;

  const params = new URLSearchParams(location.search);
  const body = document.body;
  const stage = document.getElementById('stage');
  const view = document.getElementById('view');
  const screen = document.getElementById('screen');
  const consoleText = document.getElementById('console');
  const startButton = document.getElementById('start');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const loading = document.getElementById('loading');
  const viewContext = view.getContext('2d', { alpha: false });
  const screenContext = screen.getContext('2d');

  let player = null;      // the WebAssembly module
  let data = null;        // the data file's bytes, or null when it could not be fetched
  let running = false;
  let shownSerial = -1;   // the picture #screen holds
  let shownFrame = 0;
  let havePicture = false;
  let audio = null;
  let audioStop = 0;
  let startTime = '';     // the time of day the run started at, as vorintro_play took it

  function setState(state) {
    body.dataset.state = state;
  }

  function writeConsole(text) {
    consoleText.hidden = false;
    consoleText.textContent += text;
  }

  function twoDigits(n) {
    return String(n).padStart(2, '0');
  }

  function localTimeOfDay() {
    const d = new Date();
    return `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}:${twoDigits(d.getSeconds())}` +
        `.${twoDigits(Math.floor(d.getMilliseconds() / 10))}`;
  }

  // --- Presenting -------------------------------------------------------------------------------

  // The window's geometry (host/common/geometry), in device pixels: the largest 4:3 picture in
  // the page, and the prescale of the source for it.
  function geometry() {
    const ratio = window.devicePixelRatio || 1;
    const at = player._vorintro_layout(Math.round(innerWidth * ratio),
                                       Math.round(innerHeight * ratio), screen.width,
                                       screen.height) >> 2;
    const [x, y, width, height, prescaledWidth, prescaledHeight] =
        player.HEAP32.subarray(at, at + 6);
    return { ratio, x, y, width, height, prescaledWidth, prescaledHeight };
  }

  // The picture scaled up by whole factors with nearest neighbour into #view's own pixels, which
  // the browser then scales smoothly (bilinearly) to its box on the screen: sharp pixels without
  // uneven widths, as the window shows them, for one pass over the pixels per picture.
  function layout() {
    if (!player) return;
    const g = geometry();
    view.style.width = `${g.width / g.ratio}px`;
    view.style.height = `${g.height / g.ratio}px`;
    if (view.width !== g.prescaledWidth || view.height !== g.prescaledHeight) {
      view.width = g.prescaledWidth;
      view.height = g.prescaledHeight;
    }
    drawView();
  }

  function drawView() {
    if (!havePicture) {
      viewContext.fillStyle = '#000';
      viewContext.fillRect(0, 0, view.width, view.height);
      return;
    }
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(screen, 0, 0, view.width, view.height);
  }

  // Copies the newest picture into #screen and the view, when it changed since the last call.
  function present() {
    const serial = player._vorintro_picture_serial();
    if (serial !== shownSerial) {
      const width = player._vorintro_picture_width();
      const height = player._vorintro_picture_height();
      if (width > 0 && height > 0) {
        const resized = screen.width !== width || screen.height !== height;
        if (resized) {
          screen.width = width;
          screen.height = height;
        }
        // The pixels straight from the player's memory, without a copy (its memory never grows).
        const at = player._vorintro_picture_rgba();
        const pixels = new Uint8ClampedArray(player.HEAPU8.buffer, at, width * height * 4);
        screenContext.putImageData(new ImageData(pixels, width, height), 0, 0);
        havePicture = true;
        if (resized) {
          layout();
        } else {
          drawView();
        }
      }
      shownSerial = serial;
    }
    // A later frame that looks the same is shown by the same picture.
    shownFrame = player._vorintro_picture_frame();
  }

  // The machine told of a new picture: shown at the next refresh of the display, together with
  // any that come before it (the newest only).
  let presentPending = false;
  function presentSoon() {
    if (presentPending) return;
    presentPending = true;
    requestAnimationFrame(() => {
      presentPending = false;
      present();
    });
  }

  // --- Sound ------------------------------------------------------------------------------------

  // Starts the page's audio; called from the click (or at once with autoplay). Without Web
  // Audio the intro plays silent.
  //
  // A ScriptProcessorNode, deprecated as it is, calls back on the main thread, where the machine
  // and its speaker stream live: the callback pulls samples the way SDL's audio callback does in
  // the window, and the stream keeps them in step with the device's clock. An AudioWorklet runs
  // on the audio thread and could reach the stream only through messages (their delays on top)
  // or a SharedArrayBuffer, which needs a cross-origin-isolated page: headers that a plain static
  // file server does not send.
  function startAudio() {
    clearTimeout(audioStop);
    if (audio) {
      audio.context.resume();
      return;
    }
    try {
      const context = new AudioContext({ sampleRate: kAudioRate, latencyHint: 'interactive' });
      const node = context.createScriptProcessor(kAudioBlock, 0, 1);
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer.getChannelData(0);
        const at = player._vorintro_audio_fill(out.length) >> 1;
        const samples = player.HEAP16.subarray(at, at + out.length);
        for (let i = 0; i < out.length; i++) out[i] = samples[i] / 32768;
      };
      node.connect(context.destination);
      context.resume();
      audio = { context, node };
    } catch (error) {
      console.warn(`vorintro: playing without sound: ${error}`);
    }
  }

  // After a run, once its last sound is out.
  function stopAudioSoon() {
    if (audio) audioStop = setTimeout(() => audio.context.suspend(), 250);
  }

  // --- Runs -------------------------------------------------------------------------------------

  function start() {
    if (running || !player) return;
    running = true;
    startButton.hidden = true;
    ended.hidden = true;
    consoleText.hidden = true;
    consoleText.textContent = '';
    startAudio();
    // The DOS folder holds the data file as fetched, or nothing when it could not be.
    const path = `${kDosFolder}/${kDataFile}`;
    try {
      player.FS.unlink(path);
    } catch (error) {
      // not there yet
    }
    if (data) player.FS.writeFile(path, data);
    delete body.dataset.status;
    havePicture = false;
    shownSerial = -1;
    drawView();
    setState('playing');
    startTime = params.has('start') ? params.get('start') : localTimeOfDay();
    const from = params.has('t') ? Number(params.get('t')) : 0;
    if (!Number.isFinite(from) || from < 0 || params.get('t') === '') {
      writeConsole(`t: expected a number of seconds, not ${params.get('t')}\n`);
      finish(kLoadFailed);
      return;
    }
    player.ccall('vorintro_play', 'number', ['string', 'number'], [startTime, from],
                 { async: true })
        .then(finish, (error) => {
          writeConsole(`vorintro: the player failed: ${error}\n`);
          finish(kLoadFailed);
        });
  }

  function finish(status) {
    running = false;
    present();
    stopAudioSoon();
    body.dataset.status = String(status);
    endedText.textContent = `The intro ended with status ${status}.`;
    ended.hidden = false;
    setState('ended');
  }

  // --- Controls ---------------------------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  addEventListener('keydown', (event) => {
    if (event.repeat) return;
    const key = event.key;
    if (event.ctrlKey && (event.code === 'Pause' || key === 'Cancel' ||
                          (key.toLowerCase() === 'c' && !event.altKey))) {
      // The console's Ctrl-Break key (Ctrl+C too, as in the window).
      if (running) player._vorintro_ctrl_break();
      event.preventDefault();
    } else if (key === 'Escape') {
      // The operating system's break request: the run ends at once with status 255.
      if (running) player._vorintro_terminate();
    } else if ((key === 'f' || key === 'F') && !event.ctrlKey && !event.altKey && !event.metaKey ||
               event.altKey && key === 'Enter') {
      toggleFullscreen();
      event.preventDefault();
    }
  });
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  startButton.addEventListener('click', start);
  document.getElementById('again').addEventListener('click', start);
  addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // A pause stops emulated time and the sound; the picture stays.
  function setPaused(on) {
    if (!running) return;
    player._vorintro_pause(on ? 1 : 0);
    if (audio) on ? audio.context.suspend() : audio.context.resume();
  }

  window.vorintro = {
    emulatedSeconds: () => (player ? player._vorintro_emulated_seconds() : 0),
    frameNumber: () => shownFrame,
    player: () => player,
    running: () => running,
    startTime: () => startTime,
    setPaused,
  };

  // --- Loading ----------------------------------------------------------------------------------

  async function load() {
    const [module, file] = await Promise.all([
      createVorintro({ onText: writeConsole, onPicture: presentSoon }),
      fetch(kDataFile).then((r) => (r.ok ? r.arrayBuffer() : null), () => null),
    ]);
    player = module;
    data = file ? new Uint8Array(file) : null;
    player.FS.mkdir(kDosFolder);
    player.FS.chdir(kDosFolder);
    layout();
    loading.hidden = true;
    setState('ready');
    if (params.get('autoplay') === '1') {
      start();
    } else {
      startButton.hidden = false;
      startButton.focus();
    }
  }

  load().catch((error) => {
    loading.hidden = true;
    writeConsole(`vorintro: the player could not be loaded: ${error}\n`);
    body.dataset.status = String(kLoadFailed);
    setState('ended');
  });
})();
