import { render, screen } from '@testing-library/react';
import { PatientAvatar } from './PatientAvatar';
import { QueueSourceBadge } from './QueueSourceBadge';

it('shows initials hidden from assistive technology and the source label', () => {
  const { container } = render(
    <p>
      <PatientAvatar name="asha patil" /> Asha Patil <QueueSourceBadge source="kiosk-qr" />
    </p>,
  );
  const avatar = container.querySelector('[aria-hidden="true"]');
  expect(avatar).toHaveTextContent('AP');
  expect(screen.getByText('QR')).toBeInTheDocument();
});
