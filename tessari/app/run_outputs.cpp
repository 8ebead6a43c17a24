/*
 * Writes the files of one capture run into the output folder. WriteRaw stores a frame as raw
 * 16-bit pixels. WriteImage turns the processed image into the BMP and, when settings_.dicomFile
 * is set, into the DICOM image as well. A result file that can't be written goes through Fail,
 * which logs it and keeps the first text as the run's failure, while the written flags record the
 * files that succeeded. settings_ is held by reference, so the CaptureSettings given to the
 * constructor must outlive this object.
 */
#include "app/run_outputs.h"

#include <cstdio>

#include "output/bmp_image.h"
#include "output/dicom_image.h"
#include "output/output_names.h"
#include "output/tooth_codes.h"
#include "platform/raw_file.h"
#include "platform/text.h"

namespace tessari {

namespace {

// The platform's error detail is dropped here, so callers only learn success or failure and build
// their own "can't create" text from the path.
bool WriteBytes(const std::string& path, const void* data, std::size_t bytes)
{
    platform::FileError error;
    return platform::WriteRawFile(path, data, bytes, &error);
}

}  // namespace

RunOutputs::RunOutputs(std::string folder, const CaptureSettings& settings, int toothIndex, bool simulated,
                       std::string softwareVersion, PatientAttributes patient, RunContext context)
    : folder_(std::move(folder)),
      settings_(settings),
      toothIndex_(toothIndex),
      simulated_(simulated),
      softwareVersion_(std::move(softwareVersion)),
      patient_(std::move(patient)),
      context_(std::move(context))
{
}

std::string RunOutputs::BitmapPath() const
{
    return OutputPath(folder_, kBmpFileName);
}

std::string RunOutputs::DicomPath() const
{
    return OutputPath(folder_, settings_.dicomFile);
}

void RunOutputs::Fail(const std::string& text)
{
    context_.log("ERR: " + text);
    // Only the first failure is kept. If the BMP and then the DICOM image both fail, Failure()
    // names the BMP while both are logged.
    if (failure_.empty()) failure_ = text;
}

void RunOutputs::WriteRaw(const std::string& name, const std::int16_t* pixels, int width, int height)
{
    const std::string path = OutputPath(folder_, RawFileName(name, width, height));
    // Computed in size_t so large frames don't overflow int: 1500 x 1000 pixels gives 3,000,000
    // bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::int16_t);
    if (WriteBytes(path, pixels, bytes)) return;
    const std::string text = platform::Format("can't create %s", path.c_str());
    // The DumpTemps files ("$raw", "$cap", "$enh") are diagnostics; any other
    // raw file is the -F result of the run.
    if (!name.empty() && name[0] == '$')
        context_.errorBox(text);
    else
        Fail(text);
}

void RunOutputs::WriteImage(const std::int16_t* image, int width, int height,
                            const std::vector<std::string>& calibrationNotes)
{
    WriteBitmap(image, width, height);
    // The DICOM image is attempted even when the BMP failed, and it gets the full signed image,
    // not the grey or cropped BMP data.
    if (!settings_.dicomFile.empty()) WriteDicom(image, width, height, calibrationNotes);
}

void RunOutputs::WriteBitmap(const std::int16_t* image, int width, int height)
{
    // The gamut comes from the whole frame before cropping, so the BMP's grey scale doesn't depend
    // on the crop margins.
    const Gamut gamut = FindGamut(image, width, height);
    context_.log(GamutLogLine(gamut));
    GreyImage grey = MapToGrey(image, width, height, gamut);
    if (settings_.crop.Any()) {
        context_.log(CropLogLine(width, height, settings_.crop));
        bool skipped = false;
        grey = Crop(grey, settings_.crop, &skipped);
        // Margins that leave no pixels are only a warning; they never fail the run.
        if (skipped) context_.log("WRN: the BMP crop margins leave no pixels; the image is written uncropped");
    }
    const std::vector<std::uint8_t> bytes = EncodeBmp(grey);
    const std::string path = BitmapPath();
    if (!WriteBytes(path, bytes.data(), bytes.size())) {
        Fail(platform::Format("can't create %s", path.c_str()));
        return;
    }
    // Set only after the whole file was written, so BitmapWritten() stays false after any failure.
    bitmapWritten_ = true;
}

void RunOutputs::WriteDicom(const std::int16_t* image, int width, int height,
                            const std::vector<std::string>& calibrationNotes)
{
    DicomImageInfo info;
    info.toothIndex = toothIndex_;
    info.pixelSpacing = settings_.dicomPixSpacing;
    info.softwareVersion = softwareVersion_;
    info.simulated = simulated_;
    info.notes = calibrationNotes;
    info.patient = patient_;
    // A refused pixel spacing only warns; the DICOM image is still written.
    if (!settings_.refusedPixSpacing.empty())
        context_.log("WRN: DICOMPixSpacing \"" + settings_.refusedPixSpacing +
                     "\" is not two numbers row\\column; the DICOM image and the information file use " +
                     std::string(kDefaultPixelSpacing));
    // A tooth index that has no tooth code only warns; the DICOM image is still written.
    if (FindToothCode(toothIndex_) == nullptr)
        context_.log("WRN: " + settings_.dicomFile + " names no tooth (no -T): the imaging application adds the anatomy");
    const std::string path = DicomPath();
    std::string error;
    if (!WriteDicomImage(path, image, width, height, info, &error)) {
        // The writer's detailed reason is logged here, and Fail then logs and records the shorter
        // "can't create" text, so the log shows two ERR lines.
        context_.log("ERR: " + path + ": " + error);
        Fail(platform::Format("can't create %s", path.c_str()));
        return;
    }
    dicomWritten_ = true;
}

}  // namespace tessari
