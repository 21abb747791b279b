import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts';
import '../assets/main.css';
import { App } from './App';
import { browserClientStore } from './clientStore';
import { landingRoute } from './roles';
import { preloadStartRoute } from './routes';
import { storedUser } from './sessionStore';
import { removeSplash } from './splash';

// For the start-up timeline of the benchmarks: the entry script and its imports have run.
performance.mark('halvora:main');
const returning = storedUser(browserClientStore());
// The first render waits for the first page's modules, so it shows the page itself.
void preloadStartRoute(location.pathname, returning ? landingRoute(returning) : null).then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  removeSplash();
});
