#pragma once
// The translator window of the scanned Japanese book: page by page over the work files of its
// inventory and OCR review, the scan of the selected slot beside the raw OCR, the corrected
// Japanese and the English and Ukrainian drafts. Recognising and translating run in the background,
// one task at a time; nothing is written to the book database.
#include "eklo_book/book_workflows/book31_translation.h"
#include "eklo_core/ordered_json.h"

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace eklo::book::translator {

class TranslatorHost;

// The folders the window works in and the runs it starts; tests swap the runs for small ones.
struct Book31Setup {
    QString source, pilot_dir, work_dir;
    // The inventory's pilot run of one page with OCR and with force.
    std::function<void(const QString &source, const QString &pilot_dir, int page)> pilot_page;
    workflows::Book31RunOptions drafts; // its agent and thesaurus; the window sets the rest
};

// The setup of the scanned book's window when the host's book is the one the setting
// "book31_book_id" names (31 unless set) and its source folder is set (the setting "book31_source",
// else the environment's EKLO_BOOK31_SOURCE); otherwise none, and the ordinary translator opens.
// Its pilot and work folders are "output/book31_pilot" and "output/book31_translation" in the
// per-user data folder.
std::optional<Book31Setup> book31_setup(const TranslatorHost &host);

class Book31TranslatorDialog : public QDialog {
public:
    Book31TranslatorDialog(TranslatorHost &viewer, Book31Setup setup);
    ~Book31TranslatorDialog() override;

    TranslatorHost &viewer;
    const QString source, pilot_dir, work_dir;
    int page = 1;
    std::optional<core::OrderedJson> review;
    QMap<QString, core::OrderedJson> drafts; // "en", "uk": the loaded drafts
    std::optional<int> selected;
    QImage photo;
    bool busy = false;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    friend class Book31TranslatorDialogPeer;
    struct Events;

    void _open_page();
    void _load_page(int number);
    void _select();
    void _collect_current();
    void _show_scan();
    void _save();
    void _recognize();
    void _translate();
    void _background(std::function<void()> task, std::function<void()> done);
    void _poll_events();
    void _status(const QString &text);
    void guarded_load(int number);
    core::OrderedJson *_unit(const QString &language, const QString &id);

    Book31Setup setup_;
    std::shared_ptr<Events> events_;
    std::thread worker_;
    std::optional<int> shown_; // the slot whose contents are in the editors

    QLineEdit *page_entry_ = nullptr;
    QLabel *status_ = nullptr, *scan_ = nullptr;
    QListWidget *slots_ = nullptr;
    QCheckBox *reviewed_ = nullptr, *omit_ = nullptr, *en_checked_ = nullptr, *uk_checked_ = nullptr;
    QPlainTextEdit *raw_ = nullptr, *japanese_ = nullptr, *english_ = nullptr, *ukrainian_ = nullptr;
    QPushButton *open_ = nullptr, *recognize_ = nullptr, *save_ = nullptr, *translate_ = nullptr;
};

} // namespace eklo::book::translator
