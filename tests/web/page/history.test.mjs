// SPDX-License-Identifier: GPL-3.0-or-later
// The page's long ranges in Debian's headless Chromium against the real
// service: a year of CSV logs of two thermometers, imported into the history
// store at the first start; after a restart the 7 days and the year show
// that history at once, in a bounded number of points; the CSV download of
// a range holds the JSON's rows; the report of a week has each
// thermometer's curve, days and excursions, a page each when printed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium, startService, within } from './service.mjs';

const day = 86400;
const names = ['sim-1.1', 'sim-1.2'];

// A row every 10 minutes for 370 days up to an hour ago, ten days a file,
// 0 to 8 °C over each day: what years of logging left before the store.
function writeYearOfLogs(dir) {
  const now = Math.floor(Date.now() / 1000);
  const two = (n) => String(n).padStart(2, '0');
  const local = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} `
    + `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  const first = now - 370 * day;
  names.forEach((name, i) => {
    mkdirSync(join(dir, name), { recursive: true });
    for (let start = first; start < now - 3600; start += 10 * day) {
      const begun = new Date(start * 1000);
      const file = `${begun.getFullYear()}Y${begun.getMonth() + 1}m${begun.getDate()}d`
        + `${begun.getHours()}H${begun.getMinutes()}M${begun.getSeconds()}S.csv`;
      const rows = ['NO,DateTime,Temp'];
      for (let t = start, n = 1; t < Math.min(start + 10 * day, now - 3600); t += 600, n++)
        rows.push(`${n},${local(new Date(t * 1000))},${(4 + i + 4 * Math.sin(t / day * 2 * Math.PI)).toFixed(2)} C`);
      writeFileSync(join(dir, name, file), rows.join('\n') + '\n');
    }
  });
}

// A CSV text's rows as arrays of fields (quoted fields with "" inside).
function parseCsv(text) {
  const rows = [];
  for (const line of text.split('\r\n').filter((l) => l)) {
    const fields = [];
    for (let at = 0; at <= line.length;) {
      if (line[at] === '"') {
        let field = '';
        for (at++; at < line.length; at++)
          if (line[at] === '"' && line[at + 1] === '"') {
            field += '"';
            at++;
          } else if (line[at] === '"') {
            break;
          } else {
            field += line[at];
          }
        fields.push(field);
        at += 2;
      } else {
        const end = line.indexOf(',', at) < 0 ? line.length : line.indexOf(',', at);
        fields.push(line.slice(at, end));
        at = end + 1;
      }
    }
    rows.push(fields);
  }
  return rows;
}

