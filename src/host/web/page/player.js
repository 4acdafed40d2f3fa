// The page around the web player (vorintro.js / vorintro.wasm): it fetches DAZAREVI.DAT into the
// emulated PC's DOS folder, starts a run on a click (browsers start sound only after a gesture),
// shows each changed picture at its emulated time, plays the speaker through Web Audio, passes
// keys on while a run plays and says how the run ended.
//
// The machine runs a little ahead of the wall clock (WebPacer) and tells the page at each of its
// sleeps ("a slice"): the page then tops up the sound and sets a timer for the next picture,
// which it draws on the animation frame after that timer. So the tab wakes about seven times a
// second for the machine and once for each changed picture, and for nothing else. The machine's
// sleeps are the page's (Module.sleep), which it ends early when it wants the machine: for a
// seek, a pause that ends, a break request.
//
// Pausing and seeking (timeline.js has the keys and the bar): a pause stops the page's emulated
// clock, the pictures and the sound; a seek replays the run up to its moment on a fresh machine
// (vorintro_seek_to and friends), after the pictures and the sound still queued from before it
// are dropped.
//
// For tests and other programs:
//   index.html?start=HH:MM:SS.ff  the time of day at the start (the starfield's seed); default
//                                 (and with an empty value): the local time
//   autoplay=1                    start without the click; where the browser holds sound back
//                                 until a gesture, the first click or key starts it
//   t=SECONDS                     open at that moment of the run (a replay to it first); a
//                                 malformed one gives one line and status 64
//   look=crt                      start in the CRT look (crt.js; F9 or the CRT button toggle it)
//   document.body.dataset.look    "sharp" or "crt": the look the page shows
//   window.vorintro.lookPixels()  in the CRT look, its canvas's pixels { width, height, rows,
//                                 frame }; else null
//   document.body.dataset.state   "loading", "ready", "playing", then "ended"
//   document.body.dataset.status  the exit status, once ended
//   window.vorintro.emulatedSeconds()  the machine's emulated time
//   window.vorintro.frameNumber()      the number of the displayed frame that #screen shows
//   window.vorintro.position()         { seconds, scene, paused }: the time of that frame, the
//                                      scene it belongs to ("" outside them), whether paused
//   window.vorintro.momentLink()       the link to that moment (timeline.js copies it)
//   window.vorintro.sound()            { output: "AudioWorklet" | "ScriptProcessor" | "none", idle,
//                                        underruns, blocks, soundingBlocks, peak } of this run
//   canvas#screen                 the display's own pixels: 320 x 200 or 720 x 400
'use strict';

