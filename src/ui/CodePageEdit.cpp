// SPDX-License-Identifier: MIT
#include "CodePageEdit.h"

#include "CodePage.h"
#include "Errors.h"
#include "LogFormat.h"
#include "ShownText.h"

#include <limits>

namespace tallyvane {

CodePageValidator::CodePageValidator(int codePage, QObject* parent)
    : QValidator(parent), CodePage_(codePage) {}

QValidator::State CodePageValidator::validate(QString& input, int&) const {
    const std::optional<std::string> bytes = EncodeCodePage(input.toStdString(), CodePage_);
    return bytes && ReadsBackAsSettingsField(*bytes) ? Acceptable : Invalid;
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
    // The validator lets in only what can be written; setText does not ask it.
    const std::string utf8 = current.toStdString();
    std::optional<std::string> bytes = EncodeEditedText(Bytes_, utf8, CodePage_);
    if (bytes && ReadsBackAsSettingsField(*bytes))
        return std::move(*bytes);
    // Messages are code-page text; what the code page lacks shows as "?".
    throw Exception("The text \"" + ConvertToCodePage(utf8, "UTF-8", CodePage_) +
                    "\" has characters that cannot be written to the log");
}

} // namespace tallyvane
