import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/app.css';
import { sendStartupCalls } from './startup';
import { WizardApp } from './WizardApp';

// No StrictMode: it would run the start-up effects twice in development, and the page's start-up
// calls (check_claude_desktop, then get_selections) are meant to go out once, in that order.
// The start-up calls go out first, so that the back end works on them while the page renders.
// The first render runs at once, inside the script's evaluation, rather than in a later task: the
// web view's first frame already shows the wizard instead of an empty page.
const root = document.getElementById('root');
if (root) {
  const startup = sendStartupCalls();
  const view = createRoot(root);
  flushSync(() => view.render(<WizardApp startup={startup} />));
}
