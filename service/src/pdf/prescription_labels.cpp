/*
 * Holds the fixed words of a prescription as constant tables, one for each language, and picks one
 * by language code. The tables last as long as the program, so a caller may keep the returned
 * reference, as the painter does for the whole drawing.
 */
#include "pdf/prescription_labels.hpp"

namespace halvora::service {

namespace {

// The strings are matched to the members of PrescriptionLabels by position alone. A member added
// or moved there needs the same change in every table, or the words after it shift by one; one
// left out at the end becomes a null pointer.
constexpr PrescriptionLabels kEnglish = {
    "Patient",
    "Age",
    "y",
    "Gender",
    "Male",
    "Female",
    "Other",
    "Phone",
    "Date",
    "Chief Complaints",
    "Diagnosis",
    "Medicine",
    "Dosage",
    "Frequency",
    "Duration",
    "No medicines prescribed",
    "Advice",
    "Follow-up",
    "Consultation Fee",
    "(Signature / Digital Approval)",
    "Book your next appointment online",
    "Check live queue status & estimated wait time",
    "Skip the waiting \u2014 arrive when it's your turn",
    "Computer-generated prescription",
    "Scan QR Code",
    "In association with {name}",
};

constexpr PrescriptionLabels kHindi = {
    "रोगी",
    "आयु",
    "वर्ष",
    "लिंग",
    "पुरुष",
    "महिला",
    "अन्य",
    "फ़ोन",
    "दिनांक",
    "मुख्य शिकायतें",
    "निदान",
    "दवा",
    "खुराक",
    "कितनी बार",
    "अवधि",
    "कोई दवा नहीं लिखी गई",
    "सलाह",
    "अगली जाँच",
    "परामर्श शुल्क",
    "(हस्ताक्षर / डिजिटल स्वीकृति)",
    "अगली अपॉइंटमेंट ऑनलाइन बुक करें",
    "कतार की स्थिति और अनुमानित प्रतीक्षा समय देखें",
    "इंतज़ार से बचें \u2014 अपनी बारी पर आएँ",
    "कंप्यूटर द्वारा बनाया गया पर्चा",
    "QR कोड स्कैन करें",
    "{name} के सहयोग से",
};

constexpr PrescriptionLabels kMarathi = {
    "रुग्ण",
    "वय",
    "वर्षे",
    "लिंग",
    "पुरुष",
    "स्त्री",
    "इतर",
    "फोन",
    "दिनांक",
    "मुख्य तक्रारी",
    "निदान",
    "औषध",
    "मात्रा",
    "किती वेळा",
    "कालावधी",
    "कोणतेही औषध लिहिलेले नाही",
    "सल्ला",
    "पुढील तपासणी",
    "सल्ला शुल्क",
    "(स्वाक्षरी / डिजिटल मंजुरी)",
    "पुढील भेट ऑनलाइन बुक करा",
    "रांगेची स्थिती व अंदाजे प्रतीक्षा वेळ पहा",
    "प्रतीक्षा टाळा \u2014 आपल्या पाळीला या",
    "संगणकाद्वारे तयार केलेले औषधपत्र",
    "QR कोड स्कॅन करा",
    "{name} यांच्या सहकार्याने",
};

}  // namespace

// The code is compared exactly: "hi" gives Hindi, while "HI" or "hi-IN" falls through to English,
// as does an empty string.
const PrescriptionLabels& prescriptionLabels(const std::string& language) {
  if (language == "hi") return kHindi;
  if (language == "mr") return kMarathi;
  return kEnglish;
}

}  // namespace halvora::service
