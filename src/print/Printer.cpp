// SPDX-License-Identifier: MIT
#include "Printer.h"

#include <QBuffer>
#include <QByteArray>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QTransform>

#include <cups/cups.h>

#include <array>
#include <chrono>
#include <cmath>
#include <utility>

namespace tallyvane {

struct PageDocument {
    // The writer goes before the bytes it writes into.
    QBuffer Bytes;
    QPdfWriter Writer{&Bytes};
};

namespace {

constexpr int FallbackResolution = 300;
constexpr int Portrait = 3;
constexpr int Landscape = 4;
constexpr int ReverseLandscape = 5;
constexpr int ReversePortrait = 6;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;

struct DestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

// CUPS measures media in hundredths of a millimetre.
double Points(int hundredthsOfMm) {
    return hundredthsOfMm * 72.0 / 2540.0;
}

// The vertical resolution of a "printer-resolution" value in dots per inch,
// the one point sizes are measured against.
int ResolutionValue(ipp_attribute_t* attribute) {
    int yResolution = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    ippGetResolution(attribute, 0, &yResolution, &units);
    if (units == IPP_RES_PER_CM) {
        return static_cast<int>(std::lround(yResolution * 2.54));
    }
    return yResolution;
}

// The user's own choice for the printer (lpoptions) comes before the
// printer's default, as it does for any other job of theirs.
std::string DefaultText(cups_dest_t* dest, cups_dinfo_t* info, const char* option) {
    if (const char* chosen = cupsGetOption(option, dest->num_options, dest->options)) {
        return chosen;
    }
    if (ipp_attribute_t* value = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, option)) {
        if (const char* text = ippGetString(value, 0, nullptr)) {
            return text;
        }
    }
    return {};
}

int DefaultOrientation(cups_dest_t* dest, cups_dinfo_t* info) {
    int orientation = 0;
    if (const char* chosen =
            cupsGetOption("orientation-requested", dest->num_options, dest->options)) {
        orientation = std::atoi(chosen);
    } else if (ipp_attribute_t* value = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info,
                                                            "orientation-requested")) {
        if (ippGetValueTag(value) == IPP_TAG_ENUM) {
            orientation = ippGetInteger(value, 0);
        }
    }
    return orientation >= Portrait && orientation <= ReversePortrait ? orientation : Portrait;
}

bool Turned(int orientation) {
    return orientation == Landscape || orientation == ReverseLandscape;
}

// Whole dots of a length that may end inside a dot: a part dot is outside.
int WholeDots(double dots) {
    return static_cast<int>(std::floor(dots + 1e-6));
}

// The printable area in whole dots, as the page is read.
QSize PrintableArea(const PrinterPaper& paper) {
    const double dots = paper.Resolution / 72.0;
    const int across =
        WholeDots((paper.WidthPoints - paper.LeftPoints - paper.RightPoints) * dots);
    const int down = WholeDots((paper.HeightPoints - paper.TopPoints - paper.BottomPoints) * dots);
    return Turned(paper.Orientation) ? QSize(down, across) : QSize(across, down);
}

// From the printable area's own coordinates (origin at its top-left corner
// as the page is read) to the sheet's, in dots. A landscape page lies turned
// a quarter anticlockwise on the sheet, its top along the sheet's left edge;
// reverse orientations are turned the other way.
QTransform PageToSheet(const PrinterPaper& paper) {
    const double dots = paper.Resolution / 72.0;
    const double width = paper.WidthPoints * dots;
    const double height = paper.HeightPoints * dots;
    const double left = paper.LeftPoints * dots;
    const double top = paper.TopPoints * dots;
    const double right = width - paper.RightPoints * dots;
    const double bottom = height - paper.BottomPoints * dots;
    switch (paper.Orientation) {
    case Landscape:
        return {0, -1, 1, 0, left, bottom};
    case ReverseLandscape:
        return {0, 1, -1, 0, right, top};
    case ReversePortrait:
        return {-1, 0, 0, -1, right, bottom};
    default:
        return {1, 0, 0, 1, left, top};
    }
}

// Gives the job to CUPS. Runs on a thread of its own: a slow server holds
// up only this. The answers are not looked at; a job that got no document
// is withdrawn rather than left waiting.
void HandOver(const std::string& queue, std::string media, bool upright, const QByteArray& pdf) {
    std::string mediaName = "media";
    // The page is already drawn as it lies on the sheet: the printer's own
    // default orientation must not turn it again.
    std::string orientationName = "orientation-requested";
    std::string portrait = std::to_string(Portrait);
    std::array<cups_option_t, 2> options{{{mediaName.data(), media.data()},
                                          {orientationName.data(), portrait.data()}}};
    const int optionCount = upright ? 1 : 2;
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), "", optionCount, options.data());
    if (job == 0) {
        return;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, "", CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(),
                             static_cast<std::size_t>(pdf.size())) != HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    }
}

} // namespace

