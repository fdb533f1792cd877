// SPDX-License-Identifier: MIT
#include "LogListModel.h"

#include "ShownText.h"

#include <QSize>

namespace tallyvane {

// Serves borrowed log entries to a view as flat rows, decoding an entry's bytes anew on each
// display request, so no decoded text is kept here.
LogListModel::LogListModel(int codePage, int itemHeight, QObject* parent)
    : QAbstractListModel(parent), CodePage_(codePage), ItemHeight_(itemHeight) {}

void LogListModel::SetEntries(const LogEntries* entries) {
    // The pointer changes between the reset calls, so attached views drop their old indexes and
    // ask again.
    beginResetModel();
    Entries_ = entries;
    endResetModel();
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || Entries_ == nullptr)
        return 0;
    return static_cast<int>(Entries_->Size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || Entries_ == nullptr)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole)
        return ShownText((*Entries_)[row], CodePage_);
    // Answered without decoding the entry's text.
    if (role == Qt::SizeHintRole)
        return QSize(1, ItemHeight_);
    return {};
}

} // namespace tallyvane
