import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { SettingsForm } from './settingsForm';
import type { DoctorPreferences } from './doctorPreferences';
import { PreferencesTab } from './PreferencesTab';

const post = vi.hoisted(() => vi.fn());
const notices = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('../../core/apiClient', () => ({ api: { post, get: vi.fn() } }));
vi.mock('../../core/notices', () => ({ notices }));

vi.setConfig({ testTimeout: 20_000 });

const CLINIC = { announcementLanguage: 'mr', prescriptionLanguage: 'en', voiceGender: 'female', kioskEnabled: false };

function Harness({ template, language = null }: { template: string; language?: string | null }) {
  const [form, setForm] = useState<SettingsForm>({
    prefs: { name: 'Rohan Mehta', email: 'r@x.in', announcementTemplate: template, announcementLanguage: language } as DoctorPreferences,
    kioskEnabled: false,
    checklistByHand: false,
  });
  return <PreferencesTab form={form} edit={(change) => setForm(change)} clinic={CLINIC} sponsored={false} />;
}

describe('translating the call wording on a language change', () => {
  it.each([
    ['a built-in sentence is replaced and reported', 'Token number {token}, {name}, please come inside the consultation room',
      { translated: 'टोकन नंबर {token}, {name}, कृपया आप अंदर आ जाइए', wasTranslated: true }, 'टोकन नंबर {token}, {name}, कृपया आप अंदर आ जाइए', 'success'],
    ["the doctor's own wording stays and the failure is shown", 'Token {token}, room 2',
      { translated: 'Token {token}, room 2', wasTranslated: false }, 'Token {token}, room 2', 'error'],
  ] as const)('%s', async (_label, template, answer, shown, kind) => {
    post.mockReset().mockResolvedValue({ data: answer });
    notices.success.mockReset();
    notices.error.mockReset();
    render(<Harness template={template} />);
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'hi' } });
    await waitFor(() => expect(kind === 'success' ? notices.success : notices.error).toHaveBeenCalled());
    expect(post).toHaveBeenCalledWith('/users/me/translate-template', { text: template, targetLang: 'hi' });
    expect(screen.getByLabelText('Custom Announcement Message')).toHaveProperty('value', shown);
    if (kind === 'success') expect(notices.success).toHaveBeenCalledWith('Templates translated to Hindi');
    else expect(notices.error).toHaveBeenCalledWith('Translation failed — please update templates manually');
  });

  it('asks nothing when the clinic default is chosen', () => {
    post.mockReset();
    render(<Harness template="Token {token}" language="hi" />);
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: '' } });
    expect(post).not.toHaveBeenCalled();
  });
});
