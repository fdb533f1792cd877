#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyvane {

// Every failure of the log store is one of these; they are caught once, where
// the error box or standard error shows them.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// The text the error box shows for a message: a "." is added when the message
// is not empty and its last byte sorts after ".".
std::string ErrorBoxText(std::string_view message);

} // namespace tallyvane
