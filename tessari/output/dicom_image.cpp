// The attributes are those the intra-oral IOD needs to validate without
// errors: patient, general study and series, DX series (presentation
// intent), general equipment, general and DX image, DX anatomy imaged (the
// anatomic region "teeth, gums and supporting structures" from CID 4016 and
// the tooth from CID 4018/4019), DX detector, DX positioning, intra-oral
// image, VOI LUT, acquisition context (empty) and SOP common.
#include "output/dicom_image.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "output/tooth_codes.h"
#include "platform/raw_file.h"
#include "platform/text.h"

namespace tessari {

namespace {

// Fixed equipment texts that every file carries. info.simulated chooses between the two series
// texts, and it also decides whether the simulated note opens Image Comments.
constexpr const char* kManufacturer = "Kordex";
constexpr const char* kModelName = "Intraoral X-ray sensor";
constexpr const char* kSimulatedText = "SIMULATED: virtual sensor, not a patient image";
constexpr const char* kSeriesText = "Intra-oral X-Ray Image";
constexpr const char* kSimulatedSeriesText = "Intra-oral X-Ray Image (SIMULATED, virtual sensor)";
// The sensor's turn in the mouth is not known to the program: the image is
// labelled in the conventional labial mounting (rows toward the patient's
// left, columns toward the feet); the viewer or the user corrects it.
constexpr const char* kPatientOrientation = "L\\F";

// Each call returns a fresh UID under DCMTK's site root. The 100-byte buffer holds any UID of at
// most 64 characters plus its terminator.
std::string NewUid()
{
    char uid[100];
    dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
    return uid;
}

// Creates the sequence when it is absent and appends a new item to it (item number -2 asks DCMTK
// for a new item at the end), then fills in the code value, scheme and meaning. When DCMTK cannot
// create the item, nothing is added and the caller is not told.
void AddCodeItem(DcmItem& dataset, const DcmTagKey& sequence, const char* value, const char* scheme,
                 const char* meaning)
{
    DcmItem* item = nullptr;
    if (dataset.findOrCreateSequenceItem(sequence, item, -2).good() && item != nullptr) {
        item->putAndInsertString(DCM_CodeValue, value);
        item->putAndInsertString(DCM_CodingSchemeDesignator, scheme);
        item->putAndInsertString(DCM_CodeMeaning, meaning);
    }
}

}  // namespace

// Exactly one backslash is allowed, so "0.1" and "0.1\\0.1\\0.1" are refused. Each side must be
// non-empty, at most 16 bytes long, fully consumed by strtod and greater than zero. Writing the
// test as !(v > 0.0) also refuses NaN. Example: "0.1\\abc" fails because strtod stops at the start
// of "abc".
bool IsValidPixelSpacing(const std::string& text)
{
    const std::size_t sep = text.find('\\');
    if (sep == std::string::npos || text.find('\\', sep + 1) != std::string::npos) return false;
    for (const std::string& part : {text.substr(0, sep), text.substr(sep + 1)}) {
        if (part.empty() || part.size() > 16) return false;
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (end == part.c_str() || *end != '\0' || !(v > 0.0)) return false;
    }
    return true;
}

bool WriteDicomImage(const std::string& path, const std::int16_t* image, int width, int height,
                     const DicomImageInfo& info, std::string* error)
{
    // Rows and Columns are 16-bit unsigned, hence the 65535 cap. Because both sizes are positive,
    // n is at least 1, so the loop below always replaces the starting highest and lowest.
    if (image == nullptr || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        if (error) *error = "no image";
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<Uint16> pixels(n);
    int highest = 0;
    int lowest = 65535;
    // Negative samples are clamped to 0 while the range is tracked. The clamped value is the one
    // stored and the one used for the window.
    for (std::size_t i = 0; i < n; ++i) {
        const int v = image[i] < 0 ? 0 : image[i];
        pixels[i] = static_cast<Uint16>(v);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
    }
    // Example: values from 200 to 3999 give highest 3999, so 12 bits are stored with HighBit 11. A
    // single value of 5000 makes it 16 bits with HighBit 15.
    const int bitsStored = highest <= 4095 ? 12 : 16;

    // The date and time are taken once, so the creation, study, content and acquisition stamps of
    // one file all agree.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    std::strftime(time, sizeof time, "%H%M%S", &local);

    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();
    const std::string instanceUid = NewUid();
    // ISO_IR 192 declares UTF-8, which is what CheckPatientValue requires of every patient text.
    ds.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    ds.putAndInsertString(DCM_SOPClassUID, kIntraOralForPresentationClass);
    ds.putAndInsertString(DCM_SOPInstanceUID, instanceUid.c_str());
    ds.putAndInsertString(DCM_InstanceCreationDate, date);
    ds.putAndInsertString(DCM_InstanceCreationTime, time);
    // Patient and study: what the imaging application gave, else empty
    // (type 2) for it to fill.
    const PatientAttributes& patient = info.patient;
    ds.putAndInsertString(DCM_PatientName, patient.patientName.c_str());
    ds.putAndInsertString(DCM_PatientID, patient.patientId.c_str());
    ds.putAndInsertString(DCM_PatientBirthDate, patient.birthDate.c_str());
    ds.putAndInsertString(DCM_PatientSex, patient.sex.c_str());
    // A given Study Instance UID places the image in the application's study. Without one, each
    // written file starts a study of its own.
    const std::string studyUid = patient.studyInstanceUid.empty() ? NewUid() : patient.studyInstanceUid;
    ds.putAndInsertString(DCM_StudyInstanceUID, studyUid.c_str());
    ds.putAndInsertString(DCM_StudyDate, date);
    ds.putAndInsertString(DCM_StudyTime, time);
    ds.putAndInsertString(DCM_ReferringPhysicianName, patient.referringPhysicianName.c_str());
    ds.putAndInsertString(DCM_StudyID, "");
    ds.putAndInsertString(DCM_AccessionNumber, patient.accessionNumber.c_str());
    if (!patient.studyDescription.empty())
        ds.putAndInsertString(DCM_StudyDescription, patient.studyDescription.c_str());
    // Series and equipment.
    ds.putAndInsertString(DCM_Modality, "IO");
    // The series UID is always new, so two files never share a series, even within the same study.
    ds.putAndInsertString(DCM_SeriesInstanceUID, NewUid().c_str());
    ds.putAndInsertString(DCM_SeriesNumber, "1");
    ds.putAndInsertString(DCM_SeriesDescription, info.simulated ? kSimulatedSeriesText : kSeriesText);
    ds.putAndInsertString(DCM_PresentationIntentType, "FOR PRESENTATION");
    ds.putAndInsertString(DCM_Manufacturer, kManufacturer);
    ds.putAndInsertString(DCM_ManufacturerModelName, kModelName);
    ds.putAndInsertString(DCM_SoftwareVersions, info.softwareVersion.c_str());
    // Image.
    ds.putAndInsertString(DCM_InstanceNumber, "1");
    ds.putAndInsertString(DCM_PatientOrientation, kPatientOrientation);
    ds.putAndInsertString(DCM_ContentDate, date);
    ds.putAndInsertString(DCM_ContentTime, time);
    ds.putAndInsertString(DCM_AcquisitionDate, date);
    ds.putAndInsertString(DCM_AcquisitionTime, time);
    ds.putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY");
    ds.putAndInsertString(DCM_BurnedInAnnotation, "NO");
    ds.putAndInsertString(DCM_LossyImageCompression, "00");
    // Example: a simulated image with the note "not offset-corrected: dark.raw missing" gets the
    // simulated text, then "; ", then the note. With no simulation and no notes, Image Comments is
    // left out entirely.
    std::string comments = info.simulated ? kSimulatedText : "";
    for (const std::string& note : info.notes) comments += (comments.empty() ? "" : "; ") + note;
    if (!comments.empty()) ds.putAndInsertString(DCM_ImageComments, comments.c_str());
    ds.putAndInsertString(DCM_PixelIntensityRelationship, "LIN");
    ds.putAndInsertSint16(DCM_PixelIntensityRelationshipSign, -1);
    ds.putAndInsertString(DCM_RescaleIntercept, "0");
    ds.putAndInsertString(DCM_RescaleSlope, "1");
    ds.putAndInsertString(DCM_RescaleType, "US");
    ds.putAndInsertString(DCM_PresentationLUTShape, "IDENTITY");
    // The window covers exactly the stored range. Example: lowest 200 and highest 3999 give width
    // 3800 and center 200 + 1900 = 2100. A flat image gets width 1 and its single value as center.
    const int windowWidth = std::max(1, highest - lowest + 1);
    ds.putAndInsertString(DCM_WindowCenter, std::to_string(lowest + windowWidth / 2).c_str());
    ds.putAndInsertString(DCM_WindowWidth, std::to_string(windowWidth).c_str());
    // Detector and positioning.
    const std::string spacing = IsValidPixelSpacing(info.pixelSpacing) ? info.pixelSpacing : kDefaultPixelSpacing;
    ds.putAndInsertString(DCM_DetectorType, "SCINTILLATOR");
    ds.putAndInsertString(DCM_ImagerPixelSpacing, spacing.c_str());
    ds.putAndInsertString(DCM_PixelSpacing, spacing.c_str());
    ds.putAndInsertString(DCM_PositionerType, "NONE");
    ds.putAndInsertString(DCM_ImageLaterality, ToothLaterality(info.toothIndex));
    // Anatomy: the region, and the tooth when there is one.
    AddCodeItem(ds, DCM_AnatomicRegionSequence, "28035005", "SCT", "Teeth, gums and supporting structures");
    // Primary Anatomic Structure is added only for a tooth that FindToothCode knows. Otherwise
    // that sequence is absent and only the region item remains.
    if (const ToothCode* tooth = FindToothCode(info.toothIndex))
        AddCodeItem(ds, DCM_PrimaryAnatomicStructureSequence, tooth->sctCode, "SCT", tooth->meaning);
    // The sequence is present but holds no items.
    ds.insertEmptyElement(DCM_AcquisitionContextSequence);
    // Pixels.
    ds.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(height));
    ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(width));
    ds.putAndInsertUint16(DCM_BitsAllocated, 16);
    ds.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(bitsStored));
    ds.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(bitsStored - 1));
    ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
    // Pixel Data is the clamped copy, width x height values row by row. Sixteen allocated bits
    // hold either stored depth.
    ds.putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(n));

    // Written under a temporary name and renamed when complete, so a full
    // disk never leaves a half-written image.dcm.
    platform::ReplacementFile out(path);
    // The replacement file must be usable before anything is saved. On failure, the error text
    // comes from the system error code that out reports.
    if (!out.Ok()) {
        if (error) *error = std::strerror(out.Code());
        return false;
    }
    // DCMTK writes the whole Part 10 file, explicit VR little endian, to the temporary path. A bad
    // condition returns DCMTK's text, and the file is never committed.
    const OFCondition status = file.saveFile(out.TemporaryPath().c_str(), EXS_LittleEndianExplicit);
    if (status.bad()) {
        if (error) *error = status.text();
        return false;
    }
    // Only a successful Commit puts the new file at path, and only then does the function report
    // success.
    if (!out.Commit()) {
        if (error) *error = std::strerror(out.Code());
        return false;
    }
    return true;
}

}  // namespace tessari
