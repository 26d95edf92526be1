#pragma once
// A small Chinese book on a SQLite shelf, and an agent that "translates" by structure alone, for
// the pipeline's and the automatic job's tests.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/translator/translator_providers.h"

#include <QJsonObject>
#include <atomic>

namespace eklo::book::testing {

// Book `book_id`: page 1 a contents page (entry 11 names its section), 2 a raw diagram page, 3 a
// page the agent cannot translate ("坏"), 4 without Chinese, 5 a diagram page with an English text.
void fill_chinese_shelf(const ConnectionPtr &connection, qint64 book_id);
QString chinese_page_text(int page);

// Every Chinese character becomes "x" in English and "ж" in Ukrainian, so the structure passes the
// checks; a page holding "坏" gets an empty English text. Requests are counted across agents.
class MirrorAgent : public translator::EditorAgent {
public:
    explicit MirrorAgent(std::atomic<int> *requests = nullptr) : requests_(requests) { model = "mirror"; }
    QString call(const QString &instruction, const QString &data_json, const QString &image = {}) override;
    static QString mirrored(const QString &cn, QChar with);

private:
    std::atomic<int> *requests_;
};

} // namespace eklo::book::testing
