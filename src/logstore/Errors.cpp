// SPDX-License-Identifier: MIT
#include "Errors.h"

#include "ProgramInfo.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace tallyvane {

// Turns failures into the words a user reads. An EInOutError chooses its message from the errno
// when it is built, and MessageOf later gets the text of whatever exception was caught.
// ErrorBoxText adds the closing full stop, and StandardErrorLine puts the program's name before
// that text and a line end after it.
EInOutError::EInOutError(int errorCode) : Exception(MessageFor(errorCode)), ErrorCode_(errorCode) {}

std::string EInOutError::MessageFor(int errorCode) {
    switch (errorCode) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(errorCode);
    }
}

std::string MessageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    // The library's own texts name types ("std::bad_alloc"), which say
    // nothing to a user; a size beyond any allocation is the same failure.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
        dynamic_cast<const std::length_error*>(&error) != nullptr)
        return "Out of memory";
    return error.what();
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // The unsigned comparison puts bytes from 0x80 up above ".". A final "?" (0x3F) gets a stop,
    // while "!" (0x21) and "." do not.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string StandardErrorLine(std::string_view message) {
    std::string line(ProgName);
    line.append(": ").append(ErrorBoxText(message)).append("\n");
    return line;
}

} // namespace tallyvane
