// Starts and stops the real local service for end-to-end tests: the built binary on a free
// loopback port with a fresh data folder, demo seeding on and the test hooks enabled.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const serviceBinary = path.resolve('build/cmake/service/halvora-service');
export const demoPassword = 'Demo@1234';

// The demo accounts the service seeds (see service/src/seed.cpp).
export const demo = {
  admin: 'admin@demo.halvora.in',
  doctor: 'dr.mehta@demo.halvora.in',
  doctor2: 'dr.iyer@demo.halvora.in',
  staff: 'staff@demo.halvora.in',
  pharmaAdmin: 'pharma.admin@demo.halvora.in',
  rep: 'rep.kumar@demo.halvora.in',
  rep2: 'rep.singh@demo.halvora.in',
  superadmin: 'superadmin@demo.halvora.in',
  marketing: 'marketing@demo.halvora.in',
  support: 'support@demo.halvora.in',
} as const;

export interface Mail {
  to: string;
  subject: string;
  text: string;
  code?: string;
  link?: string;
  attachments?: { filename: string; contentType: string; content: string }[];
  createdAt: number;
  file: string;
}

export interface ServiceOptions {
  port?: number;
  dataDir?: string;
  tokenLifetime?: number;
  refreshGrace?: number;
  keepAlive?: number;
  seedDemo?: boolean;
  /** The demo clinic's months of past visits (off unless asked: most tests need a quiet clinic). */
  seedHistory?: boolean;
  webOrigins?: string[];
  extraArgs?: string[];
}

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

export class ServiceInstance {
  readonly baseUrl: string;
  readonly apiUrl: string;
  private child: ChildProcess | undefined;
  private output = '';

  constructor(
    readonly port: number,
    readonly dataDir: string,
    private readonly args: string[],
    private readonly ownsDataDir: boolean,
    /** Where the service's standard output is kept when another program started it. */
    private readonly logFile?: string,
    /** How long a start may take: generating the demo history takes a while on a busy machine. */
    private readonly startTimeoutMs = 15_000,
  ) {
    this.baseUrl = `http://127.0.0.1:${port}`;
    this.apiUrl = `${this.baseUrl}/api`;
  }

  /** What the service printed so far (stdout and stderr). */
  get log(): string {
    return this.output;
  }

