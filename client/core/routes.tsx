import { Navigate, Route, Routes } from 'react-router';
import { api } from './apiClient';
import { retryableLazy as lazy, type PreloadableComponent } from './retryableLazy';
import { landingRoute } from './roles';
import { useSession } from './session';

// The workspace frame comes with the first workspace page, keeping it out of the sign-in page's load.
const layout = (name: keyof typeof import('./layouts')) => lazy<object>(() => import('./layouts').then((m) => ({ default: m[name] })));
const DoctorLayout = layout('DoctorLayout');
const StaffLayout = layout('StaffLayout');
const AdminLayout = layout('AdminLayout');
const PharmaLayout = layout('PharmaLayout');
const PlatformLayout = layout('PlatformLayout');
const MarketingLayout = layout('MarketingLayout');
const SupportLayout = layout('SupportLayout');
const AssistantLayout = layout('AssistantLayout');

// Every page is its own module, loaded when its route is first visited.
const LoginPage = lazy(() => import('../accounts/LoginPage'));
const ForgotPasswordPage = lazy(() => import('../accounts/ForgotPasswordPage'));
const ChangePasswordPage = lazy(() => import('../accounts/ChangePasswordPage'));
const UnauthorizedPage = lazy(() => import('../accounts/UnauthorizedPage'));
const RegisterPage = lazy(() => import('../accounts/RegisterPage'));
const SetupAccountPage = lazy(() => import('../accounts/SetupAccountPage'));
const OnboardingPage = lazy(() => import('../accounts/OnboardingPage'));
const TermsPage = lazy(() => import('../accounts/TermsPage'));

const DoctorDashboardPage = lazy(() => import('../doctor/DashboardPage'));
const PatientsPage = lazy(() => import('../doctor/PatientsPage'));
const ConsultationPage = lazy(() => import('../doctor/ConsultationPage'));
const HistoryPage = lazy(() => import('../doctor/HistoryPage'));
const FormularyPage = lazy(() => import('../doctor/FormularyPage'));
const DoctorAnalyticsPage = lazy(() => import('../doctor/AnalyticsPage'));
const DoctorSettingsPage = lazy(() => import('../doctor/SettingsPage'));

const FrontDeskDashboardPage = lazy(() => import('../frontdesk/DashboardPage'));
const AssistantDashboardPage = lazy(() => import('../frontdesk/AssistantDashboardPage'));
const StaffRegisterPage = lazy(() => import('../frontdesk/StaffRegisterPage'));
const AssistantRegisterPage = lazy(() => import('../frontdesk/AssistantRegisterPage'));
const KioskPage = lazy(() => import('../kiosk/KioskPage'));

const AdminDashboardPage = lazy(() => import('../admin/DashboardPage'));
const TeamPage = lazy(() => import('../admin/TeamPage'));
const ClinicPage = lazy(() => import('../admin/ClinicPage'));
const TemplatePage = lazy(() => import('../admin/TemplatePage'));
const AdminAnalyticsPage = lazy(() => import('../admin/AnalyticsPage'));
const WhatsappCreditsPage = lazy(() => import('../admin/WhatsappCreditsPage'));
const LeavePage = lazy(() => import('../admin/LeavePage'));
const AttendancePage = lazy(() => import('../admin/AttendancePage'));

const PharmaDashboardPage = lazy(() => import('../pharma/DashboardPage'));
const PharmaDoctorsPage = lazy(() => import('../pharma/DoctorsPage'));
const PharmaClinicsPage = lazy(() => import('../pharma/ClinicsPage'));
const VisitsPage = lazy(() => import('../pharma/VisitsPage'));
const PharmaTeamPage = lazy(() => import('../pharma/TeamPage'));
const PharmaAnalyticsPage = lazy(() => import('../pharma/AnalyticsPage'));
const PharmaSettingsPage = lazy(() => import('../pharma/SettingsPage'));
const TerritoryPage = lazy(() => import('../pharma/TerritoryPage'));

