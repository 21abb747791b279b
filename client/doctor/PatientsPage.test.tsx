import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useParams } from 'react-router';
import type { Patient } from '../records';
import PatientsPage from './PatientsPage';

vi.setConfig({ testTimeout: 20_000 });

const patient = (id: string, name: string): Patient => ({ id, name, age: 30, gender: 'FEMALE', phone: '9876543210', symptoms: 'Fever', createdAt: '2026-12-15T04:30:00Z' });

/** Answers GET /patients through `answer`, which may hold an answer back. */
function stubPatients(answer: (url: URL) => Promise<Response> | Response) {
  const urls: URL[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL) => {
      const url = new URL(String(input), 'http://svc');
      urls.push(url);
      return answer(url);
    }),
  );
  return urls;
}

function Echo({ label }: { label: string }) {
  const { patientId } = useParams();
  return <p>{`${label} ${patientId}`}</p>;
}

function renderPage() {
  render(
    <MemoryRouter initialEntries={['/doctor/patients']}>
      <Routes>
        <Route path="/doctor/patients" element={<PatientsPage />} />
        <Route path="/doctor/history/:patientId" element={<Echo label="History of" />} />
        <Route path="/doctor/consultation/:patientId" element={<Echo label="Consultation of" />} />
      </Routes>
    </MemoryRouter>,
  );
}

const page = (patients: Patient[], hasMore = false) => Response.json({ patients, hasMore });

afterEach(() => vi.unstubAllGlobals());

describe('PatientsPage', () => {
  it('shows the newest search, not a slower answer to an older one', async () => {
    let releaseOlder: (() => void) | undefined;
    stubPatients((url) => {
      const search = url.searchParams.get('search');
      if (search === 'as') return new Promise((resolve) => (releaseOlder = () => resolve(page([patient('p1', 'Ashok Kumar')]))));
      if (search === 'asha') return page([patient('p2', 'Asha Rao')]);
      return page([]);
    });
    renderPage();
    await screen.findByText('No patients registered yet');
    const field = screen.getByLabelText('Search by name or phone');
    fireEvent.change(field, { target: { value: 'as' } });
    await waitFor(() => expect(releaseOlder).toBeDefined());
    fireEvent.change(field, { target: { value: 'asha' } });
    expect((await screen.findAllByText('Asha Rao')).length).toBeGreaterThan(0);
    await act(async () => releaseOlder?.());
    expect(screen.queryByText('Ashok Kumar')).toBeNull();
    expect(screen.getAllByText('Asha Rao').length).toBeGreaterThan(0);
  });

  it('pages with the search, retries the current page after a failure, and consults without the history', async () => {
    let failNext = false;
    const urls = stubPatients((url) => {
      if (failNext) {
        failNext = false;
        return Response.json({ error: 'down' }, { status: 500 });
      }
      const n = url.searchParams.get('page');
      return n === '2' ? page([patient('p3', 'Chitra Rao')]) : page([patient('p1', 'Asha Rao')], true);
    });
    renderPage();
    await screen.findByText('Page 1');
    fireEvent.click(screen.getByRole('button', { name: /Next/ }));
    await screen.findByText('Page 2');
    expect(screen.getByRole('button', { name: /Next/ })).toHaveProperty('disabled', true);

    failNext = true;
    fireEvent.click(screen.getByRole('button', { name: /Previous/ }));
    await screen.findByText('Failed to load patients');
    expect(screen.queryByText('Chitra Rao')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('Page 1');
    expect(urls.at(-1)?.searchParams.get('page')).toBe('1');
    expect(urls.every((u) => u.searchParams.get('limit') === '50' && !u.searchParams.has('search'))).toBe(true);

    fireEvent.click(screen.getAllByRole('button', { name: /Consult/ })[0]);
    await screen.findByText('Consultation of p1');
  });
});
