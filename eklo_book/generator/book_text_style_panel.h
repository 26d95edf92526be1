#pragma once
// "0. Book Layout": the editor of a book's paragraph text styles (Body, Note, H0-H6, D0-D3,
// TOC1-TOC6) with a live preview. The profile changes only through valid form states, imports and
// resets, and reaches the database only through "Save to book", whose revision check refuses a
// save over a profile changed in another window.
#include <QVariantMap>
#include <QWidget>

#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace eklo::toolkit {
class TaggedText;
}

namespace eklo::book::generator {

struct GeneratorViewer;

class BookTextStylePanel : public QWidget {
    Q_OBJECT
public:
    BookTextStylePanel(QWidget *parent, GeneratorViewer &viewer);

    void load_fields();
    // The list's choice; refused (the selection returns) while the form is invalid.
    void select();
    // Reads the form into a validated copy of the profile; false with the reason in the status line.
    bool collect();
    void changed();
    void render();
    void color();
    void save();
    void reload();
    void reset();
    void export_profile();
    void import_profile();
    void batch_diagram_styles();

    QVariantMap profile;
    QString current = QStringLiteral("Body");
    bool loading = false;
    QCheckBox *inline_links = nullptr;
    // family, size, color, align, before, after, indent: the entries and choices of the form.
    std::map<QString, QWidget *> values;
    QCheckBox *bold = nullptr;
    QCheckBox *italic = nullptr;
    QCheckBox *underline = nullptr;
    QListWidget *list = nullptr;
    toolkit::TaggedText *preview = nullptr;
    QLabel *status = nullptr;

private:
    QString field(const QString &key) const;
    void set_field(const QString &key, const QString &text);
    void show_failure(const std::exception &e);
    GeneratorViewer &viewer_;
};

} // namespace eklo::book::generator
