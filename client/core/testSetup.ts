import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';

afterEach(async () => {
  cleanup();
  // The clinic's calendar is read once per page; each test is a page of its own. Imported late,
  // so that a test file's own module mocks are in place first.
  (await import('./clinicDay')).forgetClinicCalendar();
});
