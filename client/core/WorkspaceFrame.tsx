import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router';
import { KeyRound, LifeBuoy, LogOut, Menu, X } from 'lucide-react';
import { learnClinicCalendar } from './clinicDay';
import { PoweredBy, ProductMark } from './brand';
import { navItemsFor, type NavItem } from './navigation';
import { initials, roleLabel, type User } from './roles';
import { useSession } from './session';
import { RightTooltip } from './Tooltip';
import { useSponsor, type Sponsor } from './useSponsor';

function Avatar({ user, size = 'md' }: { user: User; size?: 'sm' | 'md' }) {
  const box = size === 'sm' ? 'h-8 w-8 text-xs' : 'h-9 w-9 text-sm';
  if (user.profilePhotoUrl) {
    return <img src={user.profilePhotoUrl} alt="" className={`${box} shrink-0 rounded-full object-cover ring-2 ring-white`} />;
  }
  return (
    <span
      aria-hidden="true"
      className={`${box} inline-flex shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-teal/15 to-primary/15 font-semibold text-primary`}
    >
      {initials(user.name)}
    </span>
  );
}

const itemBase =
  'relative flex items-center rounded-lg text-sm transition-colors focus-visible:outline-2 focus-visible:outline-offset-0';
const itemIdle = 'text-muted-foreground hover:bg-muted hover:text-foreground';
const itemActive =
  'bg-teal-light font-semibold text-teal before:absolute before:left-0 before:top-1/2 before:h-5 before:w-1 before:-translate-y-1/2 before:rounded-r-full before:bg-teal';

function NavList({ items, compact, onNavigate }: { items: readonly NavItem[]; compact?: boolean; onNavigate?: () => void }) {
  const { pathname } = useLocation();
  return (
    <ul className={`flex flex-col ${compact ? 'items-center gap-1.5' : 'gap-1'}`}>
      {items.map((it) => {
        const active = pathname === it.to;
        const Icon = it.icon;
        const link = (
          <Link
            to={it.to}
            onClick={onNavigate}
            aria-current={active ? 'page' : undefined}
            aria-label={compact ? it.label : undefined}
            className={`${itemBase} ${active ? itemActive : itemIdle} ${compact ? 'h-10 w-10 justify-center' : 'gap-3 px-3 py-2.5'}`}
          >
            <Icon className="h-[18px] w-[18px] shrink-0" aria-hidden="true" />
            {!compact && <span className="truncate">{it.label}</span>}
          </Link>
        );
        return <li key={it.to}>{compact ? <RightTooltip label={it.label}>{link}</RightTooltip> : link}</li>;
      })}
    </ul>
  );
}

function SponsorAndCredit({ sponsor }: { sponsor: Sponsor | null }) {
  return (
    <div className="space-y-2 border-t px-4 py-3">
      {sponsor && (
        <div className="rounded-lg bg-medical-blue-light px-3 py-2 text-xs text-foreground/80">
          <p>
            In association with <span className="font-semibold">{sponsor.brandName}</span>
          </p>
          {sponsor.tagline && <p className="mt-0.5 text-muted-foreground">{sponsor.tagline}</p>}
        </div>
      )}
      <PoweredBy className="text-[11px] leading-snug" />
    </div>
  );
}

// Loaded when a user first opens it: most sessions never do.
const ContactSupportDialog = lazy(() => import('./ContactSupportDialog'));
const RAISES_TICKETS = new Set(['doctor', 'staff', 'admin']);

/** "Contact Support" for clinic users: the button and, while open, its dialog. */
function ContactSupport({ user, compact }: { user: User; compact?: boolean }) {
  const [open, setOpen] = useState(false);
  if (!RAISES_TICKETS.has(user.role)) return null;
  const button = compact ? (
    <RightTooltip label="Contact Support">
      <button type="button" aria-label="Contact Support" onClick={() => setOpen(true)} className={`${itemBase} ${itemIdle} h-10 w-10 justify-center`}>
        <LifeBuoy className="h-[18px] w-[18px]" aria-hidden="true" />
      </button>
    </RightTooltip>
  ) : (
    <button type="button" onClick={() => setOpen(true)} className={`${itemBase} ${itemIdle} gap-3 px-3 py-2 text-left`}>
      <LifeBuoy className="h-4 w-4" aria-hidden="true" />
      Contact Support
    </button>
  );
  return (
    <>
      {button}
      {open && (
        <Suspense fallback={null}>
          <ContactSupportDialog onClose={() => setOpen(false)} />
        </Suspense>
      )}
    </>
  );
}

