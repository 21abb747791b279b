import { lazy, Suspense } from 'react';
import { BrowserRouter, Navigate, Route, Routes } from 'react-router';

// Every page is its own module, loaded when its route is first visited.
const LoginPage = lazy(() => import('../accounts/LoginPage'));

export function App() {
  return (
    <BrowserRouter>
      <Suspense fallback={<p className="p-6 text-muted-foreground">Loading...</p>}>
        <Routes>
          <Route path="/login" element={<LoginPage />} />
          <Route path="*" element={<Navigate to="/login" replace />} />
        </Routes>
      </Suspense>
    </BrowserRouter>
  );
}
