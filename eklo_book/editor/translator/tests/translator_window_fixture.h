#pragma once
// The translator window over a fake editor window and a small book on SQLite (or a PostgreSQL
// schema), a virtual clock and scripted boxes.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::translator;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

// Runs `fn` over the next modal window named `name`, once its own event loop runs; closes any
// other modal window it finds instead.
inline void on_modal(const QString &name, std::function<void(QWidget *)> fn) {
    QTimer::singleShot(0, [name, fn] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || window->objectName() != name) {
            ADD_FAILURE() << "no modal window " << name.toStdString();
            if (window) window->close();
            return;
        }
        fn(window);
    });
}

// The editor window as the translator sees it, recording what it is asked to do.
class FakeViewer : public TranslatorHost {
public:
    qint64 book = 7;
    QString config;
    std::optional<int> pdf_index = 6; // page 7
    QList<int> shown_pages;
    QList<qint64> opened;
    QMap<QString, QString> settings;
    QWidget window_;
    qint64 book_id() const override { return book; }
    QString config_file() const override { return config; }
    std::optional<int> current_page_index() const override { return pdf_index; }
    void goto_page(int page) override {
        if (page > 7) throw eklo::core::ValueError(QStringLiteral("Page %1 is out of range (1-7)").arg(page));
        shown_pages << page;
    }
    QList<QPair<qint64, int>> page_diagrams(int page) override {
        return page == 3 || page == 7 ? QList<QPair<qint64, int>>{{721, 0}} : QList<QPair<qint64, int>>{};
    }
    void open_diagram_from_text(qint64 id, int) override { opened << id; }
    QString setting(const QString &key) const override { return settings.value(key); }
    void set_setting(const QString &key, const QString &value) override { settings[key] = value; }
    QWidget *window() override { return &window_; }
    // A translator that counts its requests, fails at request `fail_at` and pauses the run at `pause_at`.
    std::atomic<int> requests{0};
    int fail_at = 0, pause_at = 0;
    std::shared_ptr<StopEvent> pause_of;
    std::function<QString(const QString &, const QString &)> translation_client() override {
        return [this](const QString &element, const QString &) {
            const int n = ++requests;
            if (n == fail_at) throw eklo::core::RuntimeError(QStringLiteral("DeepL request failed (HTTP 500)."));
            if (n == pause_at && pause_of) pause_of->set();
            return QStringLiteral("Переклад: ") + element;
        };
    }
};

class TranslatorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        open_book(Connection::open_sqlite(path, {.create = true}), QString(), DatabaseConfig::create_sqlite(path));
    }
    void TearDown() override { eklo::toolkit::install_dialogs(nullptr); }
    // Fills the book through `c` (then closed), makes `config` the active profile and installs the
    // scripted boxes.
    void open_book(const ConnectionPtr &c, const QString &schema, const DatabaseConfig &config) {
        shelf = fx::fill_translation_shelf(c, schema, 7);
        c->close();
        fx::activate_profile(home, config);
        viewer.config = config_dir.filePath("book_editor_config.json");
        eklo::toolkit::install_dialogs(&dialogs);
    }
    QStringList rows(TranslatorDialog &w) {
        QStringList out;
        for (int i = 0; i < w.tree->topLevelItemCount(); ++i)
            out << w.tree->topLevelItem(i)->text(0) + " " + w.tree->topLevelItem(i)->text(1);
        return out;
    }
    void type_at_end(TranslatorDialog &w, const QString &text) {
        w.translation->insert(QStringLiteral("end-1c"), text);
        clock.advance(0);
    }

    fx::TemporaryDataHome home;
    QTemporaryDir config_dir;
    fx::TranslationShelf shelf;
    FakeViewer viewer;
    ScriptedDialogs dialogs;
    VirtualScheduler clock;
};

// The same window over a book in a PostgreSQL schema of its own; skipped without a test server.
class TranslatorWindowPg : public TranslatorWindow {
protected:
    void SetUp() override {
        if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
        open_book(schema.connect(), schema.schema(), schema.config());
    }

    fx::PgTestSchema schema;
};

} // namespace eklo::book::testing
