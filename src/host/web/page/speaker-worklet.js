// The speaker's samples on the audio thread: the page posts them in pieces at each of the
// machine's slices ({ run, samples }), and this plays them in order. A piece that has not come in
// time is played as silence, counted once per gap and told to the page ({ run, starved }, in
// samples) so that it knows how far the sound fell behind; { run, end: true } says that no more
// come for that run (running out after it is no gap); { run, flush: true } drops what is left (the
// page idled the output, see player.js), as does a message of a new run.
'use strict';

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.run = 0;
    this.pieces = [];
    this.offset = 0;       // in pieces[0]
    this.started = false;  // samples of this run have come
    this.ended = false;
    this.starved = 0;      // samples of silence in the gap going on
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.run !== this.run) {
      this.run = message.run;
      this.pieces = [];
      this.offset = 0;
      this.started = this.ended = false;
      this.starved = 0;
    }
    if (message.flush) {
      this.pieces = [];
      this.offset = 0;
      this.starved = 0;
    }
    if (message.samples) {
      this.pieces.push(message.samples);
      this.started = true;
    }
    if (message.end) this.ended = true;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.pieces.length > 0) {
      const piece = this.pieces[0];
      const n = Math.min(out.length - i, piece.length - this.offset);
      out.set(piece.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      if (this.offset === piece.length) {
        this.pieces.shift();
        this.offset = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      if (this.started && !this.ended) this.starved += out.length - i;
    } else if (this.starved > 0) {
      this.port.postMessage({ run: this.run, starved: this.starved });
      this.starved = 0;
    }
    return true;
  }
}

registerProcessor('vorintro-speaker', SpeakerProcessor);
