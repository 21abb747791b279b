// The terms of service and privacy policy: one document that the public terms page shows and that
// the onboarding wizard opens in a dialog where no second window can show an app page.
import { useEffect, useRef, type ComponentType } from 'react';
import {
  Award,
  Ban,
  BookOpen,
  BrainCircuit,
  CreditCard,
  FilePen,
  FileSearch,
  FileText,
  Gavel,
  KeyRound,
  Layers,
  Scale,
  Server,
  ShieldCheck,
  UserCheck,
} from 'lucide-react';
import { Dialog } from '../core/ui';
import { TERMS_VERSION } from './onboarding';

const EFFECTIVE = 'January 2026';

interface Section {
  title: string;
  icon: ComponentType<{ className?: string; 'aria-hidden'?: boolean | 'true' }>;
  paragraphs: string[];
}

const SECTIONS: Section[] = [
  {
    title: 'Definitions & Interpretation',
    icon: BookOpen,
    paragraphs: [
      '"Platform" means the Halvora clinic-management software, its desktop program, web pages, kiosk screens and the services behind them, provided by Dunmere Innovations Private Limited ("Dunmere", "we", "us").',
      '"Organisation" means the clinic, hospital or practice that registers an account; "User" means any person who signs in under the Organisation, including its administrators, doctors and front-desk staff.',
      '"Patient Data" means any information about a patient entered into, uploaded to or produced by the Platform, including visits, vitals, prescriptions and reports.',
      '"AI-Generated Content" means any suggestion, draft, summary or analysis produced by automated means, including medicine suggestions, diagnosis hints and report interpretations.',
    ],
  },
  {
    title: 'Service Description & Scope',
    icon: Layers,
    paragraphs: [
      'The Platform helps an Organisation run its clinic: patient registration, queues and announcements, consultations, prescriptions and their delivery, payments, analytics and team management.',
      'The Platform is a tool for qualified professionals. It does not practise medicine and does not replace the clinical judgement of a registered medical practitioner.',
      'Features may differ by plan, by region and over time. We describe the current features on our website and inside the Platform.',
    ],
  },
  {
    title: 'Subscription, Billing & Refunds',
    icon: CreditCard,
    paragraphs: [
      'Paid plans are billed in advance in Indian rupees, inclusive of applicable taxes unless stated otherwise. Messaging credits are bought separately and are not refundable once used.',
      'A subscription renews at the end of each period unless cancelled before the renewal date. Cancellation stops future charges; it does not refund the current period.',
      'Where a charge was made in error, write to us within 30 days and we will refund the amount charged in error.',
    ],
  },
  {
    title: 'AI-Generated Content — Medical Disclaimer',
    icon: BrainCircuit,
    paragraphs: [
      'AI-Generated Content, including prescriptions drafted by the Platform, medicine suggestions and diagnosis hints, is advisory only and is not medical advice.',
      'AI-Generated Content may be incomplete or wrong. Every suggestion must be independently verified by the prescribing doctor before it is used for any patient.',
      'The prescribing doctor bears complete and sole responsibility for every prescription and clinical decision, whether or not AI-Generated Content was used.',
      'Dunmere is not liable for any clinical outcome arising from the use of AI-Generated Content.',
    ],
  },
  {
    title: 'Patient Report & Symptom Analysis',
    icon: FileSearch,
    paragraphs: [
      'Symptom analysis and the reading of uploaded lab reports are machine-generated drafts. They are not diagnoses.',
      'Values read from a report may be misread. The doctor must compare every value with the original report before relying on it.',
      'The doctor alone is responsible for validating and acting on any analysis shown by the Platform.',
    ],
  },
  {
    title: 'Prescriber Responsibility & Indemnification',
    icon: UserCheck,
    paragraphs: [
      'Each doctor using the Platform confirms that they hold a valid registration to practise medicine in India and act within it.',
      'The Organisation shall ensure that only qualified persons issue prescriptions through the Platform.',
      'The Organisation indemnifies Dunmere against claims arising from clinical decisions made by its Users or from Patient Data it entered without the required consent.',
    ],
  },
  {
    title: 'Limitation of Liability',
    icon: Scale,
    paragraphs: [
      'The Platform is provided on an "as is" and "as available" basis. To the extent the law allows, we exclude all implied warranties.',
      'Our total liability for any claim is limited to the fees paid by the Organisation in the twelve months before the event giving rise to the claim.',
      'We are not liable for indirect or consequential loss, including loss of revenue, goodwill or data caused by the Organisation\'s own systems.',
    ],
  },
  {
    title: 'Data Protection & Privacy',
    icon: ShieldCheck,
    paragraphs: [
      'Patient Data and Organisation data are stored on servers located in India and are encrypted in transit and at rest.',
      'The Organisation owns its data. We process it only to provide the Platform, as the Organisation\'s data processor under the Digital Personal Data Protection Act, 2023.',
      'We do not sell Patient Data and do not share it with third parties, except with the service providers that run the Platform (hosting, messaging and e-mail) under written obligations of confidentiality, or where the law requires it.',
      'The Organisation is responsible for obtaining each patient\'s consent to the processing of their data, including the sending of prescriptions by WhatsApp or e-mail.',
      'On termination the Organisation may export its data for 30 days, after which it is deleted from active systems and from backups within a further 90 days.',
    ],
  },
  {
    title: 'Account Security & Acceptable Use',
    icon: KeyRound,
    paragraphs: [
      'Each User keeps their password secret and signs in only as themselves. The Organisation removes the access of people who leave it.',
      'Users shall not attempt to reach data of other Organisations, disrupt the Platform, or use it for any unlawful purpose.',
      'We may suspend an account to protect patients, other Organisations or the Platform from an ongoing threat.',
    ],
  },
  {
    title: 'Intellectual Property',
    icon: Award,
    paragraphs: [
      'The Platform, its software, designs and content belong to Dunmere and its licensors. The subscription gives a limited, non-transferable right to use it.',
      'The Organisation keeps all rights in its own data, logos and prescription templates.',
    ],
  },
  {
    title: 'Service Availability & Maintenance',
    icon: Server,
    paragraphs: [
      'We aim for 99.9% monthly availability, excluding planned maintenance announced at least 24 hours in advance.',
      'The desktop program and the kiosk keep showing the day\'s queue during short interruptions and catch up when the connection returns.',
    ],
  },
  {
    title: 'Termination & Suspension',
    icon: Ban,
    paragraphs: [
      'The Organisation may close its account at any time from its administrator\'s settings or by writing to us.',
      'We may terminate an account for a serious breach of these terms that is not remedied within 15 days of notice.',
    ],
  },
  {
    title: 'Amendments to Terms',
    icon: FilePen,
    paragraphs: [
      'We may amend these terms. A change that affects the Organisation\'s rights is announced inside the Platform at least 30 days before it takes effect.',
      'Each version carries a number. An administrator accepts the current version before continuing to use the Platform.',
    ],
  },
  {
    title: 'Governing Law, Jurisdiction & Dispute Resolution',
    icon: Gavel,
    paragraphs: [
      'These terms are governed by the laws of India.',
      'A dispute is first raised with our grievance officer. If it is not settled within 30 days, it is referred to arbitration under the Arbitration and Conciliation Act, 1996, seated in Pune, in English.',
      'Subject to arbitration, the courts at Pune, Maharashtra have exclusive jurisdiction.',
    ],
  },
  {
    title: 'Miscellaneous',
    icon: FileText,
    paragraphs: [
      'If any part of these terms is held invalid, the rest remains in force.',
      'These terms, with the plan chosen by the Organisation, are the whole agreement between the Organisation and Dunmere about the Platform.',
      'Notices to us go to legal@dunmere.in; our grievance officer can be reached at grievance@dunmere.in.',
    ],
  },
];

