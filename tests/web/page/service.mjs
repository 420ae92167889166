// SPDX-License-Identifier: GPL-3.0-or-later
// hid-varnok-service on simulated thermometers in a folder of its own,
// serving the web view on loopback, and headless Debian Chromium driven by
// playwright-core: what the page's tests share.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const serviceBin = process.env.HID_VARNOK_SERVICE_BIN;
const chromiumBin = process.env.CHROMIUM_BIN || '/usr/bin/chromium';
const htpasswdBin = process.env.HTPASSWD_BIN || '/usr/bin/htpasswd';
const opensslBin = process.env.OPENSSL_BIN || '/usr/bin/openssl';

// Polls done() every 200 ms until it gives a true value or the deadline passes.
export async function within(seconds, done) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const result = await done();
    if (result)
      return result;
    if (Date.now() > end)
      throw new Error(`not within ${seconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// A self-signed certificate for 127.0.0.1 and its key, in dir.
function writeCertificate(dir) {
  const cert = join(dir, 'web.crt');
  const key = join(dir, 'web.key');
  execFileSync(opensslBin, ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
                            '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                            '-keyout', key, '-out', cert], { stdio: 'ignore' });
  chmodSync(key, 0o600);
  return { cert, key };
}

// The service with `thermometers` simulated ones (--all), Config.ini's
// [ConfigInfo] lines `config`, [Thermometers] lines `names`, [Alarms] lines
// `alarms`, a users file when `users` maps names to passwords, HTTPS with a
// certificate of its own when `tls`, and `env` beside HIDVARNOK_SIMULATE;
// `before(dir)` runs before it starts. In `dir`, the folder a service
// stopped with `keep` left: a restart.
export async function startService({ thermometers, config = [], names = [], alarms = [], users = null, tls = false,
                                     env = {}, before = null, dir = mkdtempSync(join(tmpdir(), 'hidvarnok-page-')) }) {
  if (before)
    before(dir);
  const lines = ['[ConfigInfo]', 'ReadInterval=1', `SaveFileDirectroy=${join(dir, 'logs')}`, ...config];
  if (users) {
    const file = join(dir, 'web-users');
    Object.entries(users).forEach(([user, password], i) =>
      execFileSync(htpasswdBin, [i ? '-bB' : '-cbB', '-C', '10', file, user, password]));
    chmodSync(file, 0o600);
    lines.push(`WebUsersFile=${file}`);
    if (!tls)
      lines.push('WebPlainLogin=1');
  }
  if (tls) {
    const { cert, key } = writeCertificate(dir);
    lines.push(`WebTlsCert=${cert}`, `WebTlsKey=${key}`);
  }
  if (names.length)
    lines.push('[Thermometers]', ...names);
  if (alarms.length)
    lines.push('[Alarms]', ...alarms);
  writeFileSync(join(dir, 'Config.ini'), lines.join('\n') + '\n');
  const unplugged = join(dir, 'unplugged');
  const child = spawn(serviceBin, ['--headless', '--all', '--config', 'Config.ini', '--web-listen', '127.0.0.1:0'], {
    cwd: dir,
    env: { ...process.env, ...env, HIDVARNOK_SIMULATE: String(thermometers), HIDVARNOK_SIMULATE_UNPLUGGED: unplugged },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  child.stderr.on('data', (chunk) => { err += chunk; });
  const port = await within(30, () => (err.match(/web view: serving on port ([0-9]+)/) || [])[1])
    .catch((e) => { child.kill('SIGTERM'); throw new Error(`${e.message}: ${err}`); });
  return {
    dir,
    child,
    url: `${tls ? 'https' : 'http'}://127.0.0.1:${port}/`,
    port: Number(port),
    // Every thermometer unplugged while `on`.
    unplug(on) {
      if (on)
        writeFileSync(unplugged, '');
      else
        rmSync(unplugged, { force: true });
    },
    log: () => err,
    // keep: the folder stays, for a restart in it.
    async stop({ keep = false } = {}) {
      child.kill('SIGCONT');
      child.kill('SIGTERM');
      await new Promise((resolve) => child.exitCode !== null ? resolve() : child.on('exit', resolve));
      if (!keep)
        rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Debian's Chromium, headless; its sandbox needs a user other than root.
export function launchChromium() {
  return chromium.launch({ executablePath: chromiumBin, headless: true, chromiumSandbox: process.getuid() !== 0 });
}

// axe-core's source, to run inside a page.
export const axeSource = readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

// The WCAG 2 A and AA violations axe finds on the page as it is now.
export async function accessibilityViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined')))
    await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa'] } });
    return result.violations.map((v) => ({ id: v.id, nodes: v.nodes.length, first: v.nodes[0].failureSummary,
                                            target: v.nodes[0].target.join(' ') }));
  });
}
