/*
 * Passes the generator's messages to the toolkit dialogs and leaves a trace of each in the log.
 * The three show functions differ only in log level and kind of box; the question also records the
 * reply, so a log shows which way the user went.
 */
#include "eklo_book/generator/legacy/legacy_messages.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book::generator::legacy {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.legacy"));
    return logger;
}

} // namespace

void show_info(const QString &title, const QString &message, QWidget *parent) {
    // Both values go into one arg() call, so a "%2" inside the title is not replaced by the
    // message.
    log().info(QStringLiteral("[INFO] %1: %2").arg(title, message));
    toolkit::dialogs().show_info(parent, title, message);
}

void show_warning(const QString &title, const QString &message, QWidget *parent) {
    log().warning(QStringLiteral("[WARNING] %1: %2").arg(title, message));
    toolkit::dialogs().show_warning(parent, title, message);
}

void show_error(const QString &title, const QString &message, QWidget *parent) {
    log().error(QStringLiteral("[ERROR] %1: %2").arg(title, message));
    toolkit::dialogs().show_error(parent, title, message);
}

bool ask_question(const QString &title, const QString &message, QWidget *parent) {
    log().info(QStringLiteral("[QUESTION] %1: %2").arg(title, message));
    const bool answer = toolkit::dialogs().ask_yes_no(parent, title, message);
    log().info(QStringLiteral("[ANSWER] %1").arg(answer ? QStringLiteral("true") : QStringLiteral("false")));
    return answer;
}

} // namespace eklo::book::generator::legacy
