// SPDX-License-Identifier: MIT
#pragma once

#include "LogState.h"

#include <QAbstractListModel>

namespace tallyvane {

// The entries as list items, decoded from the code page only when a view asks
// for one; the entries themselves stay the log store's bytes.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    LogListModel(int codePage, int itemHeight, QObject* parent);

    // `entries` must outlive the model or be replaced first; null shows none.
    void SetEntries(const LogEntries* entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const LogEntries* Entries_ = nullptr;
    int CodePage_;
    int ItemHeight_;
};

} // namespace tallyvane
