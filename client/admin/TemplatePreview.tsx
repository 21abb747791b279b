import { Eye } from 'lucide-react';
import { memo, type CSSProperties } from 'react';
import { headerTint, previewScale, shownLogo, usableAccent, type TemplateCopy } from './prescriptionTemplate';
import { clinicToday } from '../core/clinicDay';

const SAMPLE_MEDICINES = [
  { name: 'Paracetamol 500mg', dosage: '500mg', frequency: '3 times/day', duration: '5 days', instructions: 'After meals' },
  { name: 'Cetirizine 10mg', dosage: '10mg', frequency: 'Once at night', duration: '5 days', instructions: '' },
  { name: 'ORS Powder', dosage: '1 sachet', frequency: '2 times/day', duration: '3 days', instructions: 'Dissolve in 1L water' },
];

const FONT_STACKS: Record<string, string> = {
  Times: '"Times New Roman", Times, serif',
  Courier: '"Courier New", Courier, monospace',
};

const dateFormat = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', year: 'numeric', timeZone: 'UTC' });
/** The clinic's day, as the printed prescription dates it. */
const todayText = () => dateFormat.format(new Date(`${clinicToday()}T00:00:00Z`));

/** The live miniature of a prescription drawn with the page's copy of the template. */
export const TemplatePreview = memo(function TemplatePreview({ template: t }: { template: TemplateCopy }) {
  const scale = previewScale(t.paperSize);
  const size = scale.text;
  const accent = usableAccent(t.accentColor);
  const logo = shownLogo(t);
  const align = t.headerAlign;
  const footerAlign = t.showQrCode ? 'left' : t.footerAlign;
  const phone = t.clinicPhone || '9876543210';
  const email = t.clinicEmail || 'clinic@example.com';
  const contact = [t.showClinicPhone ? `Ph: ${phone}` : '', t.showClinicEmail ? email : ''].filter(Boolean).join('  |  ');
  const designation = t.doctorDesignation || 'MBBS, MD';
  const px = (n: number): CSSProperties => ({ fontSize: `${n}px` });
  const footerText = t.footerText || 'Thank you for visiting.';

  return (
    <section aria-labelledby="template-preview" className="rounded-xl border bg-card p-4 shadow-sm">
      <h2 id="template-preview" className="mb-3 flex items-center gap-2 font-heading text-base font-semibold text-foreground">
        <Eye className="h-4 w-4 text-primary" aria-hidden="true" /> Live Preview
      </h2>
      <div
        data-testid="template-preview-page"
        className="relative mx-auto w-full overflow-hidden rounded-sm border bg-white text-slate-800 shadow-md"
        style={{ maxWidth: `${scale.maxWidth}px`, aspectRatio: scale.aspectRatio, fontFamily: FONT_STACKS[t.fontFamily] ?? 'Arial, Helvetica, sans-serif' }}
      >
        {t.logoWatermarkEnabled && logo && (
          <img
            src={logo}
            alt=""
            className="pointer-events-none absolute top-1/2 left-1/2 -translate-x-1/2 -translate-y-1/2 object-contain grayscale"
            style={{ width: scale.logoWatermark, height: scale.logoWatermark, opacity: 0.06 }}
          />
        )}
        {t.watermarkText && (
          <div
            data-testid="template-preview-watermark"
            className="pointer-events-none absolute top-1/2 left-1/2 font-bold whitespace-nowrap text-gray-500"
            style={{ fontSize: scale.watermark, opacity: t.watermarkOpacity / 100, transform: 'translate(-50%, -50%) rotate(-35deg)' }}
          >
            {t.watermarkText}
          </div>
        )}
        <div className="relative flex h-full flex-col">
          <div data-testid="template-preview-bar" style={{ height: 2, background: accent }} />
          <div className="flex-1 px-[6%] pt-[3%]">
            <div className="flex items-center gap-2" style={{ justifyContent: align === 'left' ? 'flex-start' : align === 'right' ? 'flex-end' : 'center', textAlign: align }}>
              {logo && <img src={logo} alt="Clinic logo" className="object-contain" style={{ width: scale.logo, height: scale.logo }} />}
              <div>
                <p className="leading-tight font-bold" style={{ color: accent, fontSize: `${t.headerFontSize * scale.titleFactor}px` }}>
                  {t.headerText || 'Clinic Name'}
                </p>
                {t.headerSubtitle && (
                  <p className="whitespace-pre-line text-slate-500" style={px(size.subtitle)}>
                    {t.headerSubtitle}
                  </p>
                )}
                {contact && (
                  <p className="text-slate-500" style={px(size.contact)}>
                    {contact}
                  </p>
                )}
              </div>
            </div>
            <div className="mt-1" style={{ height: 1, background: accent }} />
            <div className="mt-1.5 flex items-start justify-between">
              <div>
                <p className="font-bold" style={px(size.doctor)}>
                  Dr. Sample Doctor
                </p>
                <p className="text-slate-500" style={px(size.date)}>
                  {designation}
                </p>
              </div>
              <p className="text-right text-slate-500" style={px(size.date)}>
                Date <span className="font-semibold text-slate-700">{todayText()}</span>
              </p>
            </div>
            <div className="mt-1.5 border-y border-slate-200 py-1" style={px(size.body)}>
              <p>
                <b>Patient: </b>Ramesh Patil &nbsp; <b>Age: </b>35 &nbsp; <b>Gender: </b>Male &nbsp; <b>Phone: </b>9876543210
              </p>
              {t.showSymptoms && (
                <p>
                  <b>Chief Complaints: </b>Fever, headache, body pain for 3 days
                </p>
              )}
            </div>
            <p className="mt-1.5 font-bold italic" style={{ color: accent, ...px(size.rx) }}>
              Rx
            </p>
            {t.showDiagnosis && (
              <p style={px(size.body)}>
                <b>Diagnosis: </b>Viral Fever with Myalgia
              </p>
            )}
            <table className="mt-1 w-full border-collapse text-left" style={px(size.table)}>
              <thead>
                <tr data-testid="template-preview-table-head" style={{ backgroundColor: headerTint(accent) }}>
                  {['#', 'Medicine', 'Dosage', 'Frequency', 'Duration'].map((h) => (
                    <th key={h} className="px-1 py-0.5 font-semibold">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {SAMPLE_MEDICINES.map((m, i) => (
                  <tr key={m.name} style={i % 2 === 1 ? { background: '#fafafa' } : undefined}>
                    <td className="px-1 py-0.5 align-top">{i + 1}.</td>
                    <td className="px-1 py-0.5">
                      {m.name}
                      {m.instructions && <span className="block text-slate-500 italic">{m.instructions}</span>}
                    </td>
                    <td className="px-1 py-0.5 align-top">{m.dosage}</td>
                    <td className="px-1 py-0.5 align-top">{m.frequency}</td>
                    <td className="px-1 py-0.5 align-top">{m.duration}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            {t.showAdvice && (
              <p className="mt-1.5" style={px(size.body)}>
                <b>Advice: </b>Drink plenty of fluids. Rest for 2 days. Follow up if fever persists.
              </p>
            )}
            {t.showFee && (
              <p className="mt-1.5 border-t border-slate-200 pt-1" style={px(size.body)}>
                <b>Consultation Fee: </b>Rs. 500/-
              </p>
            )}
            <div className="mt-2 ml-auto w-2/5 text-center" style={px(size.footer)}>
              <div className="mb-0.5 border-t border-slate-400" />
              <p className="font-semibold">Dr. Sample Doctor</p>
              <p className="text-slate-500">{designation}</p>
              <p className="text-slate-400">(Signature / Digital Approval)</p>
            </div>
          </div>
          <div data-testid="template-preview-footer" className="flex items-end gap-2 border-t border-slate-200 px-[6%] py-1.5" style={{ textAlign: footerAlign }}>
            <div className="flex-1" style={px(size.footer)}>
              {t.showQrCode && (
                <ul className="mb-0.5 list-inside list-disc" style={px(size.footerSmall)}>
                  <li>Book your next appointment online</li>
                  <li>Check live queue status &amp; estimated wait time</li>
                  <li>Skip the waiting — arrive when it&apos;s your turn</li>
                </ul>
              )}
              <p className="whitespace-pre-line italic">{footerText}</p>
              <p className="text-slate-400" style={px(size.footerSmall)}>
                Computer-generated prescription
              </p>
            </div>
            {t.showQrCode && (
              <div className="flex shrink-0 flex-col items-center justify-center border border-dashed border-slate-300 p-1 text-slate-400" style={{ width: scale.logo * 1.6, height: scale.logo * 1.6, ...px(size.footerSmall) }}>
                Scan QR Code
              </div>
            )}
          </div>
          <div style={{ height: 1.5, background: accent }} />
        </div>
      </div>
    </section>
  );
});
