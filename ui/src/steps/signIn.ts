// The connect flow every sign-in of the wizard shares (Zelvane, NotebookLM, Notion): install what
// the sign-in needs, sign in, check, save; and its undoing: sign out, check.

import type { SignInState } from '../api';

export interface SignInFlow {
  /** Installs what the sign-in client needs (absent: nothing to install). */
  install?: () => Promise<unknown>;
  /** The browser sign-in. */
  signIn: () => Promise<unknown>;
  check: () => Promise<SignInState>;
  /** Takes each check's answer into the page, before it is judged. */
  checked: (connected: boolean) => void;
  /** The failure when the check does not confirm the sign-in. */
  notDetected: string;
  /** Stores a confirmed sign-in (absent: nothing to store). */
  save?: () => Promise<unknown>;
  /** The result text of a confirmed sign-in. */
  connected: string;
}

/** Install, sign in, check, save; fails with `notDetected` when the check does not confirm it. */
export async function connect(flow: SignInFlow): Promise<string> {
  await flow.install?.();
  await flow.signIn();
  const { connected } = await flow.check();
  flow.checked(connected);
  if (connected !== true) throw new Error(flow.notDetected);
  await flow.save?.();
  return flow.connected;
}

export interface SignOutFlow {
  signOut: () => Promise<unknown>;
  check: () => Promise<SignInState>;
  checked: (connected: boolean) => void;
  /** The result text. */
  disconnected: string;
}

/** Sign out, then check again. */
export async function disconnect(flow: SignOutFlow): Promise<string> {
  await flow.signOut();
  const { connected } = await flow.check();
  flow.checked(connected);
  return flow.disconnected;
}
