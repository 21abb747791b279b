import { render, screen } from '@testing-library/react';
import type { AssistantMessage } from '../../records';
import ChatPanel from './ChatPanel';

const props = { waiting: false, input: '', onInput: () => undefined, onSend: () => undefined, onClose: () => undefined, starters: [], followUps: [{ icon: '📅', text: 'When should this patient follow up?' }] };
const reply = (content: string): AssistantMessage[] => [
  { role: 'user', content: 'Line one\nLine two <b>bold?</b>', timestamp: '' },
  { role: 'assistant', content, timestamp: '' },
];

describe('ChatPanel', () => {
  it('renders replies as Markdown with tables, and leaves HTML and unsafe links inert', () => {
    const markdown = [
      '| Condition | Fit |',
      '|---|---|',
      '| Viral fever | 75% |',
      '',
      '- [x] ~~old~~ done',
      '',
      '<script>window.hacked = true</script>',
      '<img src="x" onerror="window.hacked = true">',
      '',
      '[click](javascript:alert(1)) and [guide](https://example.org/who)',
    ].join('\n');
    const { container } = render(<ChatPanel {...props} messages={reply(markdown)} />);
    expect(container.querySelector('table td')?.textContent).toBe('Viral fever');
    expect(container.querySelector('del')?.textContent).toBe('old');
    expect(container.querySelector('input[type="checkbox"]')).not.toBeNull();
    expect(container.querySelector('script, img')).toBeNull();
    expect(screen.getByText(/<script>window.hacked = true<\/script>/)).toBeTruthy();
    expect(screen.getByText('click').getAttribute('href') ?? '').toBe('');
    const safe = screen.getByText('guide');
    expect(safe.getAttribute('href')).toBe('https://example.org/who');
    expect(safe.getAttribute('target')).toBe('_blank');
    // The doctor's own text stays plain, with its line break.
    const question = screen.getByTestId('assistant-question');
    expect(question.textContent).toBe('Line one\nLine two <b>bold?</b>');
    expect(question.querySelector('b')).toBeNull();
  });

  it('draws failure replies red', () => {
    render(<ChatPanel {...props} messages={reply("Sorry, I'm unable to respond right now. Please check your connection and try again.")} />);
    expect(screen.getByTestId('assistant-reply').dataset.error).toBe('true');
  });

  it('counts down from the 48th message and closes the input at 50', () => {
    const many = (n: number): AssistantMessage[] => Array.from({ length: n }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', content: `m${i}`, timestamp: '' }));
    const { rerender } = render(<ChatPanel {...props} input="Next?" messages={many(48)} />);
    expect(screen.getByText('2 messages remaining in this session')).toBeTruthy();
    expect((screen.getByLabelText('Question for the AI assistant') as HTMLInputElement).disabled).toBe(false);
    rerender(<ChatPanel {...props} input="Next?" messages={many(50)} />);
    expect((screen.getByLabelText('Question for the AI assistant') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Send question' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText('When should this patient follow up?')).toBeNull();
  });
});