export const TERMS_SECTION_COUNT = SECTIONS.length;

/** The terms, contents first; `section` (1 to 15) is scrolled into view once the text is drawn. */
export function TermsDocument({ section, headingId }: { section?: number; headingId?: string }) {
  const top = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!section) return;
    // A frame later: a dialog around the document opens in its own effect, which runs after
    // this one, and nothing inside a closed dialog can scroll. The document may sit in a
    // scrolling box of its own (the dialog), so the section is looked for inside it.
    const frame = requestAnimationFrame(() => top.current?.querySelector(`#section-${section}`)?.scrollIntoView({ block: 'start' }));
    return () => cancelAnimationFrame(frame);
  }, [section]);

  return (
    <div ref={top}>
      <div className="flex items-start gap-3">
        <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-primary/10 text-primary">
          <ShieldCheck className="h-6 w-6" aria-hidden="true" />
        </span>
        <div>
          <h1 id={headingId} className="font-heading text-2xl font-bold tracking-tight text-foreground">Terms of Service &amp; Privacy Policy</h1>
          <p className="mt-1 text-sm text-muted-foreground">
            Halvora clinic platform · Version {TERMS_VERSION} · Effective {EFFECTIVE}
          </p>
          <p className="text-sm text-muted-foreground">Provided by Dunmere Innovations Private Limited, Pune, India</p>
        </div>
      </div>

      <nav aria-label="Contents" className="mt-6 rounded-xl border bg-secondary/60 p-4">
        <h2 className="font-heading text-sm font-semibold uppercase tracking-wide text-foreground">Contents</h2>
        <ol className="mt-2 grid gap-x-6 gap-y-1 text-sm sm:grid-cols-2">
          {SECTIONS.map((s, i) => (
            <li key={s.title}>
              <a
                href={`#section-${i + 1}`}
                className="text-primary hover:underline"
                onClick={(e) => {
                  // Inside the dialog the address must not change; on the page the anchor works alike.
                  e.preventDefault();
                  top.current?.querySelector(`#section-${i + 1}`)?.scrollIntoView({ block: 'start', behavior: 'smooth' });
                }}
              >
                {i + 1}. {s.title}
              </a>
            </li>
          ))}
        </ol>
      </nav>

      {SECTIONS.map((s, i) => {
        const Icon = s.icon;
        return (
          <section key={s.title} id={`section-${i + 1}`} aria-labelledby={`section-${i + 1}-title`} className="mt-8 scroll-mt-4">
            <h2 id={`section-${i + 1}-title`} className="flex items-center gap-2 font-heading text-lg font-semibold text-foreground">
              <Icon className="h-5 w-5 text-primary" aria-hidden="true" />
              {i + 1}. {s.title}
            </h2>
            <ol className="mt-3 space-y-2 text-sm leading-relaxed text-foreground/85">
              {s.paragraphs.map((p, j) => (
                <li key={j} className="flex gap-2">
                  <span className="w-9 shrink-0 font-medium text-muted-foreground">
                    {i + 1}.{j + 1}
                  </span>
                  <span>{p}</span>
                </li>
              ))}
            </ol>
          </section>
        );
      })}

      <p className="mt-10 border-t pt-4 text-xs text-muted-foreground">
        Version {TERMS_VERSION} · Last updated {EFFECTIVE}
      </p>
    </div>
  );
}

/** The terms in the page itself, for a program whose second window shows no app page. */
export function TermsDialog({ section, onClose }: { section?: number; onClose: () => void }) {
  return (
    <Dialog titleId="terms-dialog-title" onClose={onClose} className="max-w-3xl">
      <div className="max-h-[75vh] overflow-y-auto pr-2">
        <TermsDocument section={section} headingId="terms-dialog-title" />
      </div>
    </Dialog>
  );
}

/** Whether a new window can show one of the app's pages: not where the page is the program's own. */
export const newWindowShowsAppPages = (protocol: string = window.location.protocol) => protocol === 'http:' || protocol === 'https:';
