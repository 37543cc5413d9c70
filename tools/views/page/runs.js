// The service's page: a form that starts a run of the modules in its rows, and the runs,
// listed a few times a second, with each module's traces and the marker, split and stop
// controls, all through the service's API. Everything comes from the service that served
// the page.
'use strict';

(function () {
  // The view of a run of several modules (orvane-log run --serve) takes its token once in
  // the query and keeps it in a cookie; out of the address bar with it.
  if (location.search.indexOf('token=') >= 0) {
    history.replaceState(null, '', location.pathname);
  }
  const kIntervalMs = 700;
  const kTracesMs = 2000;  // how often a module's traces are drawn again
  const $ = (id) => document.getElementById(id);
  // The service's token: given once, in the address's fragment ("#token=..."), which no
  // request carries and no referrer names, or typed into the page. It is kept for this tab
  // by the page's own origin (its scheme, host and port, so no other server of the host
  // sees it) and sent in an Authorization header; never in a cookie, which a browser would
  // send to every server on the host, whatever its port.
  const kTokenKey = 'orvane-log-token';
  const given = /(?:^#|&)token=([A-Za-z0-9._~-]+)/.exec(location.hash);
  if (given) {
    sessionStorage.setItem(kTokenKey, given[1]);
    history.replaceState(null, '', location.pathname + location.search);
  }
  // The marker texts being typed, by run, kept across redraws of the table.
  const typing = {};
  // The traces' pictures, by run and module, kept across redraws so that they do not flicker.
  const pictures = {};
  // The settings a run takes when the form leaves them out, as the service says.
  let defaults = {seconds: 0, file_minutes: 60, file_mib: 0, channels: 8, rate: 1000, gain: 0};

  async function call(method, path, body) {
    const options = {method: method, headers: {}};
    const token = sessionStorage.getItem(kTokenKey);
    if (token) options.headers['Authorization'] = 'Bearer ' + token;
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = body;
    }
    const response = await fetch(path, options);
    let json = null;
    try { json = await response.json(); } catch (e) { json = null; }
    return {status: response.status, json: json};
  }

  function input(cls, type, value, attributes) {
    const field = document.createElement('input');
    field.className = cls;
    field.type = type;
    field.value = value === undefined || value === null ? '' : String(value);
    for (const name in attributes || {}) field.setAttribute(name, attributes[name]);
    return field;
  }

  // One row of the form: a module, with its settings at the service's defaults.
  function addModuleRow(module) {
    const row = document.createElement('tr');
    row.className = 'module-row';
    const fields = [
      input('module-address', 'text', module.address || '', {placeholder: '10.0.0.7', spellcheck: 'false'}),
      input('module-name', 'text', module.name || '', {placeholder: 'by the address', spellcheck: 'false'}),
      input('module-channels', 'number', defaults.channels, {min: 1, max: 8, step: 1}),
      input('module-rate', 'number', defaults.rate, {min: 1, max: 1000000, step: 1}),
      input('module-gain', 'number', defaults.gain, {min: 0, max: 9, step: 1}),
    ];
    for (const field of fields) {
      const td = document.createElement('td');
      td.appendChild(field);
      row.appendChild(td);
    }
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'remove-module';
    remove.textContent = 'Remove';
    remove.addEventListener('click', () => row.remove());
    const td = document.createElement('td');
    td.appendChild(remove);
    row.appendChild(td);
    $('module-rows').querySelector('tbody').appendChild(row);
  }

  // The run the form describes, as a run file has it: only what is given.
  function runBody() {
    const body = {};
    const number = (id) => $(id).value.trim() === '' ? null : Number($(id).value);
    const seconds = number('run-seconds');
    if (seconds) body.seconds = seconds;
    const minutes = number('run-file-minutes');
    if (minutes !== null) body.file_minutes = minutes;
    const mib = number('run-file-mib');
    if (mib) body.file_mib = mib;
    if ($('run-folder').value.trim() !== '') body.folder = $('run-folder').value.trim();
    body.modules = [];
    for (const row of document.querySelectorAll('#module-rows tr.module-row')) {
      const module = {address: row.querySelector('.module-address').value.trim()};
      const name = row.querySelector('.module-name').value.trim();
      if (name !== '') module.name = name;
      for (const [cls, key] of [['module-channels', 'channels'], ['module-rate', 'rate'],
                                ['module-gain', 'gain']]) {
        const value = row.querySelector('.' + cls).value.trim();
        if (value !== '') module[key] = Number(value);
      }
      body.modules.push(module);
    }
    return body;
  }

  function cell(row, text, cls) {
    const td = document.createElement('td');
    if (cls) td.className = cls;
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function moduleCell(td, run) {
    for (const m of run.modules || []) {
      const line = document.createElement('div');
      line.className = 'module-line';
      line.textContent = m.name + '  ' + m.state + '  ' + m.samples + ' samples  ' +
                         Math.round(m.rate) + ' scans/s';
      td.appendChild(line);
      if (m.error) {
        const error = document.createElement('div');
        error.className = 'module-error error';
        error.textContent = m.error.trim();
        td.appendChild(error);
      }
    }
  }

  function button(text, cls, run, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.className = cls;
    b.dataset.run = run.id;
    b.addEventListener('click', async () => {
      b.disabled = true;
      try {
        await action();
      } catch (e) {
        // No answer: the list shows what happened.
      }
      refresh();
    });
    return b;
  }

  function controls(td, run) {
    if (run.state !== 'running') {
      td.textContent = 'exit code ' + run.exit_code;
      return;
    }
    const text = document.createElement('input');
    text.className = 'marker-text';
    text.placeholder = 'marker text';
    text.dataset.run = run.id;
    text.value = typing[run.id] || '';
    text.addEventListener('input', () => { typing[run.id] = text.value; });
    const mark = button('Mark', 'mark', run, async () => {
      const answer = await call('POST', '/api/runs/' + run.id + '/markers',
                                JSON.stringify({text: text.value}));
      if (answer.status === 201) typing[run.id] = '';
    });
    mark.title = 'Set a marker at every module\'s count now';
    const split = button('New file', 'split', run,
                         () => call('POST', '/api/runs/' + run.id + '/split'));
    split.title = 'Every module starts a new file at its next whole scan';
    const stop = button('Stop', 'stop', run, () => call('POST', '/api/runs/' + run.id + '/stop'));
    td.append(text, mark, ' ', split, ' ', stop);
  }

  // The width a module's picture is drawn at: its own pixels, so that its text keeps its size.
  // The picture's frame takes 2 px, its margins 100 px beside the plot area.
  function traceWidth(container, count) {
    const style = getComputedStyle(container);
    const inside = container.clientWidth - parseFloat(style.paddingLeft) -
                   parseFloat(style.paddingRight) - 2;
    const room = Math.max(300, Math.floor(inside));
    const each = count > 1 && room >= 1100 ? room / 2 - 8 : room;
    return Math.max(200, Math.min(1400, Math.floor(each) - 100));
  }

  function traceOptions() {
    const channels = $('trace-channels').value.replace(/\s+/g, '');
    const ok = /^(\d(,\d)*)?$/.test(channels);
    $('trace-problem').textContent = ok ? '' : 'channels: numbers from 0, with commas';
    return '&seconds=' + $('trace-seconds').value + (ok && channels ? '&channels=' + channels : '');
  }

  // A picture is fetched with the token in its header (an image's own request could carry
  // none) and shown from memory; the one it replaces is let go.
  async function drawTraces(picture, path) {
    const options = {headers: {}};
    const token = sessionStorage.getItem(kTokenKey);
    if (token) options.headers['Authorization'] = 'Bearer ' + token;
    try {
      const response = await fetch(path, options);
      if (!response.ok) return;
      const url = URL.createObjectURL(await response.blob());
      if (picture.url) URL.revokeObjectURL(picture.url);
      picture.url = url;
      picture.img.src = url;
    } catch (e) {
      // The next redraw tries again.
    }
  }

  function tracesRow(run, body) {
    const modules = (run.modules || []).filter((m) => m.samples > 0);
    if (modules.length === 0) return;
    const row = document.createElement('tr');
    row.className = 'traces-row';
    row.dataset.run = run.id;
    const td = document.createElement('td');
    td.colSpan = 5;
    const box = document.createElement('div');
    box.className = 'traces';
    td.appendChild(box);
    row.appendChild(td);
    body.appendChild(row);
    const now = Date.now();
    for (const m of modules) {
      const key = run.id + '/' + m.name;
      let picture = pictures[key];
      if (!picture) {
        picture = {img: document.createElement('img'), drawn: 0, options: ''};
        picture.img.className = 'trace';
        picture.img.alt = 'traces of ' + m.name;
        picture.img.dataset.module = m.name;
        pictures[key] = picture;
      }
      box.appendChild(picture.img);
      const options = traceOptions() + '&width=' + traceWidth(td, modules.length);
      // A running module's picture is drawn again every few seconds; an ended one's once.
      const due = picture.options !== options ||
                  (m.state !== 'ended' && m.state !== 'failed' && now - picture.drawn >= kTracesMs);
      if (due) {
        drawTraces(picture, '/api/runs/' + run.id + '/traces.svg?module=' +
                                encodeURIComponent(m.name) + options + '&t=' + now);
        picture.drawn = now;
        picture.options = options;
      }
    }
  }

  function show(runs) {
    const body = $('runs').querySelector('tbody');
    // Not while a marker text has the focus: the redraw would take it away.
    if (document.activeElement && document.activeElement.classList.contains('marker-text')) return;
    body.textContent = '';
    $('no-runs').hidden = runs.length > 0;
    for (const run of runs) {
      const row = document.createElement('tr');
      row.dataset.run = run.id;
      row.className = 'run-row';
      const started = document.createElement('div');
      started.className = 'run-time';
      // "2027-01-04T14:31:02+00:00" as "2027-01-04 14:31:02".
      started.textContent = (run.start_time || '').replace('T', ' ').replace(/[+-]\d\d:\d\d$|Z$/, '');
      cell(row, 'run ' + run.id, 'run').appendChild(started);
      cell(row, run.state, 'state-' + run.state);
      moduleCell(cell(row, '', 'module'), run);
      cell(row, (run.markers || []).map((m) => m.text).join(', '), 'markers');
      controls(cell(row, '', 'controls'), run);
      body.appendChild(row);
      tracesRow(run, body);
    }
  }

  async function refresh() {
    try {
      const answer = await call('GET', '/api/runs');
      $('token-section').hidden = answer.status !== 401;
      if (answer.status === 401) {
        $('connection').textContent = 'the service asks for its token';
        $('connection').className = 'note error';
        return;
      }
      if (answer.status !== 200 || !answer.json) throw new Error('status ' + answer.status);
      $('connection').textContent = 'connected';
      $('connection').className = 'note';
      // The view of one run (orvane-log run --serve) starts none.
      $('start-section').hidden = answer.json.starts_runs === false;
      show(answer.json.runs);
    } catch (e) {
      $('connection').textContent = 'no answer from the service';
      $('connection').className = 'note error';
    }
  }

  // The form at the service's defaults, with a row for each of its own modules (or an empty
  // one to fill in).
  async function prepareForm() {
    let modules = [];
    try {
      const answer = await call('GET', '/api/defaults');
      if (answer.status === 200 && answer.json) {
        defaults = Object.assign(defaults, answer.json.settings || {});
        modules = answer.json.modules || [];
      }
    } catch (e) {
      // The form stays at the page's own defaults.
    }
    $('run-seconds').value = defaults.seconds;
    $('run-file-minutes').value = defaults.file_minutes;
    $('run-file-mib').value = defaults.file_mib;
    $('module-rows').querySelector('tbody').textContent = '';
    for (const m of modules.length ? modules : [{}]) addModuleRow(m);
    $('module-rows').dataset.ready = 'yes';
  }

  $('add-module').addEventListener('click', () => addModuleRow({}));
  $('start').addEventListener('click', async () => {
    const result = $('start-result');
    let answer;
    try {
      answer = await call('POST', '/api/runs', JSON.stringify(runBody()));
    } catch (e) {
      // The request went out: the run may have started, which the list then shows.
      result.className = 'note error';
      result.textContent = 'no answer from the service (the list shows whether the run started)';
      refresh();
      return;
    }
    if (answer.status === 201) {
      result.className = 'note';
      result.textContent = 'started run ' + answer.json.id;
    } else {
      result.className = 'note error';
      result.textContent = (answer.json && answer.json.error) || ('status ' + answer.status);
    }
    refresh();
  });
  $('trace-seconds').addEventListener('change', refresh);
  $('trace-channels').addEventListener('change', refresh);

  $('token-use').addEventListener('click', () => {
    const token = $('token').value.trim();
    if (token) sessionStorage.setItem(kTokenKey, token);
    $('token').value = '';
    refresh();
  });

  prepareForm();
  refresh();
  setInterval(refresh, kIntervalMs);
})();