function UserFooter({ user, onNavigate, onLogout }: { user: User; onNavigate?: () => void; onLogout: () => void }) {
  return (
    <div className="border-t px-3 py-3">
      <div className="flex items-center gap-3 px-1">
        <Avatar user={user} />
        <div className="min-w-0">
          <p className="truncate text-sm font-semibold text-foreground">{user.name}</p>
          <p className="truncate text-xs text-muted-foreground">{roleLabel(user.role)}</p>
        </div>
      </div>
      <div className="mt-3 flex flex-col gap-1">
        <Link to="/change-password" onClick={onNavigate} className={`${itemBase} ${itemIdle} gap-3 px-3 py-2`}>
          <KeyRound className="h-4 w-4" aria-hidden="true" />
          Change Password
        </Link>
        <ContactSupport user={user} />
        <button type="button" onClick={onLogout} className={`${itemBase} gap-3 px-3 py-2 text-left text-destructive hover:bg-destructive/10`}>
          <LogOut className="h-4 w-4" aria-hidden="true" />
          Logout
        </button>
      </div>
    </div>
  );
}

function Brand() {
  return (
    <div className="flex items-center gap-2.5">
      <ProductMark />
      <span className="font-heading text-lg font-bold tracking-tight text-foreground">Halvora</span>
    </div>
  );
}

function Panel({ user, items, sponsor, onLogout }: { user: User | null; items: readonly NavItem[]; sponsor: Sponsor | null; onLogout: () => void }) {
  return (
    <nav aria-label="Main" className="sticky top-0 hidden h-dvh w-64 shrink-0 flex-col border-r bg-card lg:flex">
      <div className="flex h-16 items-center px-5">
        <Brand />
      </div>
      {/* min-h-0 lets the list shrink below its content and scroll: eleven items and the user's
          footer are taller than a 768-pixel screen. */}
      <div className="min-h-0 flex-1 overflow-y-auto px-3 py-2">
        <NavList items={items} />
      </div>
      {user && <UserFooter user={user} onLogout={onLogout} />}
      <SponsorAndCredit sponsor={sponsor} />
    </nav>
  );
}

function Rail({ user, items, onLogout }: { user: User | null; items: readonly NavItem[]; onLogout: () => void }) {
  return (
    <nav aria-label="Main" className="sticky top-0 hidden h-dvh w-16 shrink-0 flex-col items-center border-r bg-card md:flex lg:hidden">
      <div className="flex h-16 items-center">
        <span role="img" aria-label="Halvora">
          <ProductMark />
        </span>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto py-2">
        <NavList items={items} compact />
      </div>
      {user && (
        <div className="flex flex-col items-center gap-1.5 border-t py-3">
          <RightTooltip label={`${user.name} · ${roleLabel(user.role)}`}>
            <span tabIndex={0} className="mb-1 rounded-full">
              <Avatar user={user} />
            </span>
          </RightTooltip>
          <RightTooltip label="Change Password">
            <Link to="/change-password" aria-label="Change Password" className={`${itemBase} ${itemIdle} h-10 w-10 justify-center`}>
              <KeyRound className="h-[18px] w-[18px]" aria-hidden="true" />
            </Link>
          </RightTooltip>
          <ContactSupport user={user} compact />
          <RightTooltip label="Logout">
            <button type="button" onClick={onLogout} aria-label="Logout" className={`${itemBase} h-10 w-10 justify-center text-destructive hover:bg-destructive/10`}>
              <LogOut className="h-[18px] w-[18px]" aria-hidden="true" />
            </button>
          </RightTooltip>
        </div>
      )}
    </nav>
  );
}

