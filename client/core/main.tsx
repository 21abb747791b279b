import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts';
import '../assets/main.css';
import { App } from './App';
import { browserClientStore } from './clientStore';
import { landingRoute } from './roles';
import { preloadStartRoute, startPath } from './routes';
import { storedUser } from './sessionStore';
import { removeSplash } from './splash';

// For the start-up timeline of the benchmarks: the entry script and its imports have run.
performance.mark('halvora:main');
const returning = storedUser(browserClientStore());
const home = returning ? landingRoute(returning) : null;
// The program opens at "/": going on to the first page before React starts spares the first
// render an empty redirect step, which waited for the session's restore and let the splash
// go while the page was still blank.
const start = startPath(location.pathname, home);
if (start !== location.pathname) history.replaceState(history.state, '', start);
// The first render waits for the first page's modules, so it shows the page itself.
void preloadStartRoute(start, home).then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  removeSplash();
});
