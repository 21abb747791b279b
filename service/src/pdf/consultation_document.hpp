// The printable prescription of a stored consultation, as the PDF route and the deliveries send
// it: the clinic's template, the doctor's profile and the visit.
#pragma once

#include "pdf/prescription_pdf.hpp"
#include "storage/database.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

// `linkOrigin` is the service's public address, which the next-visit QR code points at.
PrescriptionDocument consultationDocument(Database& db, PracticeStore& practice,
                                          const Consultation& c, const std::string& linkOrigin);

}  // namespace halvora::service
