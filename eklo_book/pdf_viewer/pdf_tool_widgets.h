#pragma once
// Parts the PDF tool windows share: the "Output File" frame with its save dialog, and the hidden
// progress area of a label over a bar.
#include "eklo_core/toolkit/dialogs.h"

#include <QGroupBox>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace eklo::book::pdf_viewer {

inline const toolkit::FileTypes PDF_FILE_TYPES = {{QStringLiteral("PDF files"), QStringLiteral("*.pdf")},
                                                  {QStringLiteral("All files"), QStringLiteral("*.*")}};
inline const toolkit::FileTypes TEXT_FILE_TYPES = {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                                                   {QStringLiteral("All files"), QStringLiteral("*.*")}};

// "{path without extension}{suffix}", e.g. "book_text.txt" beside "book.pdf".
QString output_beside(const QString &source, const QString &suffix);

// The frame "Output File": the entry and "Browse...", a save dialog that starts at the folder and
// name in the entry; a chosen path replaces the entry.
class OutputFileFrame : public QGroupBox {
public:
    OutputFileFrame(QWidget *parent, const QString &initial, QString dialog_title, toolkit::FileTypes types,
                    QString extension);
    QString path() const; // trimmed
    QLineEdit *entry = nullptr;
    QPushButton *browse = nullptr;

private:
    void choose();
    QString dialog_title_;
    toolkit::FileTypes types_;
    QString extension_;
};

// A label over a bar, hidden until shown.
class ProgressArea : public QWidget {
public:
    explicit ProgressArea(QWidget *parent);
    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
};

} // namespace eklo::book::pdf_viewer
