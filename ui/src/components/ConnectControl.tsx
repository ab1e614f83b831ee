import { Badge } from './Badge';
import { Button } from './Button';

export interface ConnectControlProps {
  connectLabel: string;
  connectedLabel: string;
  disconnectLabel: string;
  connected: boolean;
  busy: boolean;
  onConnect: () => void;
  onDisconnect: () => void;
}

/** A sign-in's connect button, or, once connected, its badge and disconnect button. */
export function ConnectControl({ connectLabel, connectedLabel, disconnectLabel, connected, busy, onConnect, onDisconnect }: ConnectControlProps) {
  if (connected) {
    return (
      <div className="actions-row actions-row--status">
        <Badge status="success" label={connectedLabel} />
        <Button variant="ghost" disabled={busy} onClick={onDisconnect}>
          {disconnectLabel}
        </Button>
      </div>
    );
  }
  return (
    <div className="actions-row">
      <Button variant="primary" disabled={busy} onClick={onConnect}>
        {connectLabel}
      </Button>
    </div>
  );
}
