import { act, fireEvent, render, screen } from '@testing-library/react';
import { useConfirm, type ConfirmOptions } from './ConfirmDialog';

/** A page with one button that asks the question and writes down each answer. */
function Asker({ question, answers }: { question: ConfirmOptions | string; answers: boolean[] }) {
  const { confirm, confirmDialog } = useConfirm();
  return (
    <>
      <button type="button" onClick={() => void confirm(question).then((yes) => answers.push(yes))}>
        Ask
      </button>
      {confirmDialog}
    </>
  );
}

async function ask(question: ConfirmOptions | string) {
  const answers: boolean[] = [];
  const view = render(<Asker question={question} answers={answers} />);
  const asking = screen.getByRole('button', { name: 'Ask' });
  asking.focus();
  fireEvent.click(asking);
  const dialog = await screen.findByRole('alertdialog');
  return { answers, dialog, view };
}

const settle = () => act(async () => Promise.resolve());

describe('in-page confirmation', () => {
  it.each([
    ['the confirming button', () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })), true],
    ['the cancelling button', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })), false],
    ['Escape', (d: HTMLElement) => fireEvent.keyDown(d, { key: 'Escape' }), false],
    ['a click on the backdrop', (d: HTMLElement) => fireEvent.click(d), false],
  ])('%s answers and closes the dialog', async (_how, act_, expected) => {
    const { answers, dialog } = await ask({ message: 'Delete this template?', confirmLabel: 'Delete', danger: true });
    act_(dialog);
    await settle();
    expect(answers).toEqual([expected]);
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
  });

  it('is named by the question, keeps its line breaks and starts on the cancelling button', async () => {
    const question = 'Warning: The following medicines may conflict with patient allergies (Penicillin):\n\nAmoxicillin\n\nDo you want to proceed anyway?';
    const { dialog } = await ask(question);
    expect(dialog).toHaveAccessibleName(question.replace(/\n+/g, ' '));
    expect(screen.getByText(/Amoxicillin/).textContent).toBe(question);
    expect(screen.getByText(/Amoxicillin/)).toHaveClass('whitespace-pre-line');
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveFocus();
    expect(screen.getByRole('button', { name: 'OK' })).toBeInTheDocument();
  });

  it('a heading names the dialog and the question describes it', async () => {
    const { dialog } = await ask({ title: 'Remove medicine', message: 'Remove it from the formulary?' });
    expect(dialog).toHaveAccessibleName('Remove medicine');
    expect(dialog).toHaveAccessibleDescription('Remove it from the formulary?');
  });

  it('Tab and Shift+Tab stay inside the dialog', async () => {
    const { dialog } = await ask({ message: 'Delete this template?', confirmLabel: 'Delete' });
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const del = screen.getByRole('button', { name: 'Delete' });
    del.focus();
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(cancel).toHaveFocus();
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(del).toHaveFocus();
  });

  it('focus returns to what the user was on', async () => {
    const { answers } = await ask('Go on?');
    fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape' });
    await settle();
    expect(answers).toEqual([false]);
    expect(screen.getByRole('button', { name: 'Ask' })).toHaveFocus();
  });

  it('a second question answers the first no', async () => {
    const { answers } = await ask('First?');
    fireEvent.click(screen.getByRole('button', { name: 'Ask', hidden: true }));
    await settle();
    expect(answers).toEqual([false]);
    expect(screen.getAllByRole('alertdialog')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await settle();
    expect(answers).toEqual([false, true]);
  });

  it('an open question is answered no when the page goes away', async () => {
    const { answers, view } = await ask('Still there?');
    view.unmount();
    await settle();
    expect(answers).toEqual([false]);
  });
});
