#pragma once
// "Sources…": the problem sources of the unified database, listed, added, edited and deleted
// through the repository; `SourceItemDialog` is the modal form of one source.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QVariantMap>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace eklo::problems {

// What the item dialog gives: trimmed code and name, the kind, and base URL and language code
// (nullopt when left empty).
struct SourceFields {
    QString code, name, source_kind;
    std::optional<QString> base_url, language_code;
    bool operator==(const SourceFields &) const = default;
};

class SourceItemDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    static const QStringList KINDS;
    SourceItemDialog(QWidget *owner, const std::optional<QVariantMap> &current = std::nullopt);
    const std::optional<SourceFields> &result() const { return result_; }
    // Code and name must both be given (warning "Code and name are required."); closes with the
    // fields or stays open.
    void save();
    void cancel();

    QLineEdit *code = nullptr, *name = nullptr, *base_url = nullptr, *language = nullptr;
    QComboBox *kind = nullptr;
    QPushButton *save_button = nullptr, *cancel_button = nullptr;

private:
    std::optional<SourceFields> result_;
};

class SourcesEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    SourcesEditor(QWidget *owner, UnifiedProblemsRepository &repository);
    void refresh();
    void add();
    void edit();
    void remove();
    // Opens the item dialog; the test replaces it to answer without a modal wait.
    void set_ask(std::function<std::optional<SourceFields>(SourceItemDialog *)> ask) { ask_ = std::move(ask); }

    toolkit::TreeTable *table = nullptr;
    QPushButton *add_button = nullptr, *edit_button = nullptr, *delete_button = nullptr, *refresh_button = nullptr;

private:
    // A failed write leaves nothing open: rolled back, shown under `title`, and the list read again.
    void write(const QString &title, const QString &prefix, const std::function<void()> &fn);

    UnifiedProblemsRepository &repo_;
    QList<QVariantMap> rows_;
    std::function<std::optional<SourceFields>(SourceItemDialog *)> ask_;
};

} // namespace eklo::problems
