// A stand-in for the bridge the shell injects (`window.__BRIMOR__`), for component tests.

import { vi } from 'vitest';
import type { BrimorBridge } from '../bridge';
import { defaultSettings } from '../constants';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Replies a handler can give: a value, or `reject(text)` for a rejection with that error text. */
export class Rejection {
  constructor(readonly text: unknown) {}
}

export const reject = (text: unknown) => new Rejection(text);

/** Default replies of the commands the frame calls on its own. */
export function defaultHandlers(): Record<string, Handler> {
  return {
    check_claude_desktop: () => ({ installed: false, config_path: null, download_url: 'https://claude.ai/download' }),
    get_selections: () => defaultSettings(),
    check_zelvane_oauth: () => [false, 'not connected'],
  };
}

export interface MockBridge {
  bridge: BrimorBridge;
  calls: Call[];
  /** Command names in call order. */
  commands: () => string[];
  /** Sends an event to every subscribed handler. */
  emit: (event: string, payload: unknown) => void;
  /** Subscriptions currently in place, by event name. */
  listeners: Map<string, Set<(payload: unknown) => void>>;
  handlers: Record<string, Handler>;
  unlisten: ReturnType<typeof vi.fn>;
}

/**
 * Installs a mock bridge on `window.__BRIMOR__`. `overrides` replace or add handlers; a handler's
 * return value (or the value of the promise it returns) is the reply, a `Rejection` (or a rejected
 * promise) the error text. Commands without a handler reject with "Command {cmd} not found".
 */
export function installMockBridge(overrides: Record<string, Handler> = {}): MockBridge {
  const calls: Call[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const handlers: Record<string, Handler> = { ...defaultHandlers(), ...overrides };
  const unlisten = vi.fn();
  const bridge: BrimorBridge = {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      const reply = await handler(args ?? {});
      if (reply instanceof Rejection) throw reply.text;
      return reply;
    },
    listen: async (event, handler) => {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        unlisten(event);
        set.delete(handler);
      };
    },
  };
  window.__BRIMOR__ = bridge;
  return {
    bridge,
    calls,
    commands: () => calls.map((c) => c.cmd),
    emit: (event, payload) => listeners.get(event)?.forEach((h) => h(payload)),
    listeners,
    handlers,
    unlisten,
  };
}
