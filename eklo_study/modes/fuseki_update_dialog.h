#pragma once
// The dialogs that start fuseki maintenance runs: the update-tree dialog (a range of ids or all
// games, optionally only those not in the tree, with the base's figures read on a worker) and the
// dialog of the next N games.
#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace eklo::study {

class FusekiUpdateTreeDialog : public QDialog {
    Q_OBJECT

public:
    explicit FusekiUpdateTreeDialog(QWidget *parent);

    QString mode() const; // "range" or "all"
    QLabel *stats_label = nullptr;
    QLineEdit *from_entry = nullptr;
    QLineEdit *count_entry = nullptr;
    QCheckBox *only_missing = nullptr;
    QButtonGroup *modes = nullptr;
    std::function<void()> on_start;
};

class FusekiImportNDialog : public QDialog {
    Q_OBJECT

public:
    explicit FusekiImportNDialog(QWidget *parent);

    QLineEdit *start_entry = nullptr;
    QLineEdit *count_entry = nullptr;
};

// "Total games (approx): …\nIn Fuseki tree: …\nNot in tree: …" of a base, read on the caller's thread.
QString fuseki_update_stats_text(const QVariantMap &conn_params, const QString &table_prefix);

} // namespace eklo::study
