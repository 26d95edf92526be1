// The proofreading window's redraw of a 60-line page whose every line has a proposal, as a click
// on a line runs it.
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book::translator;

namespace {

// The least a dialog needs to run: a real text widget, fixed answers for page and book, and empty
// ones for the PDF, the colours and the page texts. Saving does nothing, so the bench writes no
// page.
class PageHost : public ProofreadHost {
public:
    // Held by value, so the pointer from editor() is valid only while the host lives.
    QPlainTextEdit widget;
    QPlainTextEdit *editor() override { return &widget; }
    QString language() override { return QStringLiteral("uk"); }
    std::optional<int> page() override { return 1; }
    std::optional<qint64> book_id() override { return 1; }
    void save(int, bool) override {}
    std::optional<int> page_count() override { return 1; }
    QString pdf_path() override { return {}; }
    QStringList pdf_passwords() override { return {}; }
    std::optional<QString> first_colour(const QString &, const QString &, std::optional<int>) override {
        return std::nullopt;
    }
    QMap<int, QString> page_texts(int, int, const QString &) override { return {}; }
    bool edit_page() const override { return false; }
    void add_ocr_rule(QWidget *, const QString &, const QString &) override {}
    QString add_terminology_word(const QString &word, const QString &) override { return word; }
};

void BM_RedrawSixtyChangedLines(benchmark::State &state) {
    QTemporaryDir dir;
    eklo::book::BookEditorSettings settings(QDir(dir.path()).filePath(QStringLiteral("book_editor_config.json")));
    auto host = std::make_shared<PageHost>();
    QStringList lines;
    ProofreadResult result;
    for (int i = 1; i <= 60; ++i) {
        const QString line = QStringLiteral("Рядок %1: чорні грають тут, а білі відповідають на хід.").arg(i);
        lines << line;
        // Lines are numbered from 1, and the word replaced occurs in each of them, so all 60
        // really differ.
        result.changes.append({i, line, QString(line).replace(QStringLiteral("грають"), QStringLiteral("грали"))});
    }
    host->widget.setPlainText(lines.join(u'\n'));
    // Stored before the window is built, for the same page 1 and language "uk" that the host
    // reports, and with exactly the text placed in the widget.
    BatchStore(QDir(dir.path()).filePath(QStringLiteral("proofread_sessions")), 1)
        .put(1, QStringLiteral("uk"), QStringLiteral("Proofread"), lines.join(u'\n'), result);
    auto *window = new ProofreadDialog(nullptr, host, &settings);
    // Only the click is timed; filling the store and building the window stay outside the loop.
    for (auto _ : state) window->click_line(30);
    window->close_button->click();
}
BENCHMARK(BM_RedrawSixtyChangedLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must precede the application object, which picks its platform plugin on construction; with
    // "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to exist before the benchmark runs, as Qt allows no widget without it.
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
