// The printable prescription of a stored consultation, as the PDF route and the e-mail send it.
#pragma once

#include "pdf/prescription_pdf.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

PrescriptionDocument consultationDocument(PracticeStore& practice, const Consultation& c);

}  // namespace halvora::service