  async start(): Promise<void> {
    if (!existsSync(serviceBinary)) throw new Error(`${serviceBinary} is missing: run make build`);
    this.output = '';
    const child = spawn(serviceBinary, this.args, { stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    child.stdout?.on('data', (d) => (this.output += d));
    child.stderr?.on('data', (d) => (this.output += d));
    const deadline = Date.now() + this.startTimeoutMs;
    while (Date.now() < deadline) {
      if (child.exitCode !== null) throw new Error(`service exited early:\n${this.output}`);
      try {
        const res = await fetch(`${this.apiUrl}/health`);
        if (res.ok) return;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`service did not answer /api/health:\n${this.output}`);
  }

  /**
   * The per-run token the test hooks require: the service prints it at start. A service started
   * elsewhere (playwright.config.ts) writes its output to a log file in its data folder.
   */
  get testToken(): string {
    const printed = this.logFile && existsSync(this.logFile) ? readFileSync(this.logFile, 'utf8') : this.output;
    const match = /Test hooks are on .*token ([0-9a-f]+)/.exec(printed);
    if (!match) throw new Error(`the service printed no test hooks token:\n${printed}`);
    return match[1];
  }

  /** Stops the service (SIGTERM: hub clients are told to reconnect), or kills it hard. */
  async stop(signal: NodeJS.Signals = 'SIGTERM'): Promise<void> {
    const child = this.child;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    child.kill(signal);
    await exited;
  }

  async restart(): Promise<void> {
    await this.stop();
    await this.start();
  }

  async dispose(): Promise<void> {
    await this.stop();
    if (this.ownsDataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }

  /** All mails in the outbox, oldest first. */
  mails(): Mail[] {
    const folder = path.join(this.dataDir, 'outbox');
    if (!existsSync(folder)) return [];
    return readdirSync(folder)
      .filter((f) => f.endsWith('.json') && !f.startsWith('.'))
      .sort()
      .map((f) => ({ ...JSON.parse(readFileSync(path.join(folder, f), 'utf8')), file: f }));
  }

  /** The latest mail to an address, if any. */
  latestMail(to: string): Mail | undefined {
    return this.mails()
      .filter((m) => m.to.toLowerCase() === to.toLowerCase())
      .at(-1);
  }

  /** Waits for a mail to `to` newer than `after` (a mail file name, or none). */
  async waitForMail(to: string, after?: string, timeoutMs = 5000): Promise<Mail> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const mail = this.latestMail(to);
      if (mail && (!after || mail.file > after)) return mail;
      if (Date.now() > deadline) throw new Error(`no mail to ${to}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** A JSON call to the service; answers the status, parsed body and headers. */
  async call(
    method: string,
    pathname: string,
    options: { body?: unknown; token?: string; cookie?: string; headers?: Record<string, string> } = {},
    // eslint-disable-next-line @typescript-eslint/no-explicit-any -- answers are loose JSON in tests
  ): Promise<{ status: number; body: any; headers: Headers }> {
    const headers: Record<string, string> = { ...options.headers };
    if (options.body !== undefined) headers['content-type'] = 'application/json';
    if (options.token) headers.authorization = `Bearer ${options.token}`;
    if (options.cookie) headers.cookie = options.cookie;
    if (pathname.startsWith('/test/')) headers['x-halvora-test-token'] = this.testToken;
    const res = await fetch(`${this.apiUrl}${pathname}`, {
      method,
      headers,
      body: options.body === undefined ? undefined : typeof options.body === 'string' ? options.body : JSON.stringify(options.body),
    });
    const text = await res.text();
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    let body: any = text;
    try {
      body = text ? JSON.parse(text) : undefined;
    } catch {
      // not JSON
    }
    return { status: res.status, body, headers: res.headers };
  }

  /** Signs in (not for the superadmin, who needs the mailed code). */
  async login(identifier: string, password = demoPassword) {
    const res = await this.call('POST', '/auth/login', { body: { identifier, password } });
    if (res.status !== 200 || !res.body.token) throw new Error(`login ${identifier}: ${res.status} ${JSON.stringify(res.body)}`);
    return { token: res.body.token as string, user: res.body.user, cookie: refreshCookie(res.headers) };
  }

  /** Publishes an event through the test hook, as a state change of the service would. */
  async publish(group: string, event: string, payload: unknown): Promise<void> {
    const res = await this.call('POST', '/test/publish', { body: { group, event, payload } });
    if (res.status !== 200) throw new Error(`publish: ${res.status}`);
  }
}

/** The refresh cookie ("name=value") from an answer's Set-Cookie, if one was set. */
export function refreshCookie(headers: Headers): string | undefined {
  const cookie = headers.getSetCookie().find((c) => c.startsWith('halvora_refresh='));
  return cookie?.split(';')[0];
}

/** Starts a service on a free port with a fresh data folder. */
export async function startService(options: ServiceOptions = {}): Promise<ServiceInstance> {
  const port = options.port ?? (await freePort());
  const ownsDataDir = !options.dataDir;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(tmpdir(), 'halvora-e2e-'));
  const args = [
    '--address', '127.0.0.1',
    '--port', String(port),
    '--data-dir', dataDir,
    '--web-root', path.resolve('build/web'),
    '--token-lifetime', String(options.tokenLifetime ?? 150),
    '--refresh-grace', String(options.refreshGrace ?? 30),
    '--keep-alive', String(options.keepAlive ?? 15),
    options.seedDemo === false ? '--no-seed-demo' : '--seed-demo',
    ...(options.seedHistory ? ['--seed-history'] : []),
    '--test-hooks',
    // Every test signs in from this one address, far more often than a clinic does.
    '--max-hashing-per-minute', '6000',
    ...(options.webOrigins?.length ? ['--web-origins', options.webOrigins.join(',')] : []),
    ...(options.extraArgs ?? []),
  ];
  const instance = new ServiceInstance(port, dataDir, args, ownsDataDir, undefined, options.seedHistory ? 90_000 : 15_000);
  await instance.start();
  return instance;
}

/**
 * The shared service that playwright.config.ts starts for the browser tests (port
 * HALVORA_E2E_PORT, data in build/e2e-service/<port>): for reading its outbox or calling it.
 */
export function sharedService(): ServiceInstance {
  const port = Number(process.env.HALVORA_E2E_PORT ?? 4173);
  const dataDir = path.resolve(`build/e2e-service/${port}`);
  return new ServiceInstance(port, dataDir, [], false, path.join(dataDir, 'service.log'));
}
