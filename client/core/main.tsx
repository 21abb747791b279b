import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts';
import '../assets/main.css';
import { App } from './App';
import { removeSplash } from './splash';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
removeSplash();