const PlatformDashboardPage = lazy(() => import('../platform/DashboardPage'));
const OrgsPage = lazy(() => import('../platform/OrgsPage'));
const NewOrgPage = lazy(() => import('../platform/NewOrgPage'));
const OrgDetailPage = lazy(() => import('../platform/OrgDetailPage'));
const PlatformTeamPage = lazy(() => import('../platform/TeamPage'));
const PharmaPartnersPage = lazy(() => import('../platform/PharmaPage'));
const NewPharmaPage = lazy(() => import('../platform/NewPharmaPage'));
const PharmaDetailPage = lazy(() => import('../platform/PharmaDetailPage'));
const WhatsappPacksPage = lazy(() => import('../platform/WhatsappPacksPage'));
const PlatformAnalyticsPage = lazy(() => import('../platform/AnalyticsPage'));
const ReferralsPage = lazy(() => import('../platform/ReferralsPage'));
const PerformancePage = lazy(() => import('../platform/PerformancePage'));
const SupportDashboardPage = lazy(() => import('../platform/SupportDashboardPage'));

const to = (path: string) => <Navigate to={path} replace />;

// How long the first render may wait for the start page's first data.
const START_DATA_WAIT_MS = 300;

// What a start on a page asks the service for first, asked before the page has loaded; a page
// shows an answer already in (`api.takePrimed`) in its first render.
const startData: Record<string, string[]> = { '/doctor/dashboard': ['/queue'], '/staff/dashboard': ['/queue'] };

// The pages a program start can land on: the sign-in form and each role's home.
const startPages: Record<string, PreloadableComponent<object>> = {
  '/login': LoginPage,
  '/change-password': ChangePasswordPage,
  '/onboarding': OnboardingPage,
  '/doctor/dashboard': DoctorDashboardPage,
  '/staff/dashboard': FrontDeskDashboardPage,
  '/admin/dashboard': AdminDashboardPage,
  '/pharma/dashboard': PharmaDashboardPage,
  '/pharma/doctors': PharmaDoctorsPage,
  '/superadmin/dashboard': PlatformDashboardPage,
  '/marketing/referrals': ReferralsPage,
  '/support/dashboard': SupportDashboardPage,
};
const startLayouts: Record<string, PreloadableComponent<object>> = {
  doctor: DoctorLayout,
  staff: StaffLayout,
  admin: AdminLayout,
  pharma: PharmaLayout,
  superadmin: PlatformLayout,
  marketing: MarketingLayout,
  support: SupportLayout,
};

/**
 * Loads the first page's module, and for a workspace page its frame, before React renders, so
 * the first render shows the page itself rather than a loading fallback, with the page's first
 * data asked for alongside when signed in. `home` is where a stored sign-in lands ("/" goes
 * there). Settles once the modules are in or have failed (a failed load is the route's to
 * report when it renders).
 */
/** Where a program start at `path` shows its first page: "/" goes on to `home`, or signs in. */
export function startPath(path: string, home: string | null): string {
  return path === '/' ? (home ?? '/login') : path;
}

export function preloadStartRoute(path: string, home: string | null): Promise<void> {
  const target = startPath(path, home);
  const page = Object.hasOwn(startPages, target) ? startPages[target] : undefined;
  if (!page) return Promise.resolve();
  const section = target.split('/')[1];
  const frame = Object.hasOwn(startLayouts, section) ? startLayouts[section] : undefined;
  const data = home ? (startData[target] ?? []).map((path) => api.prime(path)) : [];
  // A slow service does not hold the page back: it then shows its loading state as usual.
  const dataOrLater = Promise.race([Promise.all(data), new Promise((r) => setTimeout(r, START_DATA_WAIT_MS))]);
  return Promise.all([page.preload(), frame?.preload(), dataOrLater]).then(() => undefined);
}