describe('a year of history after a restart', () => {
  let service;
  let context;
  let page;
  let browser;
  const fetched = [];  // the history answers: range asked, bytes as sent and unzipped, points
  before(async () => {
    browser = await launchChromium();
    const dir = mkdtempSync(join(tmpdir(), 'hidvarnok-page-'));
    writeYearOfLogs(join(dir, 'logs'));
    // The first start imports the logs into the store.
    const first = await startService({ thermometers: 2, dir });
    await within(120, async () => {
      const answer = await fetch(`${first.url}api/v1/days?from=${Math.floor(Date.now() / 1000) - 371 * day}`);
      return answer.ok && (await answer.json()).days.length >= 2 * 360;
    }).catch((e) => { throw new Error(`${e.message}: ${first.log()}`); });
    await first.stop({ keep: true });
    service = await startService({ thermometers: 2, dir });
    context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    context.on('response', async (response) => {
      const url = new URL(response.url());
      if (url.pathname.endsWith('/api/v1/history') && url.searchParams.has('from')) {
        const sent = Number((await response.allHeaders())['content-length'] || 0);
        const body = await response.json();
        fetched.push({ seconds: Number(url.searchParams.get('to')) - Number(url.searchParams.get('from')),
                       bytes: sent, json: (await response.body()).length,
                       encoding: (await response.allHeaders())['content-encoding'],
                       points: body.summaries.length + body.points.length, asked: Number(url.searchParams.get('points')) });
      }
    });
    page = await context.newPage();
    await page.goto(service.url);
    await within(60, async () => (await page.$$('.card')).length === 2);
  });
  after(async () => {
    console.log('history answers:', JSON.stringify(fetched));
    await context.close();
    await browser.close();
    await service.stop();
  });

  for (const [range, seconds] of [['7 d', 7 * day], ['1 y', 365 * day]]) {
    test(`${range}: the stored history at once, at most a point per two pixels`, async () => {
      await page.getByRole('button', { name: range, exact: true }).click();
      const view = await within(30, () => page.evaluate((seconds) => {
        const chart = Chart.getChart('chart');
        const x = chart.scales.x;
        const named = chart.data.datasets.filter((d) => !d.band);
        const xs = named.flatMap((d) => d.data.filter((p) => p.y !== null).map((p) => p.x));
        const bands = chart.data.datasets.filter((d) => d.band).length;
        if (!xs.length || Math.min(...xs) > x.max - 0.95 * seconds)
          return null;
        return { min: x.min, max: x.max, first: Math.min(...xs), count: Math.max(...named.map((d) => d.data.length)),
                 bands, width: chart.width, lines: named.length };
      }, seconds));
      // The axis spans the range, from the first summary's middle on.
      assert.ok(view.max - view.min >= 0.99 * seconds && view.max - view.min <= seconds + 60, JSON.stringify(view));
      assert.equal(view.lines, 2, JSON.stringify(view));
      assert.ok(view.bands >= 2, `the band from lowest to highest: ${JSON.stringify(view)}`);
      // Each chosen thermometer's answer, as the listener above takes them in.
      const answers = await within(10, () => {
        const each = fetched.filter((f) => Math.abs(f.seconds - seconds) < 120);
        return each.length >= 2 ? each : null;
      });
      for (const a of answers) {
        assert.ok(a.points <= a.asked + 60 && a.asked <= view.width / 2 + 1, JSON.stringify(a));
        assert.equal(a.encoding, 'gzip', JSON.stringify(a));
      }
    });
  }

  test('the CSV download of a range holds the rows of its JSON', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#days-csv')]);
    const href = await page.getAttribute('#days-csv', 'href');
    assert.match(download.suggestedFilename(), /^hidvarnok-days-[0-9-]+\.csv$/);
    const rows = parseCsv(readFileSync(await download.path(), 'utf8'));
    const json = await (await context.request.get(service.url + href.replace('format=csv&', ''))).json();
    assert.deepEqual(rows[0], ['thermometer', 'location', 'date', 'readings', 'min', 'mean', 'max', 'unit',
                               'minutes_outside', 'excursions']);
    assert.ok(json.days.length >= 2 * 360, `${json.days.length} days`);
    assert.deepEqual(rows.slice(1).map((r) => [r[0], r[2], Number(r[3]), Number(r[4]), Number(r[5]), Number(r[6])]),
                     json.days.map((d) => [d.thermometer, d.date, d.readings, d.min, d.mean, d.max]));
  });

  test('the report of a week: each thermometer its curve, days and excursions, a page each in print', async () => {
    const to = Math.floor(Date.now() / 1000);
    const report = await context.newPage();
    await report.goto(`${service.url}report.html?from=${to - 7 * day}&to=${to}`);
    await report.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    const sections = await report.$$eval('.report-thermometer', (all) => all.map((s) => ({
      name: s.dataset.name,
      curve: (s.querySelector('.report-curve polyline') || { getAttribute: () => '' }).getAttribute('points').split(' ').length,
      days: s.querySelectorAll('table')[0].querySelectorAll('tbody tr').length,
      excursions: s.querySelectorAll('h3').length,
    })));
    assert.deepEqual(sections.map((s) => s.name), names);
    for (const s of sections) {
      assert.ok(s.curve > 100, JSON.stringify(s));
      assert.ok(s.days >= 7 && s.days <= 8, JSON.stringify(s));
      assert.equal(s.excursions, 2, JSON.stringify(s));
    }
    await report.emulateMedia({ media: 'print' });
    const breaks = await report.$$eval('.report-thermometer', (all) => all.map((s) => getComputedStyle(s).breakAfter));
    assert.deepEqual(breaks, ['page', 'auto']);
    assert.equal(await report.isHidden('#print'), true);
    const pdf = await report.pdf();
    assert.ok((pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length >= 2);
    await report.close();
  });
});
