/*
 * Each ask method first logs the question in shown, then pops the front of the queue for its
 * answer type, so a test fills the queues in the order the code under test will ask. Both number
 * questions draw on the same integers queue, which makes their relative order matter too. Redraws
 * and tree builds are only counted, and comment keeps the last text shown.
 */
#pragma once
// A host for the window-free editor tests: answers come from queues, every notice, warning and
// error is recorded, and an unexpected question fails the test.
#include "eklo_problems/input_problems/editor_host.h"

#include <gtest/gtest.h>

#include <deque>

namespace eklo::problems::input::testing {

struct Shown {
    QString kind;
    QString title;
    QString text;
};

class ScriptedHost : public EditorHost {
public:
    std::deque<bool> yes_no;
    // A queued nullopt is an answer in itself and is returned without a failure; only an empty
    // queue counts as an unexpected question. The same holds for strings and integers.
    std::deque<std::optional<bool>> yes_no_cancel;
    std::deque<std::optional<QString>> strings;
    std::deque<std::optional<int>> integers;
    std::deque<QString> save_paths;
    std::vector<Shown> shown;
    int redraws = 0;
    int tree_builds = 0;
    QString comment;

    ~ScriptedHost() override {
        // Runs when the host goes out of scope, so an answer that was queued but never asked for
        // fails the test too. save_paths takes no part in this check.
        EXPECT_TRUE(yes_no.empty() && yes_no_cancel.empty() && strings.empty() && integers.empty())
            << "answers left unused";
    }

    bool ask_yes_no(const QString &title, const QString &text) override {
        shown.push_back({"yes_no", title, text});
        if (yes_no.empty()) {
            // Records a failure without stopping the test, so the caller carries on with false.
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool a = yes_no.front();
        yes_no.pop_front();
        return a;
    }
    std::optional<bool> ask_yes_no_cancel(const QString &title, const QString &text) override {
        shown.push_back({"yes_no_cancel", title, text});
        if (yes_no_cancel.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return std::nullopt;
        }
        const auto a = yes_no_cancel.front();
        yes_no_cancel.pop_front();
        return a;
    }
    std::optional<QString> ask_string(const QString &title, const QString &prompt, const QString &initial) override {
        // The initial value is logged after a bar: prompt "Name" with initial "A" gives the text
        // "Name|A".
        shown.push_back({"string", title, prompt + "|" + initial});
        if (strings.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << prompt.toStdString();
            return std::nullopt;
        }
        const auto a = strings.front();
        strings.pop_front();
        return a;
    }
    // The two unnamed bounds are neither checked nor logged; a queued number outside them is
    // returned as it is.
    std::optional<int> ask_integer(const QString &title, const QString &prompt, int initial, int, int) override {
        shown.push_back({"integer", title, prompt + "|" + QString::number(initial)});
        if (integers.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << prompt.toStdString();
            return std::nullopt;
        }
        const auto a = integers.front();
        integers.pop_front();
        return a;
    }
    std::optional<int> ask_continuation_number(int next) override {
        shown.push_back({"continuation", "", QString::number(next)});
        // Unlike ask_integer, an empty queue here gives nullopt without a failure.
        if (integers.empty()) return std::nullopt;
        const auto a = integers.front();
        integers.pop_front();
        return a;
    }
    void notice(const QString &title, const QString &text) override { shown.push_back({"notice", title, text}); }
    void warning(const QString &title, const QString &text) override { shown.push_back({"warning", title, text}); }
    void error(const QString &title, const QString &text) override { shown.push_back({"error", title, text}); }
    QString ask_save_sgf_path(const QString &title) override {
        shown.push_back({"save_path", title, ""});
        if (save_paths.empty()) return {};
        const QString p = save_paths.front();
        save_paths.pop_front();
        return p;
    }
    void redraw_board() override { ++redraws; }
    void build_tree() override { ++tree_builds; }
    void show_comment(const QString &text) override { comment = text; }

    QString last_text(const QString &kind) const {
        // Searches from the newest entry back. A kind never shown gives a null string, which
        // compares equal to an empty text.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (it->kind == kind) return it->text;
        }
        return {};
    }
};

} // namespace eklo::problems::input::testing
