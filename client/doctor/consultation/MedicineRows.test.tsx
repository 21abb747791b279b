import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { emptyMedicine, type MedicineSuggestion, type PrescribedMedicine } from '../../records';
import { SEARCH_DELAY_MS } from './MedicineNameField';
import { MedicineRows } from './MedicineRows';

const dolo: MedicineSuggestion = { name: 'Dolo 650', category: 'Analgesic / Antipyretic', dosages: ['500mg', '650mg'], frequencies: ['Three times daily'] };
const crocin: MedicineSuggestion = { name: 'Paracetamol Tablet', category: 'Analgesic / Antipyretic', dosages: ['500mg', '650mg'], frequencies: [] };

let searches: string[] = [];
const submitted = vi.fn();

function Form({ initial, replaceWith }: { initial: PrescribedMedicine[]; replaceWith?: PrescribedMedicine[] }) {
  const [rows, setRows] = useState(initial);
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        submitted();
      }}
    >
      <MedicineRows medicines={rows} onChange={setRows} />
      {replaceWith && (
        <button type="button" onClick={() => setRows(replaceWith)}>
          Apply template
        </button>
      )}
      <output data-testid="rows">{JSON.stringify(rows)}</output>
    </form>
  );
}

const rows = () => JSON.parse(screen.getByTestId('rows').textContent ?? '[]') as PrescribedMedicine[];
const nameField = (n = 1) => screen.getByRole('combobox', { name: `Medicine ${n} name` });
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS + 10)));

beforeEach(() => {
  vi.useFakeTimers();
  searches = [];
  submitted.mockReset();
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL) => {
      const url = new URL(String(input));
      searches.push(url.searchParams.get('q') ?? '');
      return Response.json([dolo, crocin]);
    }),
  );
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('medicine search on a row', () => {
  it.each([
    ['one letter sends no search', ['d'], []],
    ['four quick letters send one search, for the last text', ['d', 'do', 'dol', 'dolo'], ['dolo']],
    ['back under two letters cancels the pending search', ['do', 'd'], []],
  ])('%s', async (_what, texts, expected) => {
    render(<Form initial={[emptyMedicine()]} />);
    for (const text of texts) {
      fireEvent.change(nameField(), { target: { value: text } });
      await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
    }
    await settle();
    expect(searches).toEqual(expected);
  });

  it('focusing a name of two or more letters searches at once', async () => {
    render(<Form initial={[{ ...emptyMedicine(), name: 'Pa' }]} />);
    fireEvent.focus(nameField());
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(searches).toEqual(['Pa']);
    expect(screen.getByRole('listbox')).toBeInTheDocument();
  });

  it('rows filled by a template never search', async () => {
    const template = [{ ...emptyMedicine(), name: 'Azithromycin Tablet', dosage: '500mg' }, { ...emptyMedicine(), name: 'Cetirizine Tablet' }];
    render(<Form initial={[emptyMedicine()]} replaceWith={template} />);
    fireEvent.click(screen.getByRole('button', { name: 'Apply template' }));
    await settle();
    expect(searches).toEqual([]);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('Enter picks the highlighted medicine and does not submit; the dosage follows the name', async () => {
    render(<Form initial={[{ ...emptyMedicine(), frequency: 'Twice daily', duration: '5 days' }]} />);
    fireEvent.change(nameField(), { target: { value: 'dol' } });
    await settle();
    fireEvent.keyDown(nameField(), { key: 'ArrowDown' });
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    expect(submitted).not.toHaveBeenCalled();
    expect(rows()[0]).toEqual({ name: 'Dolo 650', dosage: '650mg', frequency: 'Three times daily', duration: '5 days', instructions: '' });
    expect(screen.queryByRole('listbox')).toBeNull();

    // A pick without usual frequencies keeps the one typed.
    fireEvent.change(nameField(), { target: { value: 'para' } });
    await settle();
    fireEvent.keyDown(nameField(), { key: 'ArrowDown' });
    fireEvent.keyDown(nameField(), { key: 'ArrowDown' });
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    expect(rows()[0]).toMatchObject({ name: 'Paracetamol Tablet', dosage: '500mg', frequency: 'Three times daily' });
  });

  it('Add Medicine puts the cursor in the new row\'s name; a template applied moves it nowhere', () => {
    render(<Form initial={[{ ...emptyMedicine(), name: 'Dolo 650' }]} replaceWith={[emptyMedicine(), emptyMedicine(), emptyMedicine()]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add Medicine' }));
    expect(nameField(2)).toHaveFocus();
    fireEvent.click(screen.getByRole('button', { name: 'Add Medicine' }));
    expect(nameField(3)).toHaveFocus();
    const apply = screen.getByRole('button', { name: 'Apply template' });
    apply.focus();
    fireEvent.click(apply);
    expect(apply).toHaveFocus();
    expect(searches).toEqual([]);
  });
});
