// The price build-up of a WhatsApp credit pack, shared by the buying page and the operators'
// pack page. Money is counted in whole paise so that no rounding of binary fractions shows:
// GST and the platform fee are each rounded to a whole rupee, halves up.

export interface PackPrice {
  price: number;
  gst: number;
  fee: number;
  total: number;
  /** Price per message in rupees, with two decimals ("0.50"). */
  perMessage: string;
}

const GST_PERCENT = 18;
const FEE_PERCENT = 2;

/** A share of a price in paise, in whole rupees, halves up. */
function percentInRupees(pricePaise: number, percent: number): number {
  return Math.floor((pricePaise * percent + 5000) / 10000);
}

export function packPrice(price: number, credits: number): PackPrice {
  const paise = Math.round(price * 100);
  const gst = percentInRupees(paise, GST_PERCENT);
  const fee = percentInRupees(paise, FEE_PERCENT);
  const totalPaise = paise + (gst + fee) * 100;
  const perMessage = credits > 0 ? (Math.round(paise / credits) / 100).toFixed(2) : '0.00';
  return { price: paise / 100, gst, fee, total: totalPaise / 100, perMessage };
}
