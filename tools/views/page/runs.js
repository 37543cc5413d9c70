// The service's page: lists the runs a few times a second, and starts, marks and stops
// them through the service's API. Everything comes from the service that served the page.
'use strict';

(function () {
  if (location.search.indexOf('token=') >= 0) {
    history.replaceState(null, '', location.pathname);
  }
  const kIntervalMs = 700;
  const $ = (id) => document.getElementById(id);
  // The marker texts being typed, by run, kept across redraws of the table.
  const typing = {};

  async function call(method, path, body) {
    const options = {method: method, headers: {}};
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = body;
    }
    const response = await fetch(path, options);
    let json = null;
    try { json = await response.json(); } catch (e) { json = null; }
    return {status: response.status, json: json};
  }

  function moduleLine(m) {
    let line = m.name + '  ' + m.state + '  ' + m.samples + ' samples  ' + Math.round(m.rate) + ' scans/s';
    if (m.error) line += '  ' + m.error.trim();
    return line;
  }

  function cell(row, text, cls) {
    const td = document.createElement('td');
    if (cls) td.className = cls;
    td.textContent = text;
    row.appendChild(td);
    return td;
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
    const mark = document.createElement('button');
    mark.type = 'button';
    mark.textContent = 'Mark';
    mark.className = 'mark';
    mark.dataset.run = run.id;
    mark.addEventListener('click', async () => {
      try {
        const answer = await call('POST', '/api/runs/' + run.id + '/markers',
                                  JSON.stringify({text: text.value}));
        if (answer.status === 201) typing[run.id] = '';
      } catch (e) {
        // No answer: the text stays for another try.
      }
      refresh();
    });
    const stop = document.createElement('button');
    stop.type = 'button';
    stop.textContent = 'Stop';
    stop.className = 'stop';
    stop.dataset.run = run.id;
    stop.addEventListener('click', async () => {
      stop.disabled = true;
      try {
        await call('POST', '/api/runs/' + run.id + '/stop');
      } catch (e) {
        // No answer: the list shows whether the run ended.
      }
      refresh();
    });
    td.append(text, ' ', mark, ' ', stop);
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
      cell(row, run.id + ' ' + (run.start_time || ''));
      cell(row, run.state, 'state-' + run.state);
      cell(row, (run.modules || []).map(moduleLine).join('\n'), 'module');
      cell(row, (run.markers || []).map((m) => m.text).join(', '), 'markers');
      controls(cell(row, ''), run);
      body.appendChild(row);
    }
  }

  async function refresh() {
    try {
      const answer = await call('GET', '/api/runs');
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

  $('start').addEventListener('click', async () => {
    const result = $('start-result');
    let answer;
    try {
      answer = await call('POST', '/api/runs', $('run-body').value);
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

  refresh();
  setInterval(refresh, kIntervalMs);
})();
