import { useEffect, useRef } from 'react';

const LEVELS = ['H', 'Q', 'M'] as const;

/** The page's own address with `ref=qr`, so a fixed doctor stays fixed on the phone. */
export function phoneAddress(href: string): string {
  const url = new URL(href);
  url.searchParams.set('ref', 'qr');
  return url.href;
}

/**
 * "Scan to register on your phone": 140 px, black on white, no quiet zone. The code is made at
 * level L, then at the highest level that still fits the same symbol size.
 */
export function KioskQr({ href }: { href: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let live = true;
    const text = phoneAddress(href);
    void import('qrcode').then((QRCode) => {
      if (!live || !canvas.current) return;
      const version = QRCode.create(text, { errorCorrectionLevel: 'L' }).version;
      const level = LEVELS.find((l) => QRCode.create(text, { errorCorrectionLevel: l }).version === version) ?? 'L';
      return QRCode.toCanvas(canvas.current, text, { errorCorrectionLevel: level, version, margin: 0, width: 140, color: { dark: '#000000', light: '#ffffff' } });
    }).catch(() => undefined);
    return () => {
      live = false;
    };
  }, [href]);
  return (
    <div className="flex flex-col items-center gap-2 rounded-2xl border bg-card p-4 text-center shadow-sm">
      <p className="text-sm font-medium text-foreground">Scan to register on your phone</p>
      <canvas ref={canvas} width={140} height={140} className="h-[140px] w-[140px]" role="img" aria-label="QR code for registering on your phone" />
    </div>
  );
}
