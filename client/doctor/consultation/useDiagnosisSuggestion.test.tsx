import { act, fireEvent, render, screen } from '@testing-library/react';
import { useLayoutEffect, useRef, useState } from 'react';
import { api } from '../../core/apiClient';
import type { Patient } from '../../records';
import { AUTO_RUN_DELAY_MS, SUGGESTION_FAILED, SUGGEST_TIMEOUT_MS, type SuggestedFields } from './assistant';
import { useDiagnosisSuggestion } from './useDiagnosisSuggestion';

const patient = { id: 'p1', name: 'Asha', age: 34, gender: 'FEMALE', phone: '9822000001', symptoms: '', createdAt: '' } as Patient;
const answer = { diagnosis: 'Viral fever', medicines: [{ name: 'Paracetamol Tablet', dosage: '650mg', frequency: 'Three times daily', duration: '3 days' }], advice: 'Rest', confidence: 85 };

// The workspace in small: a form the hook reads and writes, opened with `initial` (a restored
// draft when not empty).
function Workspace({ initial }: { initial: SuggestedFields }) {
  const [form, setForm] = useState(initial);
  const [error, setError] = useState('');
  const ref = useRef(form);
  useLayoutEffect(() => {
    ref.current = form;
  });
  const s = useDiagnosisSuggestion({
    patient,
    consultations: [],
    symptoms: 'Fever, Body Pain',
    language: 'en',
    fields: () => ref.current,
    apply: (patch) => setForm((f) => ({ ...f, ...patch })),
    setError,
    autoRun: initial.diagnosis === '' && initial.medicines.length === 0 && initial.advice === '',
  });
  return (
    <>
      <input aria-label="Diagnosis" value={form.diagnosis} onChange={(e) => setForm((f) => ({ ...f, diagnosis: e.target.value }))} />
      <button type="button" onClick={() => s.run(s.applied)}>
        {s.applied ? 'Regenerate' : 'Get AI Suggestion'}
      </button>
      <output data-testid="form">{JSON.stringify(form)}</output>
      <p role="alert">{error}</p>
    </>
  );
}

const form = () => JSON.parse(screen.getByTestId('form').textContent ?? '{}') as SuggestedFields;
const empty: SuggestedFields = { diagnosis: '', medicines: [], advice: '' };

let post: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.useFakeTimers();
  post = vi.spyOn(api, 'post');
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the suggestion never overwrites the doctor’s work', () => {
  it('skips the automatic run over a restored draft, and the button still replaces it on request', async () => {
    post.mockResolvedValue({ status: 200, data: answer, headers: new Headers() });
    const restored: SuggestedFields = { diagnosis: 'Dengue fever', medicines: [{ name: 'Own pick', dosage: '1', frequency: 'Once daily', duration: '5 days', instructions: '' }], advice: 'Fluids' };
    render(<Workspace initial={restored} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(AUTO_RUN_DELAY_MS * 10)));
    expect(post).not.toHaveBeenCalled();
    expect(form()).toEqual(restored);

    fireEvent.click(screen.getByRole('button', { name: 'Get AI Suggestion' }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(post).toHaveBeenCalledTimes(1);
    expect(form().medicines[0].name).toBe('Paracetamol Tablet');
  });

  it('runs by itself on an empty form, and keeps a diagnosis typed while the answer was on its way', async () => {
    let answerNow: (v: unknown) => void = () => undefined;
    post.mockImplementation(() => new Promise((resolve) => (answerNow = resolve)));
    render(<Workspace initial={empty} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(AUTO_RUN_DELAY_MS)));
    expect(post).toHaveBeenCalledTimes(1);
    expect(post.mock.calls[0][0]).toBe('/ai/suggest');

    fireEvent.change(screen.getByLabelText('Diagnosis'), { target: { value: 'Typed while waiting' } });
    await act(async () => answerNow({ status: 200, data: answer, headers: new Headers() }));
    expect(form()).toMatchObject({ diagnosis: 'Typed while waiting', advice: 'Rest' });
    expect(form().medicines.map((m) => m.name)).toEqual(['Paracetamol Tablet']);
    expect(screen.getByRole('button', { name: 'Regenerate' })).toBeTruthy();
  });

  it('gives up after 20 seconds, keeps the form and shows the error line', async () => {
    post.mockImplementation(
      (_path: string, _body: unknown, options?: { signal?: AbortSignal }) =>
        new Promise((_, reject) => options?.signal?.addEventListener('abort', () => reject(new Error('aborted')))),
    );
    render(<Workspace initial={empty} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(AUTO_RUN_DELAY_MS + SUGGEST_TIMEOUT_MS - 10)));
    expect(screen.getByRole('alert').textContent).toBe('');
    await act(async () => void (await vi.advanceTimersByTimeAsync(20)));
    expect(screen.getByRole('alert').textContent).toBe(SUGGESTION_FAILED);
    expect(form()).toEqual(empty);
    expect(screen.getByRole('button', { name: 'Get AI Suggestion' })).toBeTruthy();
  });
});
