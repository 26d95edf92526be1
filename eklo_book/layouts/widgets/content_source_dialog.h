#pragma once
// Editing the declarative content source of one content unit; "Apply Source" hands the new source
// mapping to the opener's callback and closes, a failure keeps the dialog open.
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace eklo::book::layouts {

class ContentSourceDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    using AcceptSource = std::function<void(const QJsonObject &source)>;
    ContentSourceDialog(QWidget *parent, QJsonObject source, AcceptSource on_accept);

    QComboBox *type_choice() const { return types_; }
    // The entry (QLineEdit) or text area (QPlainTextEdit) of a key the current form shows, else null.
    QWidget *field(const QString &key) const;
    QString field_text(const QString &key) const;
    QLabel *note() const { return note_; }
    QPushButton *apply_button() const { return apply_; }
    QPushButton *cancel_button() const { return cancel_; }

    void choose_type(const QString &type);
    void apply_source();

private:
    void build_form();

    QJsonObject source_;
    AcceptSource on_accept_;
    QComboBox *types_;
    QWidget *form_ = nullptr;
    QVBoxLayout *form_holder_;
    QLabel *note_ = nullptr;
    std::vector<std::pair<QString, QWidget *>> fields_;
    QPushButton *apply_;
    QPushButton *cancel_;
};

// Builds the dialog, shows it modally (input grabbed) and returns it.
ContentSourceDialog *show_content_source_dialog(QWidget *parent, const QJsonObject &source,
                                                ContentSourceDialog::AcceptSource on_accept);

} // namespace eklo::book::layouts
