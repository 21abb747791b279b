import { describe, expect, it } from 'vitest';
import { clinicLocation, EMPTY_ONBOARDING, onboardingBody, sampleQuantity, splitProducts, utcToday, visitDateText } from './fieldWork';

describe('field visit entries', () => {
  it.each([
    ['Zenpara, Zencet', ['Zenpara', 'Zencet']],
    [' , ,,  ', []],
    ['  Zenpara  ,,Zencet 10 ,', ['Zenpara', 'Zencet 10']],
  ])('products %j', (text, products) => expect(splitProducts(text)).toEqual(products));

  it.each([
    ['5', 5],
    ['2.7', 2],
    ['0', 1],
    ['', 1],
    ['abc', 1],
    ['150', 150],
  ])('quantity %j adds %i', (text, quantity) => expect(sampleQuantity(text)).toBe(quantity));

  it('takes the day from the UTC calendar', () => {
    // 00:30 on 6 March in India is still 5 March in UTC.
    expect(utcToday(new Date('2025-03-05T19:00:00Z'))).toBe('2025-03-05');
    expect(visitDateText('2025-03-05')).toBe('5 Mar 2025');
  });
});

describe('onboarding', () => {
  it('leaves out the empty optional fields and sends the rest as typed', () => {
    const body = onboardingBody({ ...EMPTY_ONBOARDING, clinicName: ' Shree ', doctorName: 'Asha', doctorDegree: 'MD' });
    expect(body).toEqual({
      clinicName: ' Shree ',
      clinicPhone: '',
      clinicEmail: '',
      clinicPincode: '',
      clinicAddress: '',
      clinicCity: '',
      clinicState: '',
      doctorName: 'Asha',
      doctorEmail: '',
      doctorDegree: 'MD',
    });
  });

  it.each([
    [{ city: 'Pune', state: 'Maharashtra', district: 'Haveli' }, 'Pune, Maharashtra (Haveli)'],
    [{ city: 'Pune', state: 'Maharashtra' }, 'Pune, Maharashtra'],
  ])('clinic location %o', (c, text) => expect(clinicLocation(c)).toBe(text));
});
