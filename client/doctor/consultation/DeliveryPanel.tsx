import { Check, CheckCheck, CircleCheck, Eye, LayoutDashboard, LoaderCircle, Mail, MessageCircle, Printer, RotateCcw, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { ApiError, api, errorText, serviceErrorCode } from '../../core/apiClient';
import { notices } from '../../core/notices';
import { useRealtimeEvent } from '../../core/RealtimeProvider';
import { primaryButtonClass, secondaryButtonClass } from '../../core/ui';
import { formatPatientPhone, openPrescription } from '../../records';
import {
  FIRST_POLL_MS,
  LOOP_START_MS,
  isSent,
  isSettled,
  mergeWhatsApp,
  pollDelay,
  type EmailStatus,
  type WhatsAppState,
  type WhatsAppUpdate,
} from './delivery';

export interface DeliveryPatient {
  name: string;
  phone?: string | null;
  email?: string | null;
}

interface EmailState {
  status: EmailStatus | null;
  sentAt: string | null;
  error: string | null;
}

const timeFormat = new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit', hour12: true });

function sentAtText(sentAt: string | null): string | null {
  if (!sentAt) return null;
  const at = new Date(sentAt);
  return Number.isNaN(at.getTime()) ? null : timeFormat.format(at);
}

const asEmailStatus = (value: unknown): EmailStatus | null => (value === 'pending' || value === 'sent' || value === 'failed' ? value : null);
const text = (value: unknown) => (typeof value === 'string' && value ? value : null);

function mergeEmail(current: EmailState, status: unknown, sentAt: unknown, error: unknown): EmailState {
  const next = asEmailStatus(status);
  if (!next) return current;
  return { status: next, sentAt: text(sentAt) ?? current.sentAt, error: text(error) ?? current.error };
}

/** The prescription's way to the patient after a save: WhatsApp, e-mail, view and print. */
export function DeliveryPanel({ consultationId, patient }: { consultationId: string; patient: DeliveryPatient }) {
  const navigate = useNavigate();
  const [whatsapp, setWhatsApp] = useState<WhatsAppState>({ status: 'pending', error: null, noCredits: false });
  const [retrying, setRetrying] = useState(false);
  const [email, setEmail] = useState<EmailState>({ status: null, sentAt: null, error: null });
  const [sendingEmail, setSendingEmail] = useState(false);
  const [loadingView, setLoadingView] = useState(false);
  const [loadingPrint, setLoadingPrint] = useState(false);
  // Once skipped, WhatsApp reports are no longer this view's business: a poll would only say
  // "failed" again.
  const [skipped, setSkipped] = useState(false);
  const alive = useRef(true);
  const polls = useRef(0);
  const shownStatus = useRef(whatsapp.status);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);


  // Notices only for a status that really changed, whichever source changed it.
  useEffect(() => {
    const before = shownStatus.current;
    shownStatus.current = whatsapp.status;
    if (before === whatsapp.status) return;
    if (isSent(whatsapp.status) && !isSent(before)) notices.success('Prescription sent via WhatsApp');
    if (whatsapp.status === 'failed') notices.error(whatsapp.error ?? 'WhatsApp delivery failed');
  }, [whatsapp.status, whatsapp.error]);

  // Polls run while WhatsApp is unsettled, and while an e-mail is pending so that a missed
  // "emailStatus" cannot leave it pending for good.
  const polling = (!skipped && !isSettled(whatsapp.status)) || email.status === 'pending';
  useEffect(() => {
    if (!polling) return;
    let stopped = false;
    let loopTimer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const { data } = await api.get<Record<string, unknown>>(`/consultations/${encodeURIComponent(consultationId)}/whatsapp-status`);
        if (stopped || !alive.current || !data) return;
        if (data.status !== undefined && !skipped) setWhatsApp((current) => mergeWhatsApp(current, data));
        if (data.emailStatus !== undefined) setEmail((current) => mergeEmail(current, data.emailStatus, data.emailSentAt, data.emailError));
      } catch {
        // A failed poll changes nothing; the next one asks again.
      } finally {
        polls.current += 1;
      }
    };
    const loop = async () => {
      await poll();
      if (!stopped) loopTimer = setTimeout(() => void loop(), pollDelay(polls.current));
    };
    const firstTimer = setTimeout(() => void poll(), FIRST_POLL_MS);
    loopTimer = setTimeout(() => void loop(), LOOP_START_MS);
    return () => {
      stopped = true;
      clearTimeout(firstTimer);
      clearTimeout(loopTimer);
    };
  }, [polling, skipped, consultationId]);

  useRealtimeEvent('whatsappStatus', (payload) => {
    const p = payload as WhatsAppUpdate & { consultationId?: unknown };
    if (p?.consultationId !== consultationId || skipped) return;
    setWhatsApp((current) => mergeWhatsApp(current, p));
  });
  useRealtimeEvent('emailStatus', (payload) => {
    const p = payload as { consultationId?: unknown; status?: unknown; sentAt?: unknown; error?: unknown };
    if (p?.consultationId !== consultationId) return;
    setEmail((current) => mergeEmail(current, p.status, p.sentAt, p.error));
    if (p.status === 'sent') notices.success('Prescription emailed to patient');
  });

  const retryWhatsApp = async () => {
    setRetrying(true);
    setWhatsApp((current) => ({ ...current, error: null }));
    try {
      await api.post(`/consultations/${encodeURIComponent(consultationId)}/whatsapp-retry`);
      if (alive.current) setWhatsApp({ status: 'pending', error: null, noCredits: false });
    } catch (err) {
      if (!alive.current) return;
      if ((err instanceof ApiError && err.status === 402) || serviceErrorCode(err) === 'WHATSAPP_NO_CREDITS') {
        setWhatsApp((current) => mergeWhatsApp(current, { status: 'failed', error: 'No WhatsApp credits remaining', noCredits: true }));
      } else {
        notices.error(errorText(err, 'Retry failed'));
      }
    } finally {
      if (alive.current) setRetrying(false);
    }
  };

  const skipWhatsApp = () => {
    setSkipped(true);
    setWhatsApp({ status: null, error: null, noCredits: false });
  };

  const sendEmail = async () => {
    setSendingEmail(true);
    setEmail((current) => ({ ...current, status: 'pending', error: null }));
    try {
      await api.post(`/consultations/${encodeURIComponent(consultationId)}/send-email`);
    } catch (err) {
      const message = errorText(err, 'Failed to send email');
      notices.error(message);
      if (alive.current) setEmail((current) => ({ ...current, status: 'failed', error: message }));
    } finally {
      if (alive.current) setSendingEmail(false);
    }
  };

  const loadPdf = async () => {
    const { data } = await api.get<Blob>(`/consultations/${encodeURIComponent(consultationId)}/pdf`, { responseType: 'blob' });
    return { consultationId, pdf: data };
  };

  const viewPdf = async () => {
    setLoadingView(true);
    try {
      await openPrescription(loadPdf);
    } catch {
      notices.error('Failed to generate PDF');
    } finally {
      if (alive.current) setLoadingView(false);
    }
  };

  const printPdf = async () => {
    setLoadingPrint(true);
    try {
      const outcome = await openPrescription(loadPdf, { print: true });
      if (outcome === 'downloaded') notices.info('Pop-up blocked — PDF downloaded instead. Open and print manually.');
    } catch {
      notices.error('Failed to load PDF for printing');
    } finally {
      if (alive.current) setLoadingPrint(false);
    }
  };

  const failed = whatsapp.status === 'failed';
  const sent = isSent(whatsapp.status);
  const phone = formatPatientPhone(patient.phone);

  return (
    <section aria-labelledby="saved-title" data-consultation={consultationId} className="mx-auto max-w-2xl space-y-5 rounded-xl border bg-card p-6 shadow-sm">
      <header className="space-y-2 text-center">
        <span className="mx-auto flex h-14 w-14 items-center justify-center rounded-full bg-success-light">
          <CircleCheck className="h-8 w-8 text-success" aria-hidden="true" />
        </span>
        <h1 id="saved-title" className="font-heading text-xl font-bold text-foreground">
          Consultation Saved!
        </h1>
        <p className="text-sm text-muted-foreground">
          Prescription for <strong className="text-foreground">{patient.name}</strong> saved successfully
        </p>
      </header>

      <div
        data-testid="whatsapp-box"
        data-status={whatsapp.status ?? 'skipped'}
        className={`flex items-start gap-3 rounded-lg border p-4 ${failed ? 'border-destructive/40 bg-destructive/5' : sent ? 'border-success/40 bg-success-light' : 'bg-card'}`}
      >
        <span className="mt-0.5" aria-hidden="true">
          {failed ? (
            <X className="h-5 w-5 text-destructive" />
          ) : sent ? (
            <Check className="h-5 w-5 text-success" />
          ) : whatsapp.status === null ? (
            <MessageCircle className="h-5 w-5 text-muted-foreground" />
          ) : (
            <LoaderCircle className="h-5 w-5 animate-spin text-primary" />
          )}
        </span>
        <div className="min-w-0 flex-1 space-y-1">
          <p className="font-semibold text-foreground" role="status">
            {failed ? 'Delivery Failed' : sent ? 'Sent via WhatsApp' : whatsapp.status === null ? 'WhatsApp Skipped' : 'Sending via WhatsApp...'}
          </p>
          {phone && <p className="text-sm text-muted-foreground">{phone}</p>}
          {failed && whatsapp.noCredits && (
            <>
              <p className="text-sm text-destructive">No WhatsApp credits remaining</p>
              <button type="button" onClick={skipWhatsApp} className={secondaryButtonClass}>
                Skip WhatsApp
              </button>
            </>
          )}
          {failed && !whatsapp.noCredits && (
            <>
              <p className="text-sm text-destructive">{whatsapp.error ?? 'WhatsApp delivery failed'}</p>
              <button type="button" onClick={() => void retryWhatsApp()} disabled={retrying} className={secondaryButtonClass}>
                <RotateCcw className="h-4 w-4" aria-hidden="true" />
                {retrying ? 'Retrying...' : 'Retry WhatsApp'}
              </button>
            </>
          )}
        </div>
        {sent && <CheckCheck className="h-5 w-5 shrink-0 text-success" aria-label={`WhatsApp ${whatsapp.status}`} />}
      </div>

      {patient.email && email.status === null && (
        <button type="button" onClick={() => void sendEmail()} disabled={sendingEmail} className={`${secondaryButtonClass} h-auto w-full flex-col py-3`}>
          <span className="inline-flex items-center gap-2 font-semibold">
            <Mail className="h-4 w-4" aria-hidden="true" />
            {sendingEmail ? 'Sending Email...' : 'Send Prescription via Email'}
          </span>
          <span className="text-xs text-muted-foreground">{patient.email}</span>
        </button>
      )}
      {patient.email && email.status !== null && (
        <div
          data-testid="email-box"
          data-status={email.status}
          className={`flex items-start gap-3 rounded-lg border p-4 ${email.status === 'failed' ? 'border-destructive/40 bg-destructive/5' : email.status === 'sent' ? 'border-success/40 bg-success-light' : 'bg-card'}`}
        >
          <span className="mt-0.5" aria-hidden="true">
            {email.status === 'failed' ? (
              <X className="h-5 w-5 text-destructive" />
            ) : email.status === 'sent' ? (
              <Check className="h-5 w-5 text-success" />
            ) : (
              <LoaderCircle className="h-5 w-5 animate-spin text-primary" />
            )}
          </span>
          <div className="min-w-0 flex-1 space-y-1">
            <p className="font-semibold text-foreground">{email.status === 'failed' ? 'Email Failed' : email.status === 'sent' ? 'Sent via Email' : 'Sending Email...'}</p>
            <p className="text-sm text-muted-foreground">{patient.email}</p>
            {email.status === 'sent' && sentAtText(email.sentAt) && <p className="text-xs text-muted-foreground">Sent at {sentAtText(email.sentAt)}</p>}
            {email.status === 'failed' && (
              <>
                <p className="text-sm text-destructive">{email.error ?? 'Email delivery failed'}</p>
                <button type="button" onClick={() => void sendEmail()} disabled={sendingEmail} className={secondaryButtonClass}>
                  <RotateCcw className="h-4 w-4" aria-hidden="true" />
                  {sendingEmail ? 'Retrying...' : 'Retry Email'}
                </button>
              </>
            )}
          </div>
        </div>
      )}

      <div className="flex flex-wrap justify-center gap-2">
        <button type="button" onClick={() => void viewPdf()} disabled={loadingView} className={secondaryButtonClass}>
          <Eye className="h-4 w-4" aria-hidden="true" />
          {loadingView ? 'Loading...' : 'View PDF'}
        </button>
        <button type="button" onClick={() => void printPdf()} disabled={loadingPrint} className={failed ? primaryButtonClass : secondaryButtonClass}>
          <Printer className="h-4 w-4" aria-hidden="true" />
          {loadingPrint ? 'Loading...' : failed ? 'Print for Patient' : 'Print'}
        </button>
        <button type="button" onClick={() => void navigate('/doctor/dashboard')} className={secondaryButtonClass}>
          <LayoutDashboard className="h-4 w-4" aria-hidden="true" />
          Dashboard
        </button>
      </div>
    </section>
  );
}
