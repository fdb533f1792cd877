// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tallyvane {

// Every failure of the log store is one of these; they are caught once, where
// the error box or standard error shows them. The message may hold any byte,
// a NUL of a count line too, so it is kept whole beside what().
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message_(std::move(message)) {}
    const char* what() const noexcept override { return Message_.c_str(); }
    const std::string& Message() const noexcept { return Message_; }

private:
    std::string Message_;
};

// A failed file step. Carries the errno of the step.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const noexcept { return ErrorCode_; }

    // ENOENT "File not found", EACCES "File access denied", ... "I/O error %d".
    static std::string MessageFor(int errorCode);

private:
    int ErrorCode_;
};

// A count line that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A document could not be started on the default printer (the window's
// printing raises it; it is here with the other errors the error box shows).
class EPrinter : public Exception {
public:
    using Exception::Exception;
};

// The whole message of any error; "Out of memory" where memory ran out.
std::string MessageOf(const std::exception& error);

// The text the error box shows for a message: a "." is added when the message
// is not empty and its last byte sorts after ".".
std::string ErrorBoxText(std::string_view message);

// The line standard error gets where no error box can be shown:
// "Tallyvane: " and the error box's text.
std::string StandardErrorLine(std::string_view message);

// What standard error gets for a window that cannot be shown.
inline constexpr std::string_view NoDisplayMessage = "No display to show the window on";

} // namespace tallyvane
