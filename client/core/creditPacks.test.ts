import { packPrice } from './creditPacks';

describe('the price of a credit pack', () => {
  it.each([
    // price, credits → GST, fee, total, per message
    [499, 1000, 90, 10, 599, '0.50'],
    [1499, 3000, 270, 30, 1799, '0.50'],
    [999, 2000, 180, 20, 1199, '0.50'],
    // Halves go up: 4.50 and 0.50.
    [25, 100, 5, 1, 31, '0.25'],
    [1499.5, 3000, 270, 30, 1799.5, '0.50'],
    [0.1 + 0.2, 1, 0, 0, 0.3, '0.30'],
  ])('₹%s for %s credits', (price, credits, gst, fee, total, perMessage) => {
    expect(packPrice(price, credits)).toEqual({ price: Math.round(price * 100) / 100, gst, fee, total, perMessage });
  });
});
