// SPDX-License-Identifier: MIT
#include "ErrorBox.h"

#include "Errors.h"
#include "ProgramInfo.h"
#include "ShownText.h"

#include <QMessageBox>
#include <QString>

namespace tallyvane {

void ShowErrorBox(QWidget* parent, std::string_view message, int codePage) {
    // Messages carry the log's bytes (a count line's text), so they are code-page text.
    const QString text = ShownText(ErrorBoxText(message), codePage);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ProgName), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

} // namespace tallyvane
