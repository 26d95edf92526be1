#pragma once
// The book's typography per style (font family, size, bold, line spacing, text colour) over the
// layout's styles; "Use Styles" checks every row and hands back the complete style map.
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace eklo::book::layouts {

extern const QStringList FONT_FAMILIES;
extern const QStringList DEFAULT_STYLE_NAMES;

// The default names, then the base's other names, then the overrides' other names, each once.
// Names keep the order they are given in (base and overrides as ordered name lists).
QStringList book_style_names(const QStringList &base_names, const QStringList &override_names);
// A style's five fields: the base's overlaid by the override's, defaults for the rest.
QJsonObject book_style_fields(const QString &name, const QJsonObject &base, const QJsonObject &override_style);
// The row checked and in its stored form; throws core::ValueError with the row's message.
QJsonObject checked_book_style(const QString &name, const QString &family, const QString &size, bool bold,
                               const QString &spacing, const QString &color);

class BookStyleEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    using AcceptStyles = std::function<void(const QJsonObject &styles)>;
    struct Row {
        QString name;
        QComboBox *family;
        QDoubleSpinBox *size;
        QCheckBox *bold;
        QDoubleSpinBox *spacing;
        QLineEdit *color;
        QPushButton *choose;
    };
    // Base styles and overrides as style name -> fields, in the order the layout and book keep them.
    BookStyleEditor(QWidget *parent, std::vector<std::pair<QString, QJsonObject>> base,
                    std::vector<std::pair<QString, QJsonObject>> overrides, AcceptStyles on_accept);

    const std::vector<Row> &rows() const { return rows_; }
    const Row &row(const QString &name) const;
    QPushButton *use_button() const { return use_; }
    QPushButton *cancel_button() const { return cancel_; }

    void choose_color(const QString &name);
    void use_styles();

private:
    AcceptStyles on_accept_;
    std::vector<Row> rows_;
    QPushButton *use_;
    QPushButton *cancel_;
};

// Opens the editor modally (input grabbed) and returns it.
BookStyleEditor *show_book_style_editor(QWidget *parent, const std::vector<std::pair<QString, QJsonObject>> &base,
                                        const std::vector<std::pair<QString, QJsonObject>> &overrides,
                                        BookStyleEditor::AcceptStyles on_accept);

} // namespace eklo::book::layouts