function Drawer(props: {
  open: boolean;
  onClose: () => void;
  user: User | null;
  items: readonly NavItem[];
  sponsor: Sponsor | null;
  onLogout: () => void;
}) {
  const { open, onClose, user, items, sponsor, onLogout } = props;
  const panelRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    closeRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
      if (e.key !== 'Tab' || !panelRef.current) return;
      // Keep the focus inside the drawer while it is open.
      const focusable = panelRef.current.querySelectorAll<HTMLElement>('a[href], button:not([disabled])');
      if (focusable.length === 0) return;
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  return (
    <div className="md:hidden" inert={!open}>
      <div
        aria-hidden="true"
        data-testid="drawer-backdrop"
        onClick={onClose}
        className={`fixed inset-0 z-40 bg-black/40 transition-opacity duration-[250ms] ${open ? 'opacity-100' : 'pointer-events-none opacity-0'}`}
      />
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-label="Navigation"
        className={`fixed inset-y-0 left-0 z-50 flex w-64 flex-col bg-card shadow-2xl transition-[transform,visibility] duration-[250ms] ease-out ${open ? 'visible translate-x-0' : 'invisible -translate-x-full'}`}
      >
        <div className="flex h-16 items-center justify-between px-4">
          <Brand />
          <button
            ref={closeRef}
            type="button"
            onClick={onClose}
            aria-label="Close menu"
            className="rounded-lg p-2 text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <X className="h-5 w-5" aria-hidden="true" />
          </button>
        </div>
        <nav aria-label="Main" className="min-h-0 flex-1 overflow-y-auto px-3 py-2">
          <NavList items={items} onNavigate={onClose} />
        </nav>
        {user && <UserFooter user={user} onNavigate={onClose} onLogout={onLogout} />}
        <SponsorAndCredit sponsor={sponsor} />
      </div>
    </div>
  );
}

function TopBar({ user, onOpenMenu }: { user: User | null; onOpenMenu: () => void }) {
  return (
    <header className="sticky top-0 z-30 flex h-14 shrink-0 items-center justify-between border-b bg-white/80 px-4 backdrop-blur md:hidden">
      <Brand />
      <div className="flex min-w-0 items-center gap-2">
        {user && (
          <div className="flex min-w-0 items-center gap-2">
            <Avatar user={user} size="sm" />
            <span className="hidden max-w-[10rem] truncate text-sm font-medium text-foreground min-[400px]:inline">{user.name}</span>
          </div>
        )}
        <button
          type="button"
          onClick={onOpenMenu}
          aria-label="Open menu"
          className="rounded-lg p-2 text-foreground hover:bg-muted"
        >
          <Menu className="h-5 w-5" aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}

/**
 * The frame every workspace page sits in: top bar and drawer under 768 px,
 * icon rail from 768 px, navigation panel from 1024 px.
 */
export function WorkspaceFrame({ top, children }: { top?: ReactNode; children: ReactNode }) {
  const { user, logout } = useSession();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const items = navItemsFor(user?.role);
  const sponsor = useSponsor(user);
  const clinicRole = user?.role === 'doctor' || user?.role === 'staff' || user?.role === 'admin';
  useEffect(() => {
    // Read once for every page that asks for "today", before the first of them needs it.
    if (clinicRole) void learnClinicCalendar();
  }, [clinicRole]);
  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  return (
    <div className="flex h-dvh flex-col bg-background md:flex-row">
      <TopBar user={user} onOpenMenu={() => setDrawerOpen(true)} />
      <Drawer open={drawerOpen} onClose={closeDrawer} user={user} items={items} sponsor={sponsor} onLogout={logout} />
      <Rail user={user} items={items} onLogout={logout} />
      <Panel user={user} items={items} sponsor={sponsor} onLogout={logout} />
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">
        {top}
        {/* Room below the last row for the floating chat buttons (56 px, 24 px from the edge),
            so they never cover a row that the page can scroll to. */}
        <main className="min-h-0 flex-1 overflow-y-auto bg-muted/60 p-4 pb-24 md:p-8 md:pb-24">{children}</main>
      </div>
    </div>
  );
}