/** The program opens at "/": a restored session lands on its home page, anyone else signs in. */
function StartRedirect() {
  const { user, isLoading } = useSession();
  if (isLoading) return null;
  return to(user ? landingRoute(user) : '/login');
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<StartRedirect />} />
      <Route path="/login" element={<LoginPage />} />
      <Route path="/forgot-password" element={<ForgotPasswordPage />} />
      <Route path="/change-password" element={<ChangePasswordPage />} />
      <Route path="/unauthorized" element={<UnauthorizedPage />} />
      <Route path="/register" element={<RegisterPage />} />
      <Route path="/setup-account" element={<SetupAccountPage />} />
      <Route path="/onboarding" element={<OnboardingPage />} />
      <Route path="/terms" element={<TermsPage />} />

      <Route path="/doctor" element={<DoctorLayout />}>
        <Route index element={to('/doctor/dashboard')} />
        <Route path="dashboard" element={<DoctorDashboardPage />} />
        <Route path="patients" element={<PatientsPage />} />
        <Route path="consultation/:patientId" element={<ConsultationPage />} />
        <Route path="history/:patientId" element={<HistoryPage />} />
        <Route path="formulary" element={<FormularyPage />} />
        <Route path="analytics" element={<DoctorAnalyticsPage />} />
        <Route path="settings" element={<DoctorSettingsPage />} />
      </Route>

      <Route path="/staff" element={<StaffLayout />}>
        <Route index element={to('/staff/dashboard')} />
        <Route path="dashboard" element={<FrontDeskDashboardPage />} />
        <Route path="register" element={<StaffRegisterPage />} />
      </Route>

      <Route path="/admin" element={<AdminLayout />}>
        <Route index element={to('/admin/dashboard')} />
        <Route path="dashboard" element={<AdminDashboardPage />} />
        <Route path="team" element={<TeamPage />} />
        <Route path="clinic" element={<ClinicPage />} />
        <Route path="clinic/template" element={<TemplatePage />} />
        <Route path="analytics" element={<AdminAnalyticsPage />} />
        <Route path="whatsapp-credits" element={<WhatsappCreditsPage />} />
        <Route path="leave" element={<LeavePage />} />
        <Route path="attendance" element={<AttendancePage />} />
      </Route>

      <Route path="/pharma" element={<PharmaLayout />}>
        <Route index element={to('/pharma/dashboard')} />
        <Route path="dashboard" element={<PharmaDashboardPage />} />
        <Route path="doctors" element={<PharmaDoctorsPage />} />
        <Route path="clinics" element={<PharmaClinicsPage />} />
        <Route path="visits" element={<VisitsPage />} />
        <Route path="team" element={<PharmaTeamPage />} />
        <Route path="analytics" element={<PharmaAnalyticsPage />} />
        <Route path="settings" element={<PharmaSettingsPage />} />
        <Route path="territory" element={<TerritoryPage />} />
      </Route>

      <Route path="/superadmin" element={<PlatformLayout />}>
        <Route index element={to('/superadmin/dashboard')} />
        <Route path="dashboard" element={<PlatformDashboardPage />} />
        <Route path="orgs" element={<OrgsPage />} />
        <Route path="orgs/new" element={<NewOrgPage />} />
        <Route path="orgs/:orgId" element={<OrgDetailPage />} />
        <Route path="team" element={<PlatformTeamPage />} />
        <Route path="pharma" element={<PharmaPartnersPage />} />
        <Route path="pharma/new" element={<NewPharmaPage />} />
        <Route path="pharma/:pharmaId" element={<PharmaDetailPage />} />
        <Route path="whatsapp-packs" element={<WhatsappPacksPage />} />
        <Route path="analytics" element={<PlatformAnalyticsPage />} />
      </Route>

      <Route path="/marketing" element={<MarketingLayout />}>
        <Route index element={to('/marketing/referrals')} />
        <Route path="referrals" element={<ReferralsPage />} />
        <Route path="performance" element={<PerformancePage />} />
      </Route>

      <Route path="/support" element={<SupportLayout />}>
        <Route index element={to('/support/dashboard')} />
        <Route path="dashboard" element={<SupportDashboardPage />} />
      </Route>

      <Route path="/assistant" element={<AssistantLayout />}>
        <Route index element={to('/assistant/dashboard')} />
        <Route path="dashboard" element={<AssistantDashboardPage />} />
        <Route path="register" element={<AssistantRegisterPage />} />
      </Route>

      <Route path="/kiosk/:orgId" element={<KioskPage />} />
      <Route path="*" element={to('/login')} />
    </Routes>
  );
}
