import { useParams } from 'react-router';
import { ConsultationWorkspace } from './consultation/ConsultationWorkspace';

export default function ConsultationPage() {
  const { patientId = '' } = useParams();
  // Keyed by patient: opening another patient starts a new form, so one patient's rows can never
  // be saved for another.
  return <ConsultationWorkspace key={patientId} patientId={patientId} />;
}
