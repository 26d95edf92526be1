#pragma once
// Turning a book PDF into an A4 print file: the detected format and its fixed print layout, the
// crop-mark choice and the output path; the imposition runs on a worker thread and the finished
// file goes to the opener's callback with its parameters.
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <functional>
#include <optional>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::book::problem_book {

class CreateBookletDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    using Created = std::function<void(const QString &path, const QJsonObject &parameters)>;
    // core::RuntimeError when the source cannot be opened.
    CreateBookletDialog(QWidget *parent, const QString &source_path, Created on_created = {});
    ~CreateBookletDialog() override;

    const std::optional<QString> &format() const { return format_; }
    QString default_output_path() const;
    QJsonObject parameters() const;
    bool running() const { return running_; }

    QLabel *description() const { return description_; }
    QLabel *status() const { return status_; }
    QCheckBox *crop_marks() const { return crop_marks_; }
    QLineEdit *output_field() const { return output_; }
    QPushButton *create_button() const { return create_; }
    QPushButton *cancel_button() const { return cancel_; }

    void browse();
    void create();
    void cancel();
    // Waits for the worker of a run and handles its result (tests and closing).
    void wait_for_run();

private:
    void finished(const QString &path, const QString &error, const QJsonObject &parameters);

    QString source_;
    std::optional<QString> format_;
    Created on_created_;
    bool running_ = false;
    std::thread worker_;
    QLabel *description_;
    QLabel *status_;
    QCheckBox *crop_marks_;
    QLineEdit *output_;
    QPushButton *create_;
    QPushButton *cancel_;
};

// Builds the dialog for the PDF, shows it modally (input grabbed) and returns it.
CreateBookletDialog *show_create_booklet_dialog(QWidget *parent, const QString &source_path,
                                                CreateBookletDialog::Created on_created = {});

} // namespace eklo::book::problem_book
