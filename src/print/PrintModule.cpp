// SPDX-License-Identifier: MIT
// The printing module's entry, the one symbol it exports: the run's printer
// object behind C functions. No exception leaves them.

#include "PrintEntry.h"

#include "Errors.h"
#include "PrintedPage.h"
#include "Printer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

// Gives a C caller a table of functions to create a printer, print a log on it and destroy it. The
// caller passes the pointer from Create back to the other two. PrintPage adapts the C log to a
// PrintedLog and turns exceptions into a return code and message.
struct TallyvanePrinter {
    tallyvane::Printer Device;
};

namespace {

void CopyMessage(std::string_view text, char* message, size_t messageSize) {
    if (message == nullptr || messageSize == 0)
        return;
    // One byte is kept for the terminator: a 10-byte buffer takes at most 9 bytes of text.
    const std::size_t length = std::min(text.size(), messageSize - 1);
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

TallyvanePrinter* Create() {
    return new (std::nothrow) TallyvanePrinter;
}

int PrintPage(TallyvanePrinter* printer, const TallyvanePrintedLog* log, char* message,
              size_t messageSize) {
    try {
        tallyvane::PrintedLog page;
        page.LineCount = log->lineCount;
        page.EntryCount = log->entryCount;
        // Entries are fetched while the page is drawn, so `log` and its entries must stay valid
        // until PrintPage returns. A null from `entryAt` prints as an empty entry.
        page.Entry = [log](std::size_t index) {
            std::size_t size = 0;
            const char* bytes = log->entryAt(log->entries, index, &size);
            return bytes == nullptr ? std::string_view() : std::string_view(bytes, size);
        };
        page.DateText = std::string_view(log->dateText, log->dateTextSize);
        page.CodePage = log->codePage;
        tallyvane::PrintLogPage(printer->Device, page);
        return 0;
    } catch (const std::exception& error) {
        CopyMessage(tallyvane::MessageOf(error), message, messageSize);
    } catch (...) {
        CopyMessage("Unknown error", message, messageSize);
    }
    return 1;
}

void Destroy(TallyvanePrinter* printer) {
    delete printer; // NOLINT(cppcoreguidelines-owning-memory): the C side owns it
}

constexpr TallyvanePrintFunctions Functions{Create, PrintPage, Destroy};

} // namespace

extern "C" __attribute__((visibility("default"))) const TallyvanePrintFunctions*
TallyvanePrintV1(void) {
    // The table is static, so the caller must not free it.
    return &Functions;
}
