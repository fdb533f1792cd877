#include "ErrorBox.h"

#include "CodePage.h"
#include "Errors.h"
#include "ProgramInfo.h"

#include <QMessageBox>
#include <QString>

namespace tallyvane {

void ShowErrorBox(QWidget* parent, std::string_view message, int codePage) {
    // Messages carry the log's bytes (a count line's text), so they are code-page text.
    const std::string text = DecodeCodePage(ErrorBoxText(message), codePage);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ProgName),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

} // namespace tallyvane
