// SPDX-License-Identifier: MIT
#include "PrintedLog.h"

#include "PrintEntry.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <array>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace tallyvane {

namespace {

// Keeps OK before Cancel whatever button order the desktop prefers.
class OkFirstStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // QDialogButtonBox asks its style for this hint when it orders its buttons; every other
        // hint goes on to the base style.
        if (hint == SH_DialogButtonLayout) {
            return QDialogButtonBox::WinLayout;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Centred on the screen rather than on the window.
class ConfirmBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // The base handler runs first because QMessageBox settles its size there, and the centring
        // needs the final rect. On an available area of 1920x1040 at the origin, a 300x120 box
        // moves to (959 - 149, 519 - 59) = (810, 460).
        QMessageBox::showEvent(event);
        if (const QScreen* shown = screen()) {
            move(shown->availableGeometry().center() - rect().center());
        }
    }
};

// Callback for the printing module, which sees the entries only as an untyped pointer. The cast
// holds because Print passes &state.Entries along with it. The length goes out separately, as a
// string_view need not end in a zero byte.
const char* EntryAt(const void* entries, std::size_t index, std::size_t* size) {
    const std::string_view entry = (*static_cast<const LogEntries*>(entries))[index];
    *size = entry.size();
    return entry.data();
}

// The module stays loaded once opened: the Qt and CUPS state it sets up lives
// as long as the process.
const TallyvanePrintFunctions* LoadPrintModule(const std::string& path) {
    // RTLD_NOW resolves every function when the module loads, so a missing one fails here and not
    // in the middle of a print.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        throw EPrinter("The printing module " TALLYVANE_PRINT_MODULE " cannot be loaded");
    auto entry =
        reinterpret_cast<TallyvanePrintEntryFunction>(::dlsym(module, TALLYVANE_PRINT_ENTRY));
    const TallyvanePrintFunctions* functions = entry ? entry() : nullptr;
    if (functions == nullptr)
        throw EPrinter("The printing module " TALLYVANE_PRINT_MODULE " cannot be loaded");
    return functions;
}

} // namespace

std::string PrintModuleBesideWindow() {
    Dl_info info{};
    std::string folder = ".";
    // Looks up the file that holds this very function. A path such as "/opt/app/x.so" gives the
    // folder "/opt/app"; without a path, or without a slash in it, the folder stays ".".
    if (::dladdr(reinterpret_cast<const void*>(&PrintModuleBesideWindow), &info) != 0 &&
        info.dli_fname != nullptr) {
        const std::string_view path = info.dli_fname;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos)
            folder = std::string(path.substr(0, slash));
    }
    return folder + "/" + TALLYVANE_PRINT_MODULE;
}

bool ConfirmPrint(QWidget* parent) {
    // Declared before the box so that it outlives it: setStyle takes no ownership.
    OkFirstStyle buttonStyle;
    ConfirmBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                   QStringLiteral("Really print?"), QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        buttons->setStyle(&buttonStyle);
    }
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the box counts as Cancel, so the comparison below is then false.
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

LogPrinter::LogPrinter(std::string modulePath)
    : ModulePath_(modulePath.empty() ? PrintModuleBesideWindow() : std::move(modulePath)) {}

void LogPrinter::Print(QWidget* parent, const LogState& state, const std::string& dateText,
                       int codePage) {
    if (!ConfirmPrint(parent)) {
        return;
    }
    if (Functions_ == nullptr) {
        // Assigned only when the load succeeds; after an exception the pointer is still null and
        // the next confirmed print tries again.
        Functions_ = LoadPrintModule(ModulePath_);
    }
    if (!Printer_) {
        Printer_ = std::unique_ptr<TallyvanePrinter, PrinterRelease>(
            Functions_->create(), PrinterRelease{Functions_->destroy});
        if (!Printer_)
            throw std::bad_alloc();
    }
    // Only borrows the entries and the date text, so both must stay unchanged until printPage
    // returns.
    const TallyvanePrintedLog log{state.LineCount, state.Entries.Size(), &state.Entries, EntryAt,
                                  dateText.data(), dateText.size(),      codePage};
    // Zeroed, so the text is an empty string if the module reports a failure without writing a
    // message.
    std::array<char, 512> message{};
    if (Functions_->printPage(Printer_.get(), &log, message.data(), message.size()) != 0) {
        throw EPrinter(message.data());
    }
}

} // namespace tallyvane
