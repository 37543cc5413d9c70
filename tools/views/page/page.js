// The live view: asks the tool for the run's state and a window of its traces a few times
// a second and draws them with value and time axes. Everything comes from the tool that
// served this page.
'use strict';

(function () {
  // Once the token has been taken (the server set it as a cookie), keep it out of the
  // address bar and the history.
  if (location.search.indexOf('token=') >= 0) {
    history.replaceState(null, '', location.pathname);
  }

  const kIntervalMs = 400;
  // The colours and names of orvane-log plot, channel by channel.
  const kColors = ['#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2',
                   '#7f7f7f', '#bcbd22', '#17becf'];
  // How each channel is shown, from the last /traces: its name and unit, and whether its
  // values are scaled (else they are the module's codes).
  let scales = [];
  const scaleOf = (c) => scales[c] || {name: 'ch' + c, unit: 'code', scaled: false, step: 1};
  const channelName = (c) => scaleOf(c).name;
  // A value in its channel's unit: a code as it is, else to six significant digits.
  const valueText = (v, s) => (s.scaled ? String(Number(v.toPrecision(6))) : String(v));
  const kLeft = 64;  // CSS pixels left of a trace for its value ticks
  const $ = (id) => document.getElementById(id);
  let answered = false;
  let paused = false;
  let traceViews = [];
  let traceKey = '';
  let hidden = new Set();
  let lastTraces = null, lastStatus = null;
  // The run's markers ({text, samples}), from the last status.
  let markers = [];
  let timer = null;
  // Each pause, resume or change of window starts a new round of requests; answers to an
  // older round are dropped, so that a pause holds what is shown.
  let round = 0;

  function grouped(n) {
    return Math.round(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  function duration(seconds) {
    if (seconds === null || seconds === undefined || seconds < 0) return '\u2013';
    if (seconds < 60) return seconds.toFixed(1) + ' s';
    const s = Math.floor(seconds);
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    const two = (v) => (v < 10 ? '0' : '') + v;
    return h > 0 ? h + ' h ' + two(m) + ' min ' + two(r) + ' s' : m + ' min ' + two(r) + ' s';
  }

  // A round step (1, 2 or 5 times a power of ten) that cuts `span` into about `parts`.
  function niceStep(span, parts) {
    if (!(span > 0)) return 1;
    const raw = span / parts;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const f = raw / power;
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
  }

  // The multiples of `step` within [lo, hi]: 0 is one of them whenever the range holds it.
  function ticks(lo, hi, step) {
    const out = [];
    for (let v = Math.ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9 && out.length < 100;
         v += step) {
      out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
    }
    return out;
  }

  function tickText(v, step) {
    const decimals = Math.max(0, Math.min(9, -Math.floor(Math.log10(step) + 1e-9)));
    return v.toFixed(decimals);
  }

  function showState(cls, text) {
    const el = $('state');
    el.className = 'state state-' + cls;
    el.textContent = text;
  }

  function showOutcome(s) {
    const box = $('outcome');
    if (!s.summary_ready) {
      box.hidden = true;
      return;
    }
    box.hidden = false;
    $('outcome-reason').textContent = s.stopped || s.end_reason || '\u2013';
    const check = $('outcome-check');
    check.textContent = '';
    const checks = s.checks || [];
    if (!checks.length) check.textContent = 'nothing to check against';
    for (const c of checks) {
      const line = document.createElement('div');
      line.className = c.passed ? 'passed' : 'failed';
      line.textContent = c.text;
      check.appendChild(line);
    }
    $('outcome-rate').textContent = grouped(s.average_scans_per_second) + ' ' + s.unit +
        '/s over ' + duration(s.data_seconds) + ' of data';
    $('outcome-files').textContent = s.files.length + ' file' + (s.files.length === 1 ? '' : 's') +
        ', ' + grouped(s.bytes) + ' bytes, ' + grouped(s.samples) + ' ' +
        (s.packet_mode ? 'packets' : 'samples') + ' in ' + s.folder;
    $('outcome-exit').textContent = String(s.exit_code);
    const warnings = $('outcome-warnings');
    warnings.textContent = '';
    for (const w of s.warnings || []) {
      const li = document.createElement('li');
      li.textContent = w;
      warnings.appendChild(li);
    }
  }

  function showStatus(s) {
    const name = s.identity && s.identity.name ? s.identity.name : 'module';
    const id = s.identity && s.identity.id ? ' (id 0x' + s.identity.id.toString(16).toUpperCase() + ')' : '';
    $('module').textContent = name + id + ' at ' + s.address;
    $('settings').textContent = s.channels + ' channel' + (s.channels === 1 ? '' : 's') + ' at ' +
        grouped(s.rate) + ' scans/s \u00b7 gain ' + s.gain + ' \u00b7 trigger ' + s.trigger +
        (s.packet_mode ? ' (packet mode)' : '') + ' \u00b7 scan mode ' + s.scan_mode +
        ' \u00b7 acquisition mode ' + s.acq_mode + ' \u00b7 started ' + s.start_time +
        (s.library_version ? ' \u00b7 library ' + s.library_version : '');
    $('count-label').textContent = s.packet_mode ? 'Packets' : 'Samples';
    const count = $('count');
    count.textContent = grouped(s.samples);
    count.dataset.samples = String(s.samples);
    const ended = s.state === 'ended';
    $('rate-label').textContent = ended ? 'Average rate'
        : 'Rate (last ' + (s.rate_seconds || 5) + ' s)';
    $('rate').textContent = grouped(s.scans_per_second) + ' ' + s.unit + '/s';
    $('elapsed').textContent = duration(s.seconds);
    const open = s.target_scans === 0 && s.duration_seconds === 0;
    $('left').textContent = ended ? 'none (ended)'
        : s.seconds_left !== null ? duration(s.seconds_left)
        : open ? 'until stopped' : '\u2013';

    if (paused) showState('paused', 'paused');
    else if (s.state === 'connecting') showState('waiting', 'connecting');
    else if (s.state === 'waiting') showState('waiting', 'waiting for the first sample');
    else if (s.state === 'receiving') showState('receiving', 'receiving');
    else if (s.state === 'stalled') {
      showState('stalled', 'no data for ' + Math.floor(s.seconds_without_data) + ' s');
    } else if (ended) showState('ended', 'ended: ' + s.end_reason);
    showOutcome(s);

    $('health').textContent = health(s);
    const last = ended ? s.last_file : s.current_file;
    $('file-count').textContent = String(s.files.length);
    $('file-role').textContent = ended ? 'last' : 'current';
    $('current-file').textContent = last || 'none yet';
    const list = $('file-list');
    const shown = s.files.slice(-50);
    if (list.childElementCount !== shown.length || list.dataset.last !== last) {
      list.textContent = '';
      if (s.files.length > shown.length) {
        const more = document.createElement('li');
        more.textContent = '\u2026 ' + (s.files.length - shown.length) + ' earlier';
        list.appendChild(more);
      }
      for (const f of shown) {
        const li = document.createElement('li');
        li.className = 'path';
        li.textContent = f;
        list.appendChild(li);
      }
      list.dataset.last = last || '';
    }
  }

  // How the run keeps up: the write queue, the slowest disk work, the disk's runway and
  // the module's own count; a loss only once measured.
  function health(s) {
    const parts = [];
    if (s.write_queue_size_bytes > 0) {
      parts.push('write queue ' + Math.round(100 * s.write_queue_bytes / s.write_queue_size_bytes) +
                 '% of ' + grouped(Math.round(s.write_queue_size_bytes / 1048576)) + ' MiB');
      parts.push('slowest write ' + grouped(Math.round(s.slowest_write_ms)) + ' ms in the last minute');
    }
    if (s.disk_runway_seconds !== null && s.disk_runway_seconds !== undefined) {
      parts.push((s.disk_runway_seconds < 600 ? 'DISK FULL IN ' : 'disk full in ') +
                 duration(s.disk_runway_seconds));
    }
    if (s.samples_lost !== null && s.samples_lost !== undefined) {
      parts.push('module acquired ' + grouped(s.module_acquired) + ', lost ' + grouped(s.samples_lost));
    } else if (s.module_acquired !== null && s.module_acquired !== undefined) {
      parts.push('module acquired ' + grouped(s.module_acquired) + ' (loss measured at the end)');
    }
    return parts.join(' \u00b7 ');
  }

  function makeTraceViews(channels) {
    traceKey = scaleKey(channels);
    const box = $('traces');
    box.textContent = '';
    box.classList.toggle('many', channels > 4);
    const toggles = $('channel-toggles');
    toggles.textContent = '';
    traceViews = [];
    for (let c = 0; c < channels; c++) {
      const color = kColors[c % kColors.length];
      const wrap = document.createElement('div');
      wrap.className = 'trace';
      wrap.id = 'trace-' + c;
      const head = document.createElement('div');
      head.className = 'trace-head';
      const name = document.createElement('span');
      name.className = 'trace-name';
      name.style.color = color;
      name.textContent = channelName(c);
      const unit = document.createElement('span');
      unit.className = 'trace-unit';
      const s = scaleOf(c);
      unit.textContent = s.scaled ? s.unit + (s.source ? ' \u00b7 scale from ' + s.source : '')
                                  : 'codes (no scale recorded)';
      const range = document.createElement('span');
      head.appendChild(name);
      head.appendChild(unit);
      head.appendChild(range);
      const canvas = document.createElement('canvas');
      wrap.appendChild(head);
      wrap.appendChild(canvas);
      box.appendChild(wrap);
      traceViews.push({wrap: wrap, canvas: canvas, range: range});

      const label = document.createElement('label');
      label.style.color = color;
      const box2 = document.createElement('input');
      box2.type = 'checkbox';
      box2.checked = !hidden.has(c);
      box2.id = 'show-' + c;
      box2.addEventListener('change', () => {
        if (box2.checked) hidden.delete(c); else hidden.add(c);
        wrap.hidden = hidden.has(c);
        if (lastTraces) showTraces(lastTraces, lastStatus);
      });
      label.appendChild(box2);
      label.appendChild(document.createTextNode(' ' + channelName(c)));
      toggles.appendChild(label);
      wrap.hidden = hidden.has(c);
    }
  }

  // Trace views are made anew when the channels or how they are shown change.
  function scaleKey(channels) {
    return channels + '|' + scales.map((s) => s.name + '/' + s.unit + '/' + s.scaled).join('|');
  }

  function columnsWanted() {
    const view = traceViews.find((v) => !v.wrap.hidden) || traceViews[0];
    if (!view) return 800;
    const w = (view.canvas.clientWidth - kLeft) * (window.devicePixelRatio || 1);
    return Math.max(50, Math.min(4000, Math.round(w)));
  }

  function fitCanvas(canvas) {
    const dpr = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * dpr));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * dpr));
    return dpr;
  }

  // Where the window's times fall: x of a time in seconds of data, and the time ticks: round
  // times up to half a step before the window's end, and the end itself, whose label gets a
  // decimal more when it is not round.
  function timeScale(t, width, dpr) {
    const from = t.end_seconds - t.seconds, span = Math.max(t.seconds, 1e-9);
    const left = kLeft * dpr, right = width - 2 * dpr;
    const x = (s) => left + (s - from) * (right - left) / span;
    const step = niceStep(span, Math.max(2, Math.floor((right - left) / (90 * dpr))));
    const end = t.end_seconds;
    const round = (s) => Math.abs(s / step - Math.round(s / step)) < 1e-6;
    const label = (s) => tickText(s, round(s) ? step : step / 10);
    return {x: x, step: step, label: label,
            ticks: ticks(from, end - step / 2, step).concat(t.seconds > 0 ? [end] : [])};
  }

  function drawTrace(view, trace, color, t, scale) {
    const canvas = view.canvas;
    const dpr = fitCanvas(canvas);
    const g = canvas.getContext('2d');
    const w = canvas.width, h = canvas.height, n = trace.min.length;
    g.clearRect(0, 0, w, h);
    if (!n) return;
    let lo = Math.min.apply(null, trace.min), hi = Math.max.apply(null, trace.max);
    view.range.textContent = 'min ' + valueText(lo, scale) + ' \u00b7 max ' +
        valueText(hi, scale) + ' ' + scale.unit;
    // A flat trace gets a range around it: a code either way, or a millivolt (as codes
    // step, in any other unit).
    const least = scale.unit === 'V' ? 1e-3 : scale.scaled ? Math.max(scale.step, 1e-12) : 1;
    if (hi - lo < least) { hi += least; lo -= least; }
    const pad = 6 * dpr;
    const y = (v) => pad + (hi - v) * (h - 2 * pad) / (hi - lo);
    const time = timeScale(t, w, dpr);
    const valueStep = niceStep(hi - lo, Math.max(2, Math.floor(h / (28 * dpr))));
    const valueTicks = ticks(lo, hi, valueStep);

    // Grid and ticks: values on the left in the run's unit, times as on the axis below.
    g.strokeStyle = '#e6e9ee';
    g.lineWidth = 1;
    g.fillStyle = '#5d6777';
    g.font = (11 * dpr) + 'px system-ui, sans-serif';
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    g.beginPath();
    for (const v of valueTicks) {
      const yy = Math.round(y(v)) + 0.5;
      g.moveTo(kLeft * dpr, yy);
      g.lineTo(w, yy);
      g.fillText(tickText(v, valueStep) + (scale.scaled ? ' ' + scale.unit : ''), (kLeft - 6) * dpr,
                 yy);
    }
    for (const s of time.ticks) {
      const xx = Math.round(time.x(s)) + 0.5;
      g.moveTo(xx, 0);
      g.lineTo(xx, h);
    }
    g.stroke();
    g.strokeStyle = '#9aa3b0';
    g.beginPath();
    g.moveTo(kLeft * dpr + 0.5, 0);
    g.lineTo(kLeft * dpr + 0.5, h);
    g.stroke();
    canvas.dataset.valueTicks = valueTicks.map((v) => tickText(v, valueStep)).join(' ');
    canvas.dataset.unit = scale.unit;
    canvas.dataset.name = scale.name;

    g.fillStyle = color;
    const left = kLeft * dpr, cw = (w - left) / n;
    for (let i = 0; i < n; i++) {
      const top = y(trace.max[i]), bottom = y(trace.min[i]);
      g.fillRect(Math.floor(left + i * cw), top - dpr, Math.max(dpr, Math.ceil(cw)),
                 bottom - top + 2 * dpr);
    }
    drawMarkers(g, t, left, w, h, dpr, canvas);
  }

  // The markers whose scan lies in the window: a line at the scan, with its text.
  function drawMarkers(g, t, left, w, h, dpr, canvas) {
    const shown = [];
    for (const m of markers) {
      const scan = Math.floor(m.samples / Math.max(t.channels, 1));
      if (scan < t.first_scan || scan >= t.first_scan + t.scans) continue;
      const xx = Math.round(left + (scan - t.first_scan) * (w - left) / t.scans) + 0.5;
      g.strokeStyle = '#ef6c00';
      g.lineWidth = dpr;
      g.beginPath();
      g.moveTo(xx, 0);
      g.lineTo(xx, h);
      g.stroke();
      g.fillStyle = '#ef6c00';
      g.textAlign = 'left';
      g.textBaseline = 'top';
      g.fillText(m.text, xx + 3 * dpr, 2 * dpr);
      shown.push(m.text);
    }
    canvas.dataset.markers = shown.join('\n');
  }

  function drawTimeAxis(t) {
    const canvas = $('time-axis');
    const dpr = fitCanvas(canvas);
    const g = canvas.getContext('2d');
    const w = canvas.width, h = canvas.height;
    g.clearRect(0, 0, w, h);
    const time = timeScale(t, w, dpr);
    g.strokeStyle = '#5d6777';
    g.fillStyle = '#1d2430';
    g.font = (12 * dpr) + 'px system-ui, sans-serif';
    g.textAlign = 'center';
    g.textBaseline = 'top';
    g.beginPath();
    g.moveTo(kLeft * dpr, 0.5);
    g.lineTo(w, 0.5);
    for (const s of time.ticks) {
      const xx = Math.round(time.x(s)) + 0.5;
      g.moveTo(xx, 0);
      g.lineTo(xx, 5 * dpr);
      // A label at an edge stays inside the canvas.
      const text = time.label(s);
      const half = g.measureText(text).width / 2;
      g.fillText(text, Math.min(Math.max(xx, half), w - half), 7 * dpr);
    }
    g.stroke();
    g.textAlign = 'left';
    g.fillText('s', 4 * dpr, 7 * dpr);
    canvas.dataset.ticks = time.ticks.map(time.label).join(' ');
    canvas.dataset.end = time.label(t.end_seconds);
  }

  function drawAll(t) {
    traceViews.forEach((v, c) => {
      if (!hidden.has(c)) drawTrace(v, t.traces[c], kColors[c % kColors.length], t, scaleOf(c));
    });
    drawTimeAxis(t);
  }

  function showTraces(t, status) {
    const note = $('trace-note');
    const download = $('download');
    if (status.packet_mode) {
      $('traces').textContent = '';
      traceViews = [];
      download.hidden = true;
      note.textContent = 'Packet mode: the files hold text packets, there are no traces to draw.';
      return;
    }
    scales = t.scales || [];
    if (traceViews.length !== t.channels || traceKey !== scaleKey(t.channels)) {
      makeTraceViews(t.channels);
    }
    if (!t.traces.length) {
      download.hidden = true;
      note.textContent = 'No whole scan in the files yet (they are written out about once a second).';
      return;
    }
    lastTraces = t;
    lastStatus = status;
    drawAll(t);
    download.hidden = false;
    const shownChannels = [];
    for (let c = 0; c < t.channels; c++) if (!hidden.has(c)) shownChannels.push(c);
    download.href = 'window.csv?first_scan=' + t.first_scan + '&scans=' + t.scans +
        (shownChannels.length < t.channels ? '&channels=' + shownChannels.join(',') : '');
    download.setAttribute('download', 'orvane-window-' + t.first_scan + '.csv');
    download.dataset.scans = String(t.scans);
    const wanted = Number($('window').value);
    note.textContent = 'Seconds of data from the start of the run: ' +
        (t.end_seconds - t.seconds).toFixed(2) + ' to ' + t.end_seconds.toFixed(2) + ' s (scans ' +
        grouped(t.first_scan) + ' to ' + grouped(t.first_scan + t.scans) + ')' +
        (t.seconds + 1 / t.rate < wanted - 1e-6 ? ', less than the ' + wanted + ' s asked so far' : '') +
        '; each column shows the lowest and the highest ' + valueWords(t) + '.';
  }

  // What the columns show: codes, or values in the channels' units (some in codes when only
  // some channels have a scale).
  function valueWords(t) {
    const scaled = scales.filter((s) => s.scaled).length;
    if (!scaled) return 'code (the run records no scale for its channels)';
    const units = [...new Set(scales.filter((s) => s.scaled).map((s) => s.unit))];
    const words = units.length === 1 && units[0] === 'V' ? 'voltage' : 'value in its channel\'s unit';
    return scaled === scales.length ? words
        : words + ', or code where a channel has no scale';
  }

  async function fetchJson(url) {
    const r = await fetch(url, {cache: 'no-store', credentials: 'same-origin'});
    if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
    return r.json();
  }

  async function tick(mine) {
    timer = null;
    if (paused || mine !== round) return;
    try {
      const status = await fetchJson('status');
      const traces = await fetchJson('traces?seconds=' + $('window').value + '&columns=' +
                                     columnsWanted());
      if (paused || mine !== round) return;
      markers = status.markers || [];
      showStatus(status);
      showTraces(traces, status);
      answered = true;
    } catch (e) {
      if (paused || mine !== round) return;
      {
        showState('lost', answered ? 'the tool no longer answers: the run has ended or stopped'
                                   : 'cannot reach the tool');
      }
    }
    timer = setTimeout(() => tick(mine), kIntervalMs);
  }

  function restart() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    round++;
    if (!paused) tick(round);
  }

  $('pause').addEventListener('click', () => {
    paused = !paused;
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('pause').setAttribute('aria-pressed', paused ? 'true' : 'false');
    if (paused) showState('paused', 'paused');
    restart();
  });
  $('window').addEventListener('change', restart);
  window.addEventListener('resize', () => { if (lastTraces) drawAll(lastTraces); });

  tick(round);
})();
