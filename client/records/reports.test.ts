import { describe, expect, it } from 'vitest';
import { trendKind, type TrendKind } from './reports';

describe('trendKind', () => {
  it.each<[string, TrendKind]>([
    ['Hb rising', 'worsening'],
    ['Creatinine stable', 'improving'],
    ['LFT abnormal', 'worsening'],
    ['Liver enzymes abnormal, previously normal', 'worsening'],
    ['HbA1c increasing', 'worsening'],
    ['ESR elevated since last visit', 'worsening'],
    ['Renal function deteriorating', 'worsening'],
    ['Haemoglobin worsening: 11.2 → 9.8 g/dL since 12/03/2026', 'worsening'],
    ['Haemoglobin worsening: decreasing from 11.2 to 9.8', 'worsening'],
    ['Fasting Blood Sugar improving: 148 → 126 mg/dL since 12/03/2026', 'improving'],
    ['TSH decreasing', 'improving'],
    ['Sugar control better', 'improving'],
    ['Lipids back to NORMAL', 'improving'],
    ['Platelets 1.8 lakh', 'neutral'],
    ['', 'neutral'],
  ])('%j reads as %s', (text, kind) => {
    expect(trendKind(text)).toBe(kind);
  });
});

