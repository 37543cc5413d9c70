// The live view: asks the tool for the run's state and its traces a few times a second and
// draws them. Everything comes from the tool that served this page.
'use strict';

(function () {
  // Once the token has been taken (the server set it as a cookie), keep it out of the
  // address bar and the history.
  if (location.search.indexOf('token=') >= 0) {
    history.replaceState(null, '', location.pathname);
  }

  const kIntervalMs = 400;
  const kSeconds = 5;
  const kColors = ['#1565c0', '#c62828', '#2e7d32', '#6a1b9a', '#ef6c00', '#00838f', '#ad1457',
                   '#4e342e'];
  const $ = (id) => document.getElementById(id);
  let answered = false;
  let traceViews = [];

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

  function showState(cls, text) {
    const el = $('state');
    el.className = 'state state-' + cls;
    el.textContent = text;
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
    $('rate').textContent = grouped(s.scans_per_second) + ' ' + s.unit + '/s';
    $('elapsed').textContent = duration(s.seconds);
    const open = s.target_scans === 0 && s.duration_seconds === 0;
    $('left').textContent = s.state === 'ended' ? 'none (ended)'
        : s.seconds_left !== null ? duration(s.seconds_left)
        : open ? 'until stopped' : '\u2013';

    if (s.state === 'connecting') showState('waiting', 'connecting');
    else if (s.state === 'waiting') showState('waiting', 'waiting for the first sample');
    else if (s.state === 'receiving') showState('receiving', 'receiving');
    else if (s.state === 'stalled') {
      showState('stalled', 'no data for ' + Math.floor(s.seconds_without_data) + ' s');
    } else if (s.state === 'ended') showState('ended', 'ended: ' + s.end_reason);

    $('health').textContent = health(s);
    $('file-count').textContent = String(s.files.length);
    $('current-file').textContent = s.current_file || 'none yet';
    const list = $('file-list');
    const shown = s.files.slice(-50);
    if (list.childElementCount !== shown.length || list.dataset.last !== s.current_file) {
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
      list.dataset.last = s.current_file || '';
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
    const box = $('traces');
    box.textContent = '';
    box.classList.toggle('many', channels > 4);
    traceViews = [];
    for (let c = 0; c < channels; c++) {
      const wrap = document.createElement('div');
      wrap.className = 'trace';
      const head = document.createElement('div');
      head.className = 'trace-head';
      const name = document.createElement('span');
      name.className = 'trace-name';
      name.style.color = kColors[c % kColors.length];
      name.textContent = 'Channel ' + c;
      const range = document.createElement('span');
      head.appendChild(name);
      head.appendChild(range);
      const canvas = document.createElement('canvas');
      wrap.appendChild(head);
      wrap.appendChild(canvas);
      box.appendChild(wrap);
      traceViews.push({canvas: canvas, range: range});
    }
  }

  function columnsWanted() {
    if (!traceViews.length) return 800;
    const w = traceViews[0].canvas.clientWidth * (window.devicePixelRatio || 1);
    return Math.max(50, Math.min(4000, Math.round(w)));
  }

  function drawTrace(view, trace, color, t) {
    const canvas = view.canvas;
    const dpr = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * dpr));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * dpr));
    const g = canvas.getContext('2d');
    const w = canvas.width, h = canvas.height, n = trace.min.length;
    g.clearRect(0, 0, w, h);
    if (!n) return;
    let lo = Math.min.apply(null, trace.min), hi = Math.max.apply(null, trace.max);
    view.range.textContent = 'min ' + lo + ' \u00b7 max ' + hi + ' ' + t.unit;
    if (hi === lo) { hi += 1; lo -= 1; }
    const pad = 4 * dpr;
    const y = (v) => pad + (hi - v) * (h - 2 * pad) / (hi - lo);
    g.strokeStyle = '#e6e9ee';
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(0, Math.round(h / 2) + 0.5);
    g.lineTo(w, Math.round(h / 2) + 0.5);
    g.stroke();
    g.fillStyle = color;
    const cw = w / n;
    for (let i = 0; i < n; i++) {
      const top = y(trace.max[i]), bottom = y(trace.min[i]);
      g.fillRect(Math.floor(i * cw), top - dpr, Math.max(dpr, Math.ceil(cw)), bottom - top + 2 * dpr);
    }
  }

  function showTraces(t, status) {
    const note = $('trace-note');
    if (status.packet_mode) {
      $('traces').textContent = '';
      traceViews = [];
      note.textContent = 'Packet mode: the files hold text packets, there are no traces to draw.';
      $('axis-from').textContent = $('axis-to').textContent = '';
      return;
    }
    if (traceViews.length !== t.channels) makeTraceViews(t.channels);
    if (!t.traces.length) {
      note.textContent = 'No whole scan in the files yet (they are written out about once a second).';
      return;
    }
    traceViews.forEach((v, c) => drawTrace(v, t.traces[c], kColors[c % kColors.length], t));
    // The time axis, in seconds of data from the start of the run.
    $('axis-from').textContent = (t.end_seconds - t.seconds).toFixed(2) + ' s';
    $('axis-to').textContent = t.end_seconds.toFixed(2) + ' s';
    note.textContent = 'The last ' + t.seconds.toFixed(1) + ' s in the files, up to ' +
        duration(t.end_seconds) + ' of data (scan ' + grouped(t.first_scan + t.scans) +
        '); each column shows the lowest and the highest ' + t.unit + '.';
  }

  async function fetchJson(url) {
    const r = await fetch(url, {cache: 'no-store', credentials: 'same-origin'});
    if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
    return r.json();
  }

  async function tick() {
    try {
      const status = await fetchJson('status');
      showStatus(status);
      const traces = await fetchJson('traces?seconds=' + kSeconds + '&columns=' + columnsWanted());
      showTraces(traces, status);
      answered = true;
    } catch (e) {
      showState('lost', answered ? 'the tool no longer answers: the run has ended or stopped'
                                 : 'cannot reach the tool');
    }
    setTimeout(tick, kIntervalMs);
  }

  tick();
})();
