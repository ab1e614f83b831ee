import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/app.css';
import { WizardApp } from './WizardApp';

// No StrictMode: it would run the start-up effects twice in development, and the page's start-up
// calls (check_claude_desktop, then get_selections) are meant to go out once, in that order.
const root = document.getElementById('root');
if (root) createRoot(root).render(<WizardApp />);
