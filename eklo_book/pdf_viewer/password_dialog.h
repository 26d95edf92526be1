#pragma once
// "Set PDF Password": a password-protected copy (AES-256) of one PDF with the chosen permissions.
// The source is opened only while a copy is made and never changed; passwords live in the entries
// alone and reach the clipboard only through "Suggest" and "Copy".
#include "eklo_book/pdf_viewer/pdf_protection.h"
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/toolkit/top_window.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace eklo::toolkit {
class ActivityBar;
}

namespace eklo::book::pdf_viewer {

class OutputFileFrame;

class PasswordDialog : public toolkit::TopWindow, public _PDFWindowMixin {
    Q_OBJECT
public:
    PasswordDialog(QWidget *parent, const QString &path);
    ~PasswordDialog() override;

    // Where "Suggest" draws from (tests replace it).
    RandomBytes random = system_random_bytes;

    QLineEdit *open_password = nullptr;
    QLineEdit *confirm_password = nullptr;
    QLineEdit *owner_password = nullptr;
    QCheckBox *allow_print = nullptr, *allow_copy = nullptr, *allow_annotate = nullptr;
    OutputFileFrame *output = nullptr;
    QWidget *progress = nullptr;
    toolkit::ActivityBar *activity = nullptr;
    QPushButton *suggest_button = nullptr, *copy_button = nullptr;
    QPushButton *set_button = nullptr, *close_button = nullptr;

private:
    void _build();
    void _suggest_password();
    void _copy_password();
    void _set_password();
    int _build_permissions() const;
    void progress_text(const QString &text);
    QString source_path_;
};

} // namespace eklo::book::pdf_viewer