(() => {
  const kDataFile = 'DAZAREVI.DAT';
  const kWasmFile = 'vorintro.wasm';
  const kDosFolder = '/dos';
  const kAudioRate = 48000;
  // The ScriptProcessorNode's block, where there is no AudioWorklet: 10.7 ms.
  const kScriptBlock = 512;
  // What the AudioWorklet holds after each top-up: less than the machine's lead
  // (WebPacer::kLeadMaxNs) less the output's latency, more than the longest sleep between two
  // slices (kLeadMaxNs - kLeadMinNs) and one burst of the output's buffer.
  const kWorkletDepthMs = 330;
  // Samples below this are silence (the small-speaker filter's tail), and after this much of
  // it the output idles (see feedAudio).
  const kSilentPeak = 16 / 32768;
  const kIdleAfterMs = 600;
  // A picture is drawn on the animation frame that starts up to this much before its time.
  const kPresentEarlyMs = 8;
  // The status of a run the page could not play (the recorder's status for a tool failure).
  const kFailed = 64;
  const kTerminated = 255;

  const params = new URLSearchParams(location.search);
  const body = document.body;
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const consoleText = document.getElementById('console');
  const startButton = document.getElementById('start');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const againButton = document.getElementById('again');
  const loading = document.getElementById('loading');
  const announce = document.getElementById('announce');
  const screenContext = screen.getContext('2d');
  const viewCanvas = document.getElementById('view');
  const view = createView(viewCanvas, screen);
  const crtCanvas = document.getElementById('crt');
  const lookButton = document.getElementById('look');

  let compiled = null;     // the compiled WebAssembly module
  let data = null;         // the data file's bytes, or null when it could not be fetched
  let player = null;       // the instance the next run plays in, once it is there
  let playerReady = null;  // resolves to it
  let run = null;          // the run going on: { instance, over, stopKey, failure, paused,
                           // startTime }
  let lastInstance = null; // the instance of the last run (its picture and time stay)
  let shownFrame = 0;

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

  // --- The instance -----------------------------------------------------------------------------

  // A fresh instance of the player from the compiled module: one for the first run and, after a
  // run that failed, one for the next (a failed run can leave an instance in any state).
  function newInstance() {
    // sleep: the machine's sleep going on, { timer, wakeUp }, or null.
    const session = { dead: false, sleep: null };
    const guarded = (fn) => (...args) => {
      if (session.dead) return;
      try {
        fn(...args);
      } catch (error) {
        // Never into the machine: an exception through the WebAssembly would leave it half-run.
        setTimeout(() => failRun(error));
      }
    };
    return createVorintro({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled),
                                                        (error) => loadFailed(error));
        return {};
      },
      onText: guarded(writeConsole),
      onSlice: guarded(onSlice),
      // The machine sleeps (WebPacer): wakeUp after `ms`, or at wakeMachine. Not guarded: a
      // failure here goes through the machine, as a failed timer of its own would.
      sleep: (ms, wakeUp) => {
        const sleep = { timer: 0, wakeUp };
        sleep.timer = setTimeout(() => {
          if (session.sleep === sleep) session.sleep = null;
          wakeUp();
        }, ms);
        session.sleep = sleep;
      },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    }).then((instance) => {
      instance.session = session;
      instance.FS.mkdir(kDosFolder);
      instance.FS.chdir(kDosFolder);
      return instance;
    });
  }

  // Ends the machine's sleep now (on a task of its own: the machine never wakes with the page's
  // or its own code below it on the stack).
  function wakeMachine(instance) {
    const sleep = instance.session.sleep;
    if (!sleep) return;
    instance.session.sleep = null;
    clearTimeout(sleep.timer);
    setTimeout(sleep.wakeUp);
  }

  function prepareInstance() {
    player = null;
    playerReady = newInstance().then((instance) => {
      player = instance;
      return instance;
    });
    playerReady.catch(loadFailed);
  }

  // --- Presenting -------------------------------------------------------------------------------

  // The visible picture (view.js) in the largest 4:3 box of the page, by the window's rule
  // (host/common/geometry), in device pixels.
  function layout() {
    const instance = run?.instance || lastInstance || player;
    if (!instance) return;
    const ratio = window.devicePixelRatio || 1;
    const at = instance._vorintro_layout(Math.round(innerWidth * ratio),
                                         Math.round(innerHeight * ratio), screen.width,
                                         screen.height) >> 2;
    const [, , width, height] = instance.HEAP32.subarray(at, at + 4);
    view.layout({ width, height, cssWidth: width / ratio, cssHeight: height / ratio });
    layoutCrt(width, height, ratio);
  }

  // Shows the newest picture due by `ms` (emulated), when it is not the one shown.
  function present(instance, ms) {
    if (instance._vorintro_picture_advance(ms)) {
      const width = instance._vorintro_picture_width();
      const height = instance._vorintro_picture_height();
      const resized = screen.width !== width || screen.height !== height;
      if (resized) {
        screen.width = width;
        screen.height = height;
      }
      // The pixels straight from the player's memory, without a copy (its memory never grows).
      const at = instance._vorintro_picture_rgba();
      const pixels = new Uint8ClampedArray(instance.HEAPU8.buffer, at, width * height * 4);
      screenContext.putImageData(new ImageData(pixels, width, height), 0, 0);
      if (resized) layout();
      view.show();
      if (crtShown()) drawCrt(instance);
    }
    shownFrame = instance._vorintro_picture_frame(ms);
  }

  // One timer for the next picture, then the animation frame that draws it. While paused the
  // clock stands: only a picture due already (a seek's) is drawn, and never one early.
  let pictureTimer = 0;
  let pictureFrame = 0;
  function planPicture() {
    if (!run || pictureTimer || pictureFrame) return;
    const instance = run.instance;
    const next = instance._vorintro_picture_next_ms();
    if (next < 0) return;
    const early = run.paused ? 0 : kPresentEarlyMs;
    const wait = next - instance._vorintro_clock_ms() - early;
    if (wait > 0 && run.paused) return;
    const draw = () => {
      pictureTimer = 0;
      pictureFrame = requestAnimationFrame(guard(() => {
        pictureFrame = 0;
        if (run?.instance !== instance) return;
        present(instance, instance._vorintro_clock_ms() + (run.paused ? 0 : kPresentEarlyMs));
        planPicture();
      }));
    };
    if (wait > 0) {
      pictureTimer = setTimeout(guard(draw), wait);
    } else {
      draw();
    }
  }

  function cancelPicture() {
    clearTimeout(pictureTimer);
    cancelAnimationFrame(pictureFrame);
    pictureTimer = pictureFrame = 0;
  }

  // The machine has run ahead and sleeps now.
  function onSlice() {
    if (!run) return;
    feedAudio();
    planPicture();
  }

  // --- Sound ------------------------------------------------------------------------------------

  // The page's audio, made on the first start (in the click, or at once with autoplay). In a
  // secure context (https, localhost) an AudioWorklet plays what the page posts to it at each
  // slice; elsewhere a ScriptProcessorNode pulls blocks on the main thread. Without Web Audio the
  // intro plays silent.
  let audio = null;  // { context, output, node, ... }
  let audioStop = 0;
  const sound = { underruns: 0, blocks: 0, soundingBlocks: 0, peak: 0, lastPeak: 0 };

  // The speaker's next `count` samples from the run's instance as floats into `out` (a new
  // array when none is given), counted in `sound`; `leadMs` as for vorintro_audio_fill.
  function pullSamples(instance, count, leadMs, out = new Float32Array(count)) {
    const at = instance._vorintro_audio_fill(count, leadMs) >> 1;
    const samples = instance.HEAP16.subarray(at, at + count);
    let peak = 0;
    for (let i = 0; i < count; i++) {
      const v = samples[i];
      out[i] = v / 32768;
      if (v > peak) {
        peak = v;
      } else if (-v > peak) {
        peak = -v;
      }
    }
    peak /= 32768;
    sound.lastPeak = peak;
    sound.blocks++;
    if (peak > 0.05) sound.soundingBlocks++;
    sound.peak = Math.max(sound.peak, peak);
    return out;
  }

  function startScriptProcessor(context) {
    const node = context.createScriptProcessor(kScriptBlock, 0, 1);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer.getChannelData(0);
      if (!run || run.instance.session.dead) {
        out.fill(0);
        return;
      }
      try {
        pullSamples(run.instance, out.length, 0, out);
      } catch (error) {
        out.fill(0);
        failRun(error);
      }
    };
    node.connect(context.destination);
    audio.output = 'ScriptProcessor';
    audio.node = node;
  }

  async function startWorklet(context) {
    await context.audioWorklet.addModule('speaker-worklet.js');
    const node = new AudioWorkletNode(context, 'vorintro-speaker',
                                      { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (event) => {
      if (event.data.starved) {
        audio.starved += event.data.starved;
        if (event.data.run === audio.runId) sound.underruns++;
      }
    };
    node.connect(context.destination);
    audio.node = node;
    audio.output = 'AudioWorklet';
  }

  function startAudio() {
    clearTimeout(audioStop);
    if (audio) {
      audio.context.resume().catch(() => {});
      return;
    }
    // The worklet is fed ahead of time and its samples are placed by when they will be heard, so
    // a long output buffer ('playback') delays nothing and wakes the audio thread less often; the
    // ScriptProcessorNode pulls on demand, where a short one keeps the delay short.
    const worklet = window.isSecureContext && window.AudioWorkletNode;
    let context;
    try {
      context = new AudioContext({ sampleRate: kAudioRate,
                                   latencyHint: worklet ? 'playback' : 'interactive' });
    } catch (error) {
      console.warn(`vorintro: playing without sound: ${error}`);
      return;
    }
    audio = { context, output: 'none', node: null, runId: 0, sent: 0, startedAt: -1, starved: 0,
              idle: false, idleUntil: 0, silentMs: 0, paused: false, pausedAt: 0 };
    context.resume().catch(() => {});
    if (context.state !== 'running') {
      // Held back until a gesture (autoplay): the first click or key starts it.
      const wake = () => context.resume().catch(() => {});
      addEventListener('pointerdown', wake, { once: true, capture: true });
      addEventListener('keydown', wake, { once: true, capture: true });
    }
    if (worklet && context.audioWorklet) {
      startWorklet(context).catch((error) => {
        console.warn(`vorintro: no AudioWorklet (${error}); using a ScriptProcessorNode`);
        startScriptProcessor(context);
      });
    } else {
      startScriptProcessor(context);
    }
  }

  // A new run's sound starts from nothing.
  function resetAudio() {
    Object.assign(sound, { underruns: 0, blocks: 0, soundingBlocks: 0, peak: 0, lastPeak: 0 });
    if (!audio) return;
    audio.idle = false;
    audio.paused = false;
    flushAudio();
  }

  // The sound the worklet holds is dropped (a seek: the new machine's sound starts at its moment).
  // An idle output stays idle, holding nothing now.
  function flushAudio() {
    if (!audio) return;
    audio.runId++;
    audio.sent = 0;
    audio.startedAt = -1;
    audio.starved = 0;
    audio.silentMs = 0;
    audio.idleUntil = performance.now();
    audio.node?.port?.postMessage({ run: audio.runId });
  }

  // A pause holds the output where it is (what the worklet holds plays on after it); an idle
  // output's silence waits as long.
  function pauseAudio(on) {
    if (!audio || audio.paused === on) return;
    audio.paused = on;
    const now = performance.now();
    if (on) {
      audio.pausedAt = now;
      if (!audio.idle) audio.context.suspend().catch(() => {});
    } else if (audio.idle) {
      audio.idleUntil += now - audio.pausedAt;
    } else {
      audio.context.resume().catch(() => {});
    }
  }

  // How long the worklet holds sound for, from the page clock's `now`: by the audio clock while
  // the output runs, by the page clock while it is idle.
  function heldMs(now) {
    if (audio.idle) return Math.max(0, audio.idleUntil - now);
    const context = audio.context;
    if (audio.startedAt < 0) audio.startedAt = context.currentTime;
    const played = (context.currentTime - audio.startedAt) * kAudioRate - audio.starved;
    return Math.max(0, audio.sent - played) / kAudioRate * 1000;
  }

  // Tops the AudioWorklet up to kWorkletDepthMs of sound, never past what the machine has sounded.
  //
  // Idle output. Most of the intro is silent, and a running AudioContext costs the tab the same
  // for silence as for sound. After kIdleAfterMs of silence (all that the worklet holds is
  // silence by then) the page suspends the context and goes on pulling the stream at its pace,
  // dropping the silence; the first sound after it resumes the context, with the silence the
  // worklet would have held put before it, so that it is heard at its time.
  function feedAudio() {
    if (!audio || audio.output !== 'AudioWorklet' || audio.paused) return;
    const context = audio.context;
    if (context.state !== 'running' && !audio.idle) return;
    const instance = run.instance;
    const now = performance.now();
    const held = heldMs(now);
    const aheadMs = instance._vorintro_emulated_seconds() * 1000 - instance._vorintro_clock_ms();
    // The device's buffer after the worklet's: a sample posted now is heard after both.
    const latencyMs = ((context.baseLatency || 0) + (context.outputLatency || 0)) * 1000;
    const targetMs = Math.min(kWorkletDepthMs, aheadMs - latencyMs);
    const count = Math.floor((targetMs - held) * kAudioRate / 1000);
    if (count <= 0) return;
    const samples = pullSamples(instance, Math.min(count, 16384), targetMs + latencyMs);
    const lengthMs = samples.length / kAudioRate * 1000;
    const silent = sound.lastPeak < kSilentPeak;
    if (audio.idle) {
      if (silent) {
        audio.idleUntil = Math.max(audio.idleUntil, now) + lengthMs;
        return;
      }
      audio.idle = false;
      audio.node.port.postMessage({ run: audio.runId, flush: true });
      const before = new Float32Array(Math.round(held * kAudioRate / 1000));
      audio.node.port.postMessage({ run: audio.runId, samples: before }, [before.buffer]);
      audio.sent = before.length;
      audio.startedAt = context.currentTime;
      audio.starved = 0;
      context.resume().catch(() => {});
    }
    audio.sent += samples.length;
    audio.node.port.postMessage({ run: audio.runId, samples }, [samples.buffer]);
    audio.silentMs = silent ? audio.silentMs + lengthMs : 0;
    // Only silence left in the worklet and the device's buffer: nothing is cut short.
    if (audio.silentMs >= Math.max(kIdleAfterMs, held + lengthMs + latencyMs)) {
      audio.idle = true;
      audio.idleUntil = now + held + lengthMs;
      context.suspend().catch(() => {});
    }
  }

  // After a run, once its last sound is out.
  function stopAudioSoon() {
    if (!audio) return;
    audio.node?.port?.postMessage({ run: audio.runId, end: true });
    audioStop = setTimeout(() => audio.context.suspend().catch(() => {}), 400);
  }

  // --- Runs -------------------------------------------------------------------------------------

  // The outcome in words, with the status beside it.
  function outcome(status, r) {
    if (r?.failure) return 'The player failed.';
    if (status === 0) return 'The intro ended.';
    if (status === kTerminated && r?.stopKey === 'ctrl-break') return 'Stopped with Ctrl+Break.';
    if (status === kTerminated && r?.stopKey === 'esc') return 'Stopped with Esc.';
    if (status === 1) return 'The data file is missing.';
    if (status === kFailed) return 'The intro could not start.';
    return 'The intro stopped with an error.';
  }

  function showEnd(status, r) {
    body.dataset.status = String(status);
    const words = `${outcome(status, r)} (status ${status})`;
    endedText.textContent = words;
    ended.hidden = false;
    setState('ended');
    // Said once by a screen reader, with the message on the console when there is one.
    const detail = consoleText.hidden ? '' : ` ${consoleText.textContent.trim().slice(0, 300)}`;
    announce.textContent = words + detail;
    againButton.focus();
  }

  // A query value as one line shows it: control characters as \xNN.
  function shownValue(value) {
    return value.replace(/[\u0000-\u001f\u007f]/g, (c) =>  // eslint-disable-line no-control-regex
      `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);
  }

  // The start time for a run, or null with one line on the console. An empty value means the
  // default; a control character (a NUL above all, which would cut the text short on its way
  // into the player) is refused as any other character that is not part of a time.
  function startTime() {
    const value = params.get('start');
    if (value === null || value === '') return localTimeOfDay();
    // eslint-disable-next-line no-control-regex
    if (/[\u0000-\u001f\u007f]/.test(value)) {
      writeConsole(`start: expected HH:MM:SS or HH:MM:SS.ff, not ${shownValue(value)}\n`);
      return null;
    }
    return value;
  }

  // The moment a run opens at, in seconds (`t`, decimal digits with a point or none), or null
  // with one line on the console.
  function startMoment() {
    const value = params.get('t');
    if (value === null) return 0;
    if (!/^(\d+(\.\d*)?|\.\d+)$/.test(value)) {
      writeConsole(`t: expected a number of seconds, not ${shownValue(value)}\n`);
      return null;
    }
    return Number(value);
  }

  function start() {
    if (run || !playerReady) return;
    const r = { instance: null, over: false, stopKey: null, failure: null, paused: false,
                startTime: '' };
    run = r;
    begin(r).catch((error) => {
      if (run === r) failRun(error);
    });
  }

  async function begin(r) {
    startButton.hidden = true;
    ended.hidden = true;
    consoleText.hidden = true;
    consoleText.textContent = '';
    announce.textContent = '';
    delete body.dataset.status;
    startAudio();
    setState('playing');
    let instance;
    try {
      instance = await playerReady;
    } catch (error) {
      run = null;
      showLoadFailure(error);
      return;
    }
    r.instance = instance;
    lastInstance = instance;
    // The DOS folder holds the data file as fetched, or nothing when it could not be.
    const path = `${kDosFolder}/${kDataFile}`;
    try {
      instance.FS.unlink(path);
    } catch (error) {
      // not there yet
    }
    if (data) instance.FS.writeFile(path, data);
    shownFrame = 0;
    view.clear();
    crt?.clear();
    resetAudio();
    const time = startTime();
    const moment = time === null ? null : startMoment();
    if (moment === null) {
      endRun(r, kFailed);
      return;
    }
    r.startTime = time;
    const result = instance.ccall('vorintro_play', 'number', ['string', 'number'], [time, moment],
                                  { async: true });
    const status = await Promise.resolve(result);
    drainRun(r, status);
  }

  // The machine has ended, and the page's clock has reached its end (the player holds the run
  // until then, so that a seek in its last moments still replays): the last picture, then the
  // end. Should the clock still be behind, the pictures and the sound still due are shown and
  // played at their times first. After Esc (the run ends at once) there is nothing left to show.
  function drainRun(r, status) {
    if (run !== r || r.over) return;
    const instance = r.instance;
    const endMs = instance._vorintro_emulated_seconds() * 1000;
    if (r.stopKey !== 'esc') feedAudio();
    const wait = r.stopKey === 'esc' ? 0 : endMs - instance._vorintro_clock_ms();
    // On a task of its own even when due now: a failure the run's callbacks met (failRun, on a
    // task they queued) comes first.
    setTimeout(guard(() => {
      if (run !== r) return;
      present(instance, endMs);
      endRun(r, status);
    }), Math.max(0, wait));
  }

  function endRun(r, status) {
    if (r.over) return;
    r.over = true;
    run = null;
    cancelPicture();
    stopAudioSoon();
    showEnd(status, r);
  }

  // Anything that went wrong in the page or the player during a run: the run ends as failed and
  // the next one plays in a fresh instance.
  function failRun(error) {
    const r = run;
    if (!r || r.over) return;
    r.failure = error;
    const instance = r.instance;
    if (instance) {
      instance.session.dead = true;
      try {
        instance._vorintro_terminate();
        wakeMachine(instance);
      } catch (ignored) {
        // the instance is gone already
      }
    }
    console.error('vorintro: the player failed:', error);
    writeConsole(`vorintro: the player failed: ${error}\n`);
    prepareInstance();
    endRun(r, kFailed);
  }

  // Wraps a callback of the page's own during a run: an exception in it fails the run.
  function guard(fn) {
    return (...args) => {
      try {
        fn(...args);
      } catch (error) {
        failRun(error);
      }
    };
  }

  // --- The CRT look -----------------------------------------------------------------------------

  // The look in the page: crt.js draws the picture through the window's shader into #crt, at the
  // picture's size in device pixels, in place of #view. #screen keeps the display's own pixels
  // in either look. Where WebGL2 or the shader cannot be had, the sharp look stays.
  let lookWanted = params.get('look') === 'crt' ? 'crt' : 'sharp';
  let crt = null;         // the look's view (crt.js), once made
  let crtMade = null;     // resolves once the look's view is made, or cannot be

  function crtShown() {
    return lookWanted === 'crt' && crt !== null && !crt.lost();
  }

  function layoutCrt(width, height, ratio) {
    crtCanvas.style.width = `${width / ratio}px`;
    crtCanvas.style.height = `${height / ratio}px`;
    if (crtCanvas.width !== width || crtCanvas.height !== height) {
      crtCanvas.width = width;
      crtCanvas.height = height;
    }
    if (crtShown()) crt.redraw();
  }

  // The instance's current picture into the look.
  function drawCrt(instance) {
    const width = instance._vorintro_picture_width();
    const height = instance._vorintro_picture_height();
    if (!width || !height) return;
    instance._vorintro_picture_rgba();  // the indices are worked out with the colours
    const indices = instance._vorintro_picture_indices();
    const dac = instance._vorintro_picture_dac();
    crt.draw(instance.HEAPU8.subarray(indices, indices + width * height), width, height,
             instance.HEAPU8.subarray(dac, dac + 768));
  }

  // The look on or off; the look's view is made the first time it is wanted.
  async function setLook(wanted) {
    lookWanted = wanted;
    if (wanted === 'crt') {
      crtMade ??= createCrtView(crtCanvas).then((made) => {
        crt = made;
        // Its context lost or back: the sharp picture meanwhile, the look again after.
        if (crt) {
          crt.onchange = () => setLook(lookWanted).catch((error) => console.warn(`vorintro: ${error}`));
        }
      });
      await crtMade;
      if (lookWanted !== wanted) return;  // toggled again meanwhile
    }
    const shown = crtShown();
    body.dataset.look = shown ? 'crt' : 'sharp';
    lookButton.setAttribute('aria-pressed', String(shown));
    viewCanvas.hidden = shown;
    crtCanvas.hidden = !shown;
    layout();
    const instance = run?.instance || lastInstance;
    if (shown && instance && !instance.session.dead) drawCrt(instance);
  }

  function toggleLook() {
    setLook(lookWanted === 'crt' ? 'sharp' : 'crt').catch((error) => console.warn(`vorintro: ${error}`));
  }

  // --- Pausing and seeking ----------------------------------------------------------------------

  function playing() {
    return Boolean(run && !run.over && run.instance && !run.instance.session.dead);
  }

  // Pauses or resumes the run going on.
  function setPaused(on) {
    if (!playing()) return;
    const instance = run.instance;
    instance._vorintro_pause(on ? 1 : 0);
    run.paused = instance._vorintro_paused() === 1;
    pauseAudio(run.paused);
    cancelPicture();
    planPicture();
    if (!run.paused) wakeMachine(instance);
  }

  // A seek the player took (`ask` returns 1): nothing queued from before it is drawn or heard
  // after it, and the machine wakes for it.
  function seek(ask) {
    if (!playing()) return;
    const instance = run.instance;
    if (!ask(instance)) return;
    cancelPicture();
    flushAudio();
    wakeMachine(instance);
  }

  // The frame whose picture the page shows: its time and scene (by the run's map, made for it
  // if need be), by the page's clock.
  function position() {
    const instance = run?.instance || lastInstance;
    if (!instance || instance.session.dead) return { seconds: 0, scene: '', paused: false };
    if (playing() && !instance._vorintro_map()) wakeMachine(instance);
    return { seconds: instance._vorintro_position_seconds(),
             scene: instance.UTF8ToString(instance._vorintro_scene()),
             paused: Boolean(run?.paused) };
  }

  // The run's length and where its scenes begin: { length, scenes: [{ name, begins }] } in
  // seconds; length 0 while it is being made (the machine stops for it and goes on: ask again
  // on a later frame).
  function runMap() {
    if (!playing()) return { length: 0, scenes: [] };
    const instance = run.instance;
    if (!instance._vorintro_map()) {
      wakeMachine(instance);
      return { length: 0, scenes: [] };
    }
    const scenes = [];
    for (let i = 0; i < instance._vorintro_scene_count(); i++) {
      const name = instance.UTF8ToString(instance._vorintro_scene_name(i));
      if (name) scenes.push({ name, begins: instance._vorintro_scene_begins(i) });
    }
    return { length: instance._vorintro_length_seconds(), scenes };
  }

  // This page's address opening at the moment shown, with the run's start. Its t is the shown
  // frame's time cut to hundredths: the first frame at or after it is that frame, as frames lie
  // over 14 ms apart.
  function momentLink() {
    const url = new URL(location.href);
    url.searchParams.delete('autoplay');
    if (run?.startTime) url.searchParams.set('start', run.startTime);
    url.searchParams.set('t', (Math.floor(position().seconds * 100) / 100).toFixed(2));
    return url.toString();
  }

  // What timeline.js works the run with. `ask` calls return 1 when the player took them.
  window.vorintroControls = {
    playing,
    run: () => run,
    paused: () => playing() && run.paused,
    setPaused,
    seekTo: (seconds) => seek((instance) => instance._vorintro_seek_to(seconds)),
    seekBy: (seconds) => seek((instance) => instance._vorintro_seek_by(seconds)),
    step: (frames) => seek((instance) => instance._vorintro_step(frames)),
    position,
    runMap,
    momentLink,
  };

  // --- Controls ---------------------------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  // The intro's keys are taken only while a run plays; at other times the browser's own work
  // (Ctrl+C copies the selection, Esc leaves fullscreen).
  addEventListener('keydown', (event) => {
    if (event.repeat) return;
    const key = event.key;
    const playing = run && !run.over && run.instance;
    if (event.ctrlKey && (event.code === 'Pause' || key === 'Cancel' ||
                          (key.toLowerCase() === 'c' && !event.altKey))) {
      // The console's Ctrl-Break key (Ctrl+C too, as in the window).
      if (!playing) return;
      run.stopKey = 'ctrl-break';
      run.instance._vorintro_ctrl_break();
      event.preventDefault();
    } else if (key === 'Escape') {
      // The operating system's break request: the run ends at once with status 255.
      if (!playing) return;
      run.stopKey = 'esc';
      run.instance._vorintro_terminate();
      run.paused = false;
      cancelPicture();
      wakeMachine(run.instance);
    } else if ((key === 'f' || key === 'F') && !event.ctrlKey && !event.altKey && !event.metaKey ||
               event.altKey && key === 'Enter') {
      toggleFullscreen();
      event.preventDefault();
    } else if (key === 'F9' && !event.ctrlKey && !event.altKey && !event.shiftKey &&
               !event.metaKey) {
      toggleLook();
      event.preventDefault();
    }
  });
  lookButton.addEventListener('click', toggleLook);
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  startButton.addEventListener('click', start);
  againButton.addEventListener('click', start);
  addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  window.vorintro = {
    emulatedSeconds: () => {
      const instance = run?.instance || lastInstance;
      return instance && !instance.session.dead ? instance._vorintro_emulated_seconds() : 0;
    },
    frameNumber: () => shownFrame,
    position,
    momentLink,
    lookPixels: () => (crtShown() ? { ...crt.pixels(), frame: shownFrame } : null),
    sound: () => ({ output: audio ? audio.output : 'none', idle: audio ? audio.idle : false,
                    underruns: sound.underruns, blocks: sound.blocks,
                    soundingBlocks: sound.soundingBlocks, peak: sound.peak }),
  };

  // --- Loading ----------------------------------------------------------------------------------

  // What a visitor reads when the player cannot load, with the detail below it.
  function showLoadFailure(error) {
    let words = 'The player could not be loaded. Reloading the page may help.';
    if (typeof WebAssembly !== 'object') {
      words = 'This browser cannot run the player: it needs WebAssembly, which is missing or ' +
          'turned off here.';
    } else if (error instanceof WebAssembly.CompileError || error?.name === 'CompileError') {
      words = 'The player\'s program (vorintro.wasm) is damaged. Reloading the page may help; ' +
          'if it does not, the site needs a fresh copy.';
    } else if (typeof createVorintro !== 'function') {
      words = 'The player\'s script (vorintro.js) could not be loaded. Reloading the page may help.';
    }
    loading.hidden = true;
    startButton.hidden = true;
    endedText.textContent = words;
    againButton.hidden = true;
    ended.hidden = false;
    consoleText.hidden = false;
    consoleText.textContent = `${error}\n`;
    body.dataset.status = String(kFailed);
    setState('ended');
    announce.textContent = words;
  }

  function loadFailed(error) {
    if (run && !run.over) {
      run = null;
    }
    showLoadFailure(error);
  }

  async function fetchWasm() {
    const response = await fetch(kWasmFile);
    if (!response.ok) throw new Error(`${kWasmFile}: HTTP ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }

  async function load() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.compile !== 'function') {
      throw new Error('WebAssembly is not available in this browser');
    }
    if (typeof createVorintro !== 'function') throw new Error('vorintro.js did not load');
    const [module, file] = await Promise.all([
      fetchWasm(),
      fetch(kDataFile).then((r) => (r.ok ? r.arrayBuffer() : null), () => null),
    ]);
    compiled = module;
    data = file ? new Uint8Array(file) : null;
    prepareInstance();
    await playerReady;
    await setLook(lookWanted);
    loading.hidden = true;
    setState('ready');
    if (params.get('autoplay') === '1') {
      start();
    } else {
      startButton.hidden = false;
      startButton.focus();
    }
  }

  load().catch(showLoadFailure);
})();