PrinterPaper DefaultPaper(const std::string& printerName) {
    // Qt names a CUPS instance "queue/instance".
    const std::size_t slash = printerName.find('/');
    const std::string queue = printerName.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : printerName.substr(slash + 1);
    const DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(),
                                        instance.empty() ? nullptr : instance.c_str()));
    if (!dest) {
        throw EPrinter("Printer selected is not valid");
    }
    const DestInfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) {
        throw EPrinter("Printer selected is not valid");
    }

    cups_size_t size{};
    const std::string media = DefaultText(dest.get(), info.get(), "media");
    const bool found = (!media.empty() && cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest.get(),
                                                                 info.get(), media.c_str(),
                                                                 CUPS_MEDIA_FLAGS_DEFAULT, &size)) ||
                       cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(),
                                               CUPS_MEDIA_FLAGS_DEFAULT, &size);
    if (!found || size.width <= size.left + size.right || size.length <= size.top + size.bottom) {
        throw EPrinter("Printer selected is not valid");
    }

    PrinterPaper paper;
    paper.Media = size.media;
    paper.WidthPoints = Points(size.width);
    paper.HeightPoints = Points(size.length);
    paper.LeftPoints = Points(size.left);
    paper.TopPoints = Points(size.top);
    paper.RightPoints = Points(size.right);
    paper.BottomPoints = Points(size.bottom);
    paper.Orientation = DefaultOrientation(dest.get(), info.get());
    paper.Resolution = FallbackResolution;
    if (ipp_attribute_t* value =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), "printer-resolution")) {
        if (const int resolution = ResolutionValue(value); resolution > 0) {
            paper.Resolution = resolution;
        }
    }
    return paper;
}

Printer::Printer() = default;

Printer::~Printer() {
    if (Canvas_.isActive()) {
        EndDoc();
    }
}

bool Printer::Printing() const {
    return Canvas_.isActive() ||
           (HandOver_.valid() &&
            HandOver_.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
}

void Printer::WaitHandedOver() {
    if (HandOver_.valid()) {
        HandOver_.get();
    }
}

void Printer::BeginDoc() {
    if (Printing()) {
        throw EPrinter("Printing in progress");
    }
    if (!Printers_) {
        Printers_ = QPrinterInfo::availablePrinterNames();
    }
    // Once found, the printer is kept: a later change of the system's default
    // does not move the run's prints elsewhere.
    if (PrinterName_.isEmpty()) {
        const QString defaultName = QPrinterInfo::defaultPrinterName();
        if (defaultName.isEmpty() || !Printers_->contains(defaultName)) {
            throw EPrinter("There is no default printer currently selected");
        }
        PrinterName_ = defaultName;
    }
    // Asked again for each document, so it gets the printer's current defaults.
    Paper_ = DefaultPaper(PrinterName_.toStdString());

    auto document = std::make_unique<PageDocument>();
    if (!document->Bytes.open(QIODevice::WriteOnly)) {
        throw EPrinter("Printer selected is not valid");
    }
    // One sheet of the printer's paper, upright as it goes through the
    // printer; the printable area is placed on it by the canvas's transform.
    document->Writer.setResolution(Paper_.Resolution);
    document->Writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(Paper_.WidthPoints, Paper_.HeightPoints), QPageSize::Point,
                              QString(), QPageSize::FuzzyMatch),
                    QPageLayout::Portrait, QMarginsF()));
    if (!Canvas_.begin(&document->Writer)) {
        throw EPrinter("Printer selected is not valid");
    }
    Document_ = std::move(document);
    Canvas_.setTransform(PageToSheet(Paper_));
    // What falls outside the printable area is lost.
    Canvas_.setClipRect(QRect(0, 0, PageWidth(), PageHeight()));
}

void Printer::EndDoc() {
    if (!Canvas_.isActive()) {
        return;
    }
    Canvas_.end();
    const std::unique_ptr<PageDocument> document = std::move(Document_);
    HandOver_ = std::async(std::launch::async, HandOver, PrinterName_.section('/', 0, 0).toStdString(),
                           Paper_.Media, Paper_.Orientation == Portrait, document->Bytes.data());
}

int Printer::PageWidth() const {
    return PrintableArea(Paper_).width();
}

int Printer::PageHeight() const {
    return PrintableArea(Paper_).height();
}

} // namespace tallyvane
