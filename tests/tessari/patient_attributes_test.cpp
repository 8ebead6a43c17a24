// The [DICOM Patient] values: each one checked against its value
// representation, refused ones left out with a line naming the key, and the
// image that carries the accepted ones still valid for dciodvfy.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "output/dicom_image.h"
#include "output/patient_attributes.h"
#include "support/temp_dir.h"

namespace tessari {
namespace {

// A fixed day for today keeps the birth date cases repeatable: that day itself is accepted and the
// next day is refused as future.
constexpr const char* kToday = "20240615";

TEST(PatientValues, EachKindTakesItsFormOnly)
{
    // 64 bytes is the limit for person names, long strings and UIDs, so 64 letters pass and 65
    // fail. Short strings stop at 16.
    const std::string long64(64, 'A'), long65(65, 'A');
    struct Case {
        PatientValueKind kind;
        std::string value;
        const char* problem;  // a part of the reason; nullptr: valid
    };
    // As the cases show: a person name allows up to five ^ components and three = groups. Dates
    // must be eight digits forming a real calendar day: a leap day passes only in a leap year, and
    // month 13, day 00 and a 31st in a 30-day month fail. Sex is M, F or O in capitals. In a UID,
    // an empty component, a trailing dot, a letter or a component starting with 0 is refused.
    const Case cases[] = {
        {PatientValueKind::PersonName, "Doe^John", nullptr},
        {PatientValueKind::PersonName, "Doe^John^M^Dr^Jr", nullptr},
        {PatientValueKind::PersonName, "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E=Yamada^Taro", nullptr},
        {PatientValueKind::PersonName, long64, nullptr},
        {PatientValueKind::PersonName, long65, "longer than 64 bytes"},
        // 40 two-byte letters: 40 characters, but 80 bytes.
        {PatientValueKind::PersonName, [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xD0\x96"; return s; }(),
         "longer than 64 bytes"},
        {PatientValueKind::PersonName, "Doe\\John", "backslash"},
        {PatientValueKind::PersonName, "Doe\tJohn", "control character"},
        {PatientValueKind::PersonName, "Doe\x1B(BJohn", "control character"},
        {PatientValueKind::PersonName, "Doe\xC2\x85John", "control character"},
        {PatientValueKind::PersonName, "M\xFCller", "not UTF-8"},
        {PatientValueKind::PersonName, "\xC0\xAF", "not UTF-8"},
        {PatientValueKind::PersonName, "a=b=c=d", "three"},
        {PatientValueKind::PersonName, "a^b^c^d^e^f", "five"},
        {PatientValueKind::LongString, long64, nullptr},
        {PatientValueKind::LongString, long65, "longer than 64 bytes"},
        {PatientValueKind::LongString, "ID\\2", "backslash"},
        {PatientValueKind::ShortString, std::string(16, '7'), nullptr},
        {PatientValueKind::ShortString, std::string(17, '7'), "longer than 16 bytes"},
        {PatientValueKind::BirthDate, "19800229", nullptr},
        {PatientValueKind::BirthDate, kToday, nullptr},
        {PatientValueKind::BirthDate, "19810229", "no calendar date"},
        {PatientValueKind::BirthDate, "20231301", "no calendar date"},
        {PatientValueKind::BirthDate, "20230100", "no calendar date"},
        {PatientValueKind::BirthDate, "19000431", "no calendar date"},
        {PatientValueKind::BirthDate, "20240616", "future"},
        {PatientValueKind::BirthDate, "1980-02-29", "YYYYMMDD"},
        {PatientValueKind::BirthDate, "1980022", "YYYYMMDD"},
        {PatientValueKind::Sex, "F", nullptr},
        {PatientValueKind::Sex, "O", nullptr},
        {PatientValueKind::Sex, "f", "M, F or O"},
        {PatientValueKind::Sex, "female", "M, F or O"},
        {PatientValueKind::Uid, "1.2.826.0.1.3680043.8.498.1", nullptr},
        {PatientValueKind::Uid, "1.2.03", "begins with 0"},
        {PatientValueKind::Uid, "1..2", "not a UID"},
        {PatientValueKind::Uid, "1.2.", "not a UID"},
        {PatientValueKind::Uid, "1.2.a", "not a UID"},
        {PatientValueKind::Uid, "1." + std::string(63, '1'), "longer than 64 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // An empty string means valid, and any other result is the reason. Only a part of it is
        // compared, so wording around it may change.
        const std::string problem = CheckPatientValue(c.kind, c.value, kToday);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

TEST(PatientValues, RefusedValuesAreLeftOutWithTheirKeyNamed)
{
    const std::map<std::string, std::string> section = {
        {"PatientName", "  Doe^Jane  "},        {"PatientID", "P\\1"},
        {"PatientBirthDate", "20230231"},       {"PatientSex", "F"},
        {"AccessionNumber", "A-0001-0002-0003-4"}, {"StudyInstanceUID", "1.2.3"},
        {"ReferringPhysicianName", "Dr\x01Who"}, {"StudyDescription", ""},
    };
    std::vector<std::string> warnings;
    // The lambda stands in for the profile section: a key the map lacks reads as an empty string.
    const PatientAttributes patient = ReadPatientAttributes(
        [&section](const char* key) {
            const auto found = section.find(key);
            return found == section.end() ? std::string() : found->second;
        },
        kToday, &warnings);
    // Surrounding spaces are removed before the check, so the padded name is kept trimmed.
    EXPECT_EQ(patient.patientName, "Doe^Jane");
    EXPECT_EQ(patient.patientId, "");
    EXPECT_EQ(patient.birthDate, "");
    EXPECT_EQ(patient.sex, "F");
    EXPECT_EQ(patient.accessionNumber, "");
    EXPECT_EQ(patient.studyInstanceUid, "1.2.3");
    EXPECT_EQ(patient.referringPhysicianName, "");
    // The warnings follow the order in which ReadPatientAttributes asks for keys, not the map's
    // alphabetical order. The empty StudyDescription gives no warning. The 18-character accession
    // number is over the 16-byte limit.
    const std::vector<std::string> expected = {
        "WRN: [DICOM Patient] PatientID holds a backslash: left out of the image",
        "WRN: [DICOM Patient] PatientBirthDate is no calendar date: left out of the image",
        "WRN: [DICOM Patient] AccessionNumber is longer than 16 bytes: left out of the image",
        "WRN: [DICOM Patient] ReferringPhysicianName holds a control character: left out of the image",
    };
    EXPECT_EQ(warnings, expected);
}

// Every accepted value, some at their length limit, is written into a real image. dciodvfy must
// find no error, and DCMTK must read each value back unchanged.
TEST(PatientValues, TheImageCarriesThemAndStaysValid)
{
    test_support::TempDir dir;
    const std::vector<std::int16_t> image(32 * 32, 1000);
    DicomImageInfo info;
    info.toothIndex = 11;
    info.patient.patientName = "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E=Yamada^Taro";
    // 64 bytes is the top of the patient ID's limit and 16 the top of the accession number's, so
    // the limits themselves are written and validated.
    info.patient.patientId = std::string(64, '9');
    info.patient.birthDate = "19800229";
    info.patient.sex = "M";
    info.patient.accessionNumber = std::string(16, 'A');
    info.patient.studyInstanceUid = "1.2.826.0.1.3680043.8.498.1";
    info.patient.referringPhysicianName = "Smith^Anna^^Dr";
    info.patient.studyDescription = "Bitewing right";
    const std::string path = dir.File("patient.dcm");
    std::string error;
    ASSERT_TRUE(WriteDicomImage(path, image.data(), 32, 32, info, &error)) << error;

    // popen runs the command through the shell, hence the quoted path. 2>&1 brings the tool's
    // diagnostics into the captured text.
    FILE* pipe = popen(("dciodvfy '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose returns the wait status, which is 0 only when dciodvfy exited normally with 0.
    EXPECT_EQ(pclose(pipe), 0) << output;
    // Only the word Error is looked for, so warnings from the verifier do not fail the test.
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;

    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset& ds = *file.getDataset();
    const std::pair<DcmTagKey, std::string> expected[] = {
        {DCM_PatientName, info.patient.patientName},
        {DCM_PatientID, info.patient.patientId},
        {DCM_PatientBirthDate, "19800229"},
        {DCM_PatientSex, "M"},
        {DCM_AccessionNumber, info.patient.accessionNumber},
        {DCM_StudyInstanceUID, info.patient.studyInstanceUid},
        {DCM_ReferringPhysicianName, "Smith^Anna^^Dr"},
        {DCM_StudyDescription, "Bitewing right"},
    };
    for (const auto& [tag, value] : expected) {
        OFString stored;
        // The array form returns the whole element value, so multi-valued or multi-group names are
        // compared whole.
        EXPECT_TRUE(ds.findAndGetOFStringArray(tag, stored).good()) << DcmTag(tag).getTagName();
        EXPECT_EQ(stored.c_str(), value) << DcmTag(tag).getTagName();
    }
}

}  // namespace
}  // namespace tessari
