// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <QValidator>
#include <string>

namespace tallyvane {

// Accepts only text that the code page can hold and that reads back from the
// log as it is, so a character that could not be written whole (one the code
// page lacks, or one whose bytes hold a line end, the end-of-file byte or the
// field separator) is refused where it is typed or pasted. A paste with any
// such character is refused whole.
class CodePageValidator : public QValidator {
    Q_OBJECT
public:
    explicit CodePageValidator(int codePage, QObject* parent = nullptr);
    State validate(QString& input, int& position) const override;

private:
    int CodePage_;
};

// An editor over code-page bytes. A text the user did not change goes back as
// the very bytes it was set from, even where decoding is not one to one; in
// an edited one, so does every character before and after the edit.
class CodePageEdit : public QLineEdit {
    Q_OBJECT
public:
    CodePageEdit(const QString& initialText, int codePage, QWidget* parent);

    void SetBytes(const std::string& bytes);
    std::string Bytes() const;

private:
    int CodePage_;
    std::string Bytes_;
    QString Shown_; // what Bytes_ decoded to
};

} // namespace tallyvane
