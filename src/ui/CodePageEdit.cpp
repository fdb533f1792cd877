// SPDX-License-Identifier: MIT
#include "CodePageEdit.h"

#include "CodePage.h"
#include "Errors.h"
#include "ShownText.h"

#include <limits>

namespace tallyvane {

CodePageValidator::CodePageValidator(int codePage, QObject* parent)
    : QValidator(parent), CodePage_(codePage) {}

QValidator::State CodePageValidator::validate(QString& input, int&) const {
    return EncodeCodePage(input.toStdString(), CodePage_) ? Acceptable : Invalid;
}

CodePageEdit::CodePageEdit(const QString& initialText, int codePage, QWidget* parent)
    : QLineEdit(parent), CodePage_(codePage) {
    // A line edit cuts its text at 32767 characters unless told otherwise; the
    // settings have no limit of their own, and a cut one would be written back.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new CodePageValidator(codePage, this));
    SetBytes(initialText.toStdString());
}

void CodePageEdit::SetBytes(const std::string& bytes) {
    Bytes_ = bytes;
    Shown_ = ShownText(bytes, CodePage_);
    setText(Shown_);
}

std::string CodePageEdit::Bytes() const {
    const QString current = text();
    if (current == Shown_)
        return Bytes_;
    // The validator lets in only what the code page holds; setText does not ask it.
    std::optional<std::string> bytes = EncodeCodePage(current.toStdString(), CodePage_);
    if (!bytes)
        throw Exception("The text \"" + current.toStdString() + "\" has characters code page " +
                        std::to_string(CodePage_) + " cannot hold");
    return std::move(*bytes);
}

} // namespace tallyvane
