// SPDX-License-Identifier: MIT
#include "Printer.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <cmath>

namespace tallyvane {

namespace {

constexpr int FallbackResolution = 300;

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

} // namespace

int DefaultResolution(const std::string& printerName) {
    // Qt names a CUPS instance "queue/instance".
    const std::size_t slash = printerName.find('/');
    const std::string queue = printerName.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : printerName.substr(slash + 1);
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(),
                                         instance.empty() ? nullptr : instance.c_str());
    if (dest == nullptr) {
        return FallbackResolution;
    }
    int resolution = 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* value =
                cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
            resolution = ResolutionValue(value);
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return resolution > 0 ? resolution : FallbackResolution;
}

Printer::Printer() = default;

Printer::~Printer() {
    if (Printing()) {
        EndDoc();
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
    // A fresh device per document picks up the printer's current defaults.
    const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterName_);
    if (info.isNull()) {
        throw EPrinter("Printer selected is not valid");
    }
    Device_ = std::make_unique<QPrinter>(info);
    if (!Device_->isValid()) {
        throw EPrinter("Printer selected is not valid");
    }
    // QPrinter::HighResolution would mean 1200 dpi whatever the printer is.
    Resolution_ = DefaultResolution(PrinterName_.toStdString());
    Device_->setResolution(Resolution_);
    if (!Canvas_.begin(Device_.get())) {
        throw EPrinter("Printer selected is not valid");
    }
}

void Printer::EndDoc() {
    Canvas_.end();
}

int Printer::PageWidth() const {
    return Device_ ? Device_->width() : 0;
}

} // namespace tallyvane
