// Starts Debian's Chromium (the one on PATH, or SLOTS_CHROMIUM) headless for the web game's
// tests and figures, with a fresh profile that the caller's context owns.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export function chromiumPath() {
  if (process.env.SLOTS_CHROMIUM) return process.env.SLOTS_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  throw new Error('no chromium on PATH (scripts/setup installs it); or set SLOTS_CHROMIUM');
}

export async function launch() {
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-gpu', '--disable-quic', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium will not start as root without it
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}
