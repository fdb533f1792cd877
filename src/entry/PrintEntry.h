// SPDX-License-Identifier: MIT
#ifndef TALLYVANE_PRINT_ENTRY_H
#define TALLYVANE_PRINT_ENTRY_H

/*
 * The door between the window module and its printing module. Printing needs
 * the printing system's libraries, which would otherwise be loaded at every
 * window start; the window loads the printing module with dlopen when a print
 * is first confirmed, from the folder it was itself loaded from, and looks up
 * TALLYVANE_PRINT_ENTRY. As at the window's own door only C types pass: the
 * log's page is read through a callback, errors come back as text. A change
 * to the functions gets a new name (V2, ...).
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALLYVANE_PRINT_MODULE "libtallyvane-print.so"
#define TALLYVANE_PRINT_ENTRY "TallyvanePrintV1"

/* What the printed page shows, read while the page is drawn. */
typedef struct TallyvanePrintedLog {
    /* The entries read at start-up, as the page counts them. */
    int32_t lineCount;
    /* The entries that can be read through entryAt: 0 to entryCount - 1. */
    size_t entryCount;
    const void* entries;
    /* Entry `index` as code-page bytes without its line end; the bytes stay
       valid until the page is drawn. Only the entries that fit on the page
       are asked for. */
    const char* (*entryAt)(const void* entries, size_t index, size_t* size);
    /* Today's date as the page shows it, code-page bytes. */
    const char* dateText;
    size_t dateTextSize;
    int codePage;
} TallyvanePrintedLog;

/* The run's printer object. */
typedef struct TallyvanePrinter TallyvanePrinter;

typedef struct TallyvanePrintFunctions {
    /* A printer object; it touches no printer until the first page. Null
       when there is no memory for it. */
    TallyvanePrinter* (*create)(void);
    /* Starts a document on the printer, draws the log's page on it and hands
       the job to the printing system, which goes on after the call returns.
       0 when the document was started; otherwise 1, with the error's message
       in `message` (ended by a NUL, cut to messageSize). */
    int (*printPage)(TallyvanePrinter* printer, const TallyvanePrintedLog* log, char* message,
                     size_t messageSize);
    /* Ends a document still open, so that what was drawn is printed, waits
       for the hand-off of the last job, and frees the printer. */
    void (*destroy)(TallyvanePrinter* printer);
} TallyvanePrintFunctions;

/* The module's functions; the one symbol it exports. */
const TallyvanePrintFunctions* TallyvanePrintV1(void);

typedef const TallyvanePrintFunctions* (*TallyvanePrintEntryFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
