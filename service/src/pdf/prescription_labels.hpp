// The fixed words of a prescription in the languages it is written in.
#pragma once

#include <string>

namespace halvora::service {

struct PrescriptionLabels {
  const char* patient;
  const char* age;
  const char* years;
  const char* gender;
  const char* male;
  const char* female;
  const char* other;
  const char* phone;
  const char* date;
  const char* chiefComplaints;
  const char* diagnosis;
  const char* medicine;
  const char* dosage;
  const char* frequency;
  const char* duration;
  const char* noMedicines;
  const char* advice;
  const char* followUp;
  const char* fee;
  const char* signature;
  const char* bookOnline;
  const char* liveQueue;
  const char* skipWaiting;
  const char* computerGenerated;
  const char* scanQr;
  const char* inAssociationWith;  // "{name}" stands for the partner's name
};

// "en", "hi" or "mr"; any other language gets English.
const PrescriptionLabels& prescriptionLabels(const std::string& language);

}  // namespace halvora::service
