#pragma once
// The definitions window of one card: the English, Ukrainian and Russian definition versions,
// edited into new versions ("Use changes"), with the source page or a linked diagram of an imported
// version opened through the caller.
#include "eklo_book/thesaurus/thesaurus_definitions.h"

#include <QComboBox>
#include <QDialog>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <optional>

namespace eklo::book::thesaurus {

// Opens a version's source page, or one of its linked diagrams, in a new editor window; a refusal is
// shown by the opener over `parent`.
using OpenDefinitionSource =
    std::function<void(QWidget *parent, const QJsonObject &version, const std::optional<QJsonObject> &diagram)>;

class DefinitionsDialog : public QDialog {
    Q_OBJECT
public:
    DefinitionsDialog(QWidget *parent, const QJsonObject &definitions, bool readonly = false,
                      OpenDefinitionSource open_source = {});

    // The edited definitions after "Use changes"; nothing when cancelled or read-only.
    std::optional<QJsonObject> result;
    const bool readonly;

    struct Tab {
        QComboBox *selector = nullptr;
        QPlainTextEdit *text = nullptr;
        QComboBox *status = nullptr;
        QPlainTextEdit *history = nullptr;
        QComboBox *diagrams = nullptr;
        QPushButton *open_page = nullptr, *open_diagram = nullptr;
    };
    QTabWidget *tabs = nullptr;
    QMap<QString, Tab> fields; // by language code
    // The version and linked-diagram choice lists of each tab, as in `fields`.
    QMap<QString, QComboBox *> selectors, diagram_selectors;
    QPushButton *use_button = nullptr, *close_button = nullptr;

    void use_changes();
    void open_source(const QString &language, bool diagram);

private:
    void switch_version(const QString &language, int index);
    void show_version(const QString &language, const DefinitionsEdit::Shown &shown);
    void fill_diagrams(const QString &language);
    void capture(const QString &language);

    DefinitionsEdit edit_;
    OpenDefinitionSource open_source_;
};

} // namespace eklo::book::thesaurus
