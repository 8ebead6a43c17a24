// The patient and study of a capture: the section [DICOM Patient] of the
// library's settings file, which the imaging application writes before it
// starts Tessari.
//
// Every key is optional. A value is taken only when it is valid for its
// DICOM value representation, so the image is never written malformed:
//
//   key                     VR   rule
//   PatientName             PN   up to three "="-separated groups of at most 64
//                                characters, at most five "^"-separated parts each
//   PatientID               LO   at most 64 characters
//   PatientBirthDate        DA   YYYYMMDD, a real calendar date not after today
//   PatientSex              CS   M, F or O
//   AccessionNumber         SH   at most 16 characters
//   StudyInstanceUID        UI   at most 64 characters: digits in "."-separated
//                                parts, none empty, none with a leading zero
//   ReferringPhysicianName  PN   as PatientName
//   StudyDescription        LO   at most 64 characters
//
// Text must be UTF-8 (the image declares ISO_IR 192) without control
// characters and without a backslash (the DICOM value separator). Lengths
// count bytes: DICOM counts characters, but a reader that counts bytes must
// not find the value too long either. Blanks around a value are not part of
// it; a value left empty is no value.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessari {

inline constexpr const char* kPatientSection = "DICOM Patient";

struct PatientAttributes {
    std::string patientName;
    std::string patientId;
    std::string birthDate;        // YYYYMMDD
    std::string sex;              // M, F or O
    std::string accessionNumber;
    std::string studyInstanceUid; // empty: the image gets a new one
    std::string referringPhysicianName;
    std::string studyDescription;
};

// What kind of value a key holds.
enum class PatientValueKind { PersonName, LongString, ShortString, BirthDate, Sex, Uid };

// The keys of [DICOM Patient] in their order, with their kind.
struct PatientKey {
    const char* name;
    PatientValueKind kind;
    std::string PatientAttributes::*field;
};
const std::vector<PatientKey>& PatientKeys();

// Empty when value (already trimmed, not empty) is valid for kind, else why
// not ("is longer than 64 bytes", "holds a backslash", ...). today is the
// current date as YYYYMMDD, for birth dates.
std::string CheckPatientValue(PatientValueKind kind, std::string_view value, std::string_view today);

// Reads every key through read (which yields "" for a missing key), keeps
// the valid values and adds one "WRN: " line per refused one to *warnings,
// naming the key and the reason (never the value: it is a patient's data).
PatientAttributes ReadPatientAttributes(const std::function<std::string(const char* key)>& read,
                                        std::string_view today, std::vector<std::string>* warnings);

// The local date as YYYYMMDD.
std::string TodayAsDicomDate();

}  // namespace tessari
