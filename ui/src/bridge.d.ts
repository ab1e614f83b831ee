// The bridge object that the application shell (desktop shell or test host) injects into the
// page before any page script runs. It is the page's only way to reach the back end.

export interface BrimorBridge {
  /**
   * Invokes a named back-end command with an object of named (camelCase) arguments.
   * Resolves with the parsed JSON reply; rejects with the command's error text (a string).
   */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * Subscribes to a back-end event. Resolves, once the shell has confirmed the subscription,
   * with the function that removes it.
   */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __BRIMOR__?: BrimorBridge;
  }
}
